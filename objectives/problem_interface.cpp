// The problem interface's defaults and the sample problem.
#include "objectives/problem_interface.h"

#include <cmath>

#include "exception.h"
#include "samples/problem.h"

namespace {

// Function is the name the exception reports, so each caller passes its own qualified name. The
// [[noreturn]] lets the non-void defaults below end without a return value.
[[noreturn]] void NoMinimizer(const char* Function) {
  PELVARO_THROW(Function, "Problem has no known minimizer");
}

}  // namespace

// ------------------------------------------------------------------ TProblem

void TProblem::GetMinimizer(double*) const {
  NoMinimizer("TProblem::GetMinimizer");
}

double TProblem::GetMinimum() const { NoMinimizer("TProblem::GetMinimum"); }

bool TProblem::IsSolved(const double*) const {
  NoMinimizer("TProblem::IsSolved");
}

double TProblem::GetSolvedHalfWidth() const {
  NoMinimizer("TProblem::GetSolvedHalfWidth");
}

double TProblem::GetSolvedValueTolerance() const {
  NoMinimizer("TProblem::GetSolvedValueTolerance");
}

// The base class reports 0 constraints, so no j is in range and the arguments go unread.
double TProblem::EvaluateConstraint(int, const double*) const {
  PELVARO_THROW("TProblem::EvaluateConstraint", "Constraint is out of range");
}

bool TProblem::IsFeasible(const double* y) const {
  // The negated test makes a NaN constraint count as not met. With 0 constraints the loop is
  // skipped and y is feasible.
  for (int j = 0; j < GetNumOfConstraints(); j++)
    if (!(EvaluateConstraint(j, y) <= 0)) return false;
  return true;
}

bool TProblem::IsSolvedInBox(const double*) const {
  PELVARO_THROW("TProblem::IsSolvedInBox",
                "Problem has no Delta-box criterion");
}

// ------------------------------------------------------------ TSampleProblem

TSampleProblem::TSampleProblem(int N, TaskFunction Objective)
    : N(N), Objective(Objective) {}

void TSampleProblem::GetBounds(double* A, double* B) const {
  double SampleA[MaxDimension], SampleB[MaxDimension];
  // The bounds are fetched at full size into local arrays and only N entries copied, so entries of
  // A and B past N stay untouched.
  initBounds(SampleA, SampleB, MaxDimension);
  for (int i = 0; i < N; i++) {
    A[i] = SampleA[i];
    B[i] = SampleB[i];
  }
}

double TSampleProblem::Evaluate(const double* y) const { return Objective(y); }

void TSampleProblem::GetMinimizer(double* y) const {
  for (int i = 0; i < N; i++) y[i] = 0;
}

bool TSampleProblem::IsSolved(const double* y) const {
  // A NaN coordinate fails the negated test; 0.04 itself still passes, 0.05 does not.
  for (int i = 0; i < N; i++)
    if (!(std::fabs(y[i]) <= GetSolvedHalfWidth())) return false;
  return true;
}
