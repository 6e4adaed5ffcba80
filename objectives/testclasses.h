// The standard test classes: Grishagin's 2-D class and the eight GKLS
// classes of D type (2-D to 5-D, simple and hard).
//
// Each function is evaluated from the class data kept in the data directory
// (grishagin.csv; gkls/classes.csv and gkls/gkls-<N>d-<kind>.csv; see
// data/README.md for the formats and the definitions). The readers check
// every field of the files they read and refuse anything malformed with a
// TException that names the file and, for a bad row, the line; no function
// is ever built from partial or wrong data. The problem interface is
// problem_interface.h's.
#ifndef PELVARO_OBJECTIVES_TESTCLASSES_H_
#define PELVARO_OBJECTIVES_TESTCLASSES_H_

#include <string>
#include <vector>

#include "objectives/gkls_generator.h"
#include "objectives/problem_interface.h"

// Function Number of the Grishagin class on [0, 1]^2:
//   phi(y) = -sqrt(U(y)^2 + V(y)^2),
//   U = sum_ij A_ij sin(i pi y1) sin(j pi y2) + B_ij cos(i pi y1) cos(j pi y2),
//   V = sum_ij C_ij sin(i pi y1) sin(j pi y2) - D_ij cos(i pi y1) cos(j pi y2),
// i, j = 1..7. The known minimizer is the tabulated point of the class;
// solved within infinity-norm distance 0.01 of it.
class TGrishaginProblem : public TProblem {
 public:
  // Reads row Number (1 to 100) of <DataDir>/grishagin.csv; every row of
  // the file is checked. Throws TException from
  // "TGrishaginProblem::TGrishaginProblem": "Problem number is out of
  // range", or "<file>: ..." for a file that cannot be read, whose header
  // differs from the class's, that holds other than 100 rows numbered 1 to
  // 100, or "<file>, line L: ..." for a row with a wrong number of fields or
  // a field that is not a finite number, or a minimizer outside [0, 1]^2.
  TGrishaginProblem(const std::string& DataDir, int Number);

  std::string GetName() const override;
  int GetN() const override { return 2; }
  // [0, 1] in both coordinates.
  void GetBounds(double* A, double* B) const override;
  double Evaluate(const double* y) const override;
  bool HasMinimizer() const override { return true; }
  // The tabulated minimizer (x1_star, x2_star).
  void GetMinimizer(double* y) const override;
  // f_star: phi at the tabulated minimizer as the data gives it.
  double GetMinimum() const override { return FStar; }
  bool IsSolved(const double* y) const override;
  double GetSolvedHalfWidth() const override { return 0.01; }

 private:
  int Number;
  double XStar[2];
  double FStar;
  // Coefficients [i-1][j-1].
  double A[7][7], B[7][7], C[7][7], D[7][7];
};

// Function Number of a GKLS class of D type (continuously differentiable)
// on [lower, upper]^N: a paraboloid with vertex T replaced inside each ball
// S_i (i = 1 .. m-1) by a cubic in the distance from its minimizer M_i.
// Minimizer 1 is the global one (value -1 in the standard classes).
class TGklsProblem : public TProblem {
 public:
  // Reads the class row of <DataDir>/gkls/classes.csv and the rows of
  // function Number (1 to 100) of <DataDir>/gkls/gkls-<N>d-<simple|hard>.csv;
  // every row of both files is checked. Throws TException from
  // "TGklsProblem::TGklsProblem": "Problem number is out of range", "N is
  // out of range" (not 2 to 5), or "<file>: ..." / "<file>, line L: ..."
  // for a file that cannot be read, a wrong header, a missing class row,
  // rows out of order or missing, a field that is not a finite number, a
  // role that does not match its row, a radius not above 0 or a point
  // outside the box.
  TGklsProblem(const std::string& DataDir, int N, bool Hard, int Number);
  // Function Number of a generated class (generateGklsFunction), of any N
  // from 2: the same evaluation as from the class files. Solved within
  // infinity-norm distance 0.01 (Upper - Lower) of x*; the Delta-box test
  // only where BoxDelta > 0 gives one (half-width BoxDelta^(1/N) (Upper -
  // Lower)). Throws TException from "TGklsProblem::TGklsProblem": "Problem
  // number is out of range", "Data is malformed" (sizes that do not agree
  // with N and the number of minimizers).
  TGklsProblem(const TGklsFunctionData& Data, bool Hard, int Number,
               double BoxDelta);

  std::string GetName() const override;
  int GetN() const override { return N; }
  // [lower, upper] of the class in every coordinate.
  void GetBounds(double* A, double* B) const override;
  // The D-type definition. A point within 1e-10 of a minimizer M_i of a
  // ball gets f_i exactly; a point with a coordinate outside
  // [lower - 1e-10, upper + 1e-10] gets 1e100, as the class generator does.
  double Evaluate(const double* y) const override;
  bool HasMinimizer() const override { return true; }
  void GetMinimizer(double* y) const override;
  double GetMinimum() const override { return Value[1]; }
  // Infinity-norm vicinity of the global minimizer, inf_halfwidth of the
  // class (0.02 on [-1, 1]^N).
  bool IsSolved(const double* y) const override;
  double GetSolvedHalfWidth() const override { return InfHalfWidth; }
  bool HasBoxCriterion() const override { return BoxCriterion; }
  // Per-coordinate half-width Delta^(1/N) * (upper - lower), box_halfwidth
  // of the class. Throws TException "Problem has no Delta-box criterion"
  // from "TGklsProblem::IsSolvedInBox" when HasBoxCriterion() is false.
  bool IsSolvedInBox(const double* y) const override;

  // Number m of minimizer rows: 0 is the vertex T, 1 the global minimizer,
  // 2 .. m-1 the local ones.
  int GetNumOfMinima() const { return static_cast<int>(Value.size()); }
  // Coordinates (N entries) of row i.
  const double* GetPoint(int i) const { return &Point[i * N]; }

 private:
  // Rise from Point and Value.
  void SetRise();

  int N;
  bool Hard;
  int Number;
  double Lower, Upper, BoxHalfWidth, InfHalfWidth;
  bool BoxCriterion = true;
  // Row i occupies Point[i*N .. i*N+N-1].
  std::vector<double> Point, Value, Radius;
  // A_i = |T - M_i|^2 + t - f_i of each row (unused for row 0).
  std::vector<double> Rise;
};

#endif  // PELVARO_OBJECTIVES_TESTCLASSES_H_
