// The objectives pelvaro can search, chosen at run time.
//
// A problem is an objective together with its box and, where known, its
// global minimizer, its value there and the success test of its class. This
// file owns the problem interface, the names of the built-in problems
// ("rastrigin", "grishagin:K", "gkls-<N>d-<simple|hard>:K"), the lookup of
// the test-class data directory and the process-wide selection that lets a
// problem object stand behind the plain TaskFunction the task calls. The
// test classes live in testclasses.h, user plug-ins in plugin.h; the sample
// objective is borrowed from problem.h.
#ifndef PELVARO_SAMPLES_PROBLEMS_H_
#define PELVARO_SAMPLES_PROBLEMS_H_

#include <memory>
#include <string>
#include <vector>

#include "common.h"

// The run options that choose the objective. Every process of a job parses
// the same command line, so every process builds the same problem.
struct TRunOptions {
  // Built-in problem name; "rastrigin" (the sample) unless -Problem is given.
  std::string Problem = "rastrigin";
  // Path of a plug-in library (-Plugin); empty when none is given. A plug-in
  // and -Problem exclude each other.
  std::string Plugin;
  // Directory of the test-class data (-DataDir); empty for the place the
  // build or the install put it (see findDataDir).
  std::string DataDir;

  // True when the run searches the sample objective the driver was given:
  // no plug-in and the problem "rastrigin".
  bool IsSample() const { return Plugin.empty() && Problem == "rastrigin"; }
};

// One objective with its box. Problems are built for one dimension N
// (1 to 5) and are read-only after construction.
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

  // True for problems that also have the per-coordinate Delta-box test of
  // their class (the GKLS classes).
  virtual bool HasBoxCriterion() const { return false; }
  // The Delta-box test: |y_j - x*_j| within the class's half-width for
  // every coordinate. Throws TException "Problem has no Delta-box
  // criterion" from "TProblem::IsSolvedInBox" when there is none.
  virtual bool IsSolvedInBox(const double* y) const;
};

// The sample problem (the Rastrigin function of problem.h) on its box
// [-2.2, 1.8]^N. Its minimizer is the origin, value 0; solved within the
// infinity-norm vicinity of half-width 0.01 * (1.8 - (-2.2)) = 0.04, the
// convention the test classes follow.
class TSampleProblem : public TProblem {
 public:
  // N: 1 to 5 (checked by the caller). Objective: the sample function, or a
  // stand-in of the same shape (drivers under test pass their own).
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

// What a problem name says, before any data is read.
struct TProblemName {
  enum TKind { Sample, Grishagin, Gkls };
  TKind Kind = Sample;
  // Dimension the problem needs; 0 when any of 1 to 5 will do.
  int N = 0;
  // GKLS: the hard class of the dimension rather than the simple one.
  bool Hard = false;
  // Function number within the class, 1 to NumOfClassFunctions.
  int Number = 0;
};

// Functions per test class.
constexpr int NumOfClassFunctions = 100;

// Reads a problem name into Name. Returns "" when the name is known, else
// the message to raise: "Problem is unknown" (not one of the forms above),
// "Problem number is missing" (a class name without ":K") or "Problem
// number is out of range" (K not an integer from 1 to 100). Throws nothing.
std::string readProblemName(const std::string& Text, TProblemName* Name);

// The message to raise when a problem of this name cannot serve Dimension:
// "Problem needs Dimension 2"; "" when it can.
std::string checkProblemDimension(const TProblemName& Name, int Dimension);

// The places searched for the test-class data when -DataDir is not given,
// in order: the install layout beside the running program
// (<bin>/../share/pelvaro, found from ExecutablePath; skipped when that is
// empty), the data directory of the source tree the program was built from,
// and the data directory of the configured install prefix.
std::vector<std::string> dataDirCandidates(const std::string& ExecutablePath);

// Given, when it is not empty (used as it is: a missing file in it is
// reported when read); else the first existing directory among
// dataDirCandidates of this program (/proc/self/exe). Throws TException
// "Data directory is not found (tried ...); give -DataDir" from
// "findDataDir" when none exists.
std::string findDataDir(const std::string& Given);

// Builds the problem the options choose, for Dimension coordinates
// (Dimension 0: the problem's own, 4 for those that take any). Sample
// stands for the sample objective (rastrigin for the program). Reads the
// test-class data or loads the plug-in. Throws TException from
// "makeProblem" with the messages of readProblemName and
// checkProblemDimension, and the data readers' and the plug-in loader's
// own TExceptions (testclasses.h, plugin.h).
std::unique_ptr<TProblem> makeProblem(const TRunOptions& Options, int Dimension,
                                      TaskFunction Sample = nullptr);

// The process-wide selection behind selectedObjective. It is set once per
// process, before the process tree is built, from the single thread of the
// process; it is never changed or cleared afterwards, so the objective may
// be called from then on without locks. Throws TException "Problem is
// already selected" or "Pointer Problem is NULL" from "selectProblem".
void selectProblem(std::unique_ptr<TProblem> Problem);
// The selected problem; nullptr before selectProblem.
const TProblem* selectedProblem();
// The TaskFunction of the selected problem: its Evaluate at y. Throws
// TException "No problem is selected" from "selectedObjective" before
// selectProblem.
double selectedObjective(const double* y);

#endif  // PELVARO_SAMPLES_PROBLEMS_H_
