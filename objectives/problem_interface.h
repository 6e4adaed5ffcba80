// TProblem: an objective chosen at run time together with its box and, where
// known, its global minimizer, its value there and the success test of its
// class; and TSampleProblem, the sample objective seen through it.
//
// The interface is read-only after construction, so one problem may serve
// every trial of a process. The catalogue of names (catalogue.h), the test
// classes (testclasses.h) and the plug-in loader (plugin_loader.h) build
// the problems; the sample's function is the driver's (samples/problem.h).
#ifndef PELVARO_OBJECTIVES_PROBLEM_INTERFACE_H_
#define PELVARO_OBJECTIVES_PROBLEM_INTERFACE_H_

#include <string>

#include "common.h"

// One objective with its box. Problems are built for one dimension N
// (1 to MaxDimension) and are read-only after construction.
class TProblem {
 public:
  virtual ~TProblem() = default;

  // The name as the user wrote it ("gkls-3d-hard:17", "plugin ./f.so").
  virtual std::string GetName() const = 0;
  // Number N of coordinates the problem reads.
  virtual int GetN() const = 0;
  // Fills the first N entries of A and B with the box; leaves the rest.
  virtual void GetBounds(double* A, double* B) const = 0;
  // The objective at y (N coordinates are read). Does not check y against
  // the box: each problem's own definition applies outside it.
  virtual double Evaluate(const double* y) const = 0;

  // Number of constraints g_j(y) <= 0 searched before the objective, 0 to
  // MaxNumOfFunc - 1; 0 unless the problem has some.
  virtual int GetNumOfConstraints() const { return 0; }
  // g_j at y, j from 0 to GetNumOfConstraints() - 1; met when not above 0.
  // Throws TException "Constraint is out of range" from the problem's
  // EvaluateConstraint for any other j.
  virtual double EvaluateConstraint(int j, const double* y) const;
  // Every constraint met at y (true without constraints).
  bool IsFeasible(const double* y) const;

  // True when the global minimizer and its value are known.
  virtual bool HasMinimizer() const { return false; }
  // Fills the first N entries of y with the known global minimizer. Throws
  // TException "Problem has no known minimizer" from "TProblem::GetMinimizer"
  // when there is none.
  virtual void GetMinimizer(double* y) const;
  // The value at the known minimizer (the class's tabulated value). Throws
  // like GetMinimizer.
  virtual double GetMinimum() const;
  // The success test of the problem's class: y lies in the infinity-norm
  // vicinity of the known minimizer (half-width given by the class). Throws
  // like GetMinimizer.
  virtual bool IsSolved(const double* y) const;
  // Half-width of the vicinity IsSolved uses; throws like GetMinimizer.
  virtual double GetSolvedHalfWidth() const;
  // For problems with constraints, whose IsSolved is by value: how far
  // above the known minimum a feasible value may lie. Throws like
  // GetMinimizer.
  virtual double GetSolvedValueTolerance() const;

  // True for problems that also have the per-coordinate Delta-box test of
  // their class (the GKLS classes).
  virtual bool HasBoxCriterion() const { return false; }
  // The Delta-box test: |y_j - x*_j| within the class's half-width for
  // every coordinate. Throws TException "Problem has no Delta-box
  // criterion" from "TProblem::IsSolvedInBox" when there is none.
  virtual bool IsSolvedInBox(const double* y) const;
};

// The sample problem (the Rastrigin function of samples/problem.h) on its box
// [-2.2, 1.8]^N. Its minimizer is the origin, value 0; solved within the
// infinity-norm vicinity of half-width 0.01 * (1.8 - (-2.2)) = 0.04, the
// convention the test classes follow.
class TSampleProblem : public TProblem {
 public:
  // N: 1 to MaxDimension (checked by the caller). Objective: the sample
  // function, or a stand-in of the same shape (drivers under test pass their
  // own).
  TSampleProblem(int N, TaskFunction Objective);
  std::string GetName() const override { return "rastrigin"; }
  int GetN() const override { return N; }
  void GetBounds(double* A, double* B) const override;
  // Reads four coordinates whatever N is; those past N count as 0 (the
  // caller's array must hold at least 4 entries, or 5 to be safe).
  double Evaluate(const double* y) const override;
  bool HasMinimizer() const override { return true; }
  void GetMinimizer(double* y) const override;
  double GetMinimum() const override { return 0; }
  bool IsSolved(const double* y) const override;
  double GetSolvedHalfWidth() const override { return 0.04; }

 private:
  int N;
  TaskFunction Objective;
};

#endif  // PELVARO_OBJECTIVES_PROBLEM_INTERFACE_H_
