// pelvaro-nlopt-peers: the global methods of NLopt on one function of a test
// class, with the success test and evaluation budget pelvaro is measured
// with, for the class runner (scripts/classbench.py).
//
//   pelvaro-nlopt-peers -Problem NAME:K -Budget B [-Algorithms A1,A2,...]
//                       [-Criterion inf|box|value] [-Seed S] [-DataDir DIR]
//
// For each algorithm one row is printed on standard output,
//   class,method,function,solved_at,budget,evaluations,best_value
// (no header): solved_at is the number of the first evaluation whose point
// passes the class's success test (empty when none of the B evaluations
// did); the search is stopped there, since later evaluations cannot change
// it. The success tests: inf, the class's infinity-norm vicinity of x*; box,
// the GKLS Delta-box; value, a value within ValueTolerance (1e-4) above the
// known minimum f*. A class of any dimension is taken (GKLS up to 10
// coordinates), beyond the program's own. The stochastic methods are seeded
// with S + K, so every row can be reproduced alone. Errors go to standard error
// with status 1.
//
// A problem of the constrained set (-Problem g06, ...) is handed to NLopt
// with its constraints as nonlinear inequality constraints, which only
// GN_ORIG_DIRECT, GN_ORIG_DIRECT_L and GN_ISRES take (the default list
// then); its row has the function number 1 (the seed is S plus its row in
// the set, from 0), the success test is the
// problem's own (feasible, and within 1e-3 * max(1, |f*|) of f*), and an
// evaluation is one call of the objective (the constraints' calls are not
// counted).
//
// Borrows the test classes and their success tests from objectives/catalogue.h;
// NLopt (Debian's libnlopt-dev) is needed by this program only.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "exception.h"
#include "objectives/catalogue.h"

namespace {

const char* const Usage =
    "usage: pelvaro-nlopt-peers -Problem NAME:K|NAME -Budget B "
    "[-Algorithms GN_DIRECT,GN_DIRECT_L,GN_CRS2_LM,GN_ESCH] "
    "[-Criterion inf|box|value] [-Seed S] [-DataDir DIR]";

// The value test: f - f* below this.
constexpr double ValueTolerance = 1e-4;

enum class TCriterion { Inf, Box, Value };

// The methods offered: NLopt's derivative-free global methods that search a
// box without any local helper to choose.
struct TAlgorithm {
  const char* Name;
  nlopt_algorithm Id;
};
const TAlgorithm Algorithms[] = {
    {"GN_DIRECT", NLOPT_GN_DIRECT},
    {"GN_DIRECT_L", NLOPT_GN_DIRECT_L},
    {"GN_DIRECT_L_RAND", NLOPT_GN_DIRECT_L_RAND},
    {"GN_ORIG_DIRECT", NLOPT_GN_ORIG_DIRECT},
    {"GN_ORIG_DIRECT_L", NLOPT_GN_ORIG_DIRECT_L},
    {"GN_CRS2_LM", NLOPT_GN_CRS2_LM},
    {"GN_ESCH", NLOPT_GN_ESCH},
    {"GN_ISRES", NLOPT_GN_ISRES},
};

struct TUsageError {
  std::string Message;
};

// What the objective wrapper counts during one search.
struct TCounter {
  const TProblem* Problem;
  TCriterion Criterion;
  long long Budget;
  nlopt_opt Opt;
  long long Evaluations = 0;
  long long SolvedAt = 0;
  double Best = std::numeric_limits<double>::infinity();
  double Minimum = 0;  // f*, for the value test
  // x copied into a buffer of at least MaxDimension coordinates (the rest
  // 0), which the problems read.
  std::vector<double> Buffer = {};
  const double* Point(unsigned n, const double* x) {
    Buffer.assign(std::max<std::size_t>(n, MaxDimension), 0.0);
    std::copy(x, x + n, Buffer.begin());
    return Buffer.data();
  }
};

double Objective(unsigned n, const double* x, double*, void* Data) {
  TCounter* c = static_cast<TCounter*>(Data);
  const double* y = c->Point(n, x);
  const double Value = c->Problem->Evaluate(y);
  c->Evaluations++;
  // With constraints only a feasible value is a best value.
  if (Value < c->Best && c->Problem->IsFeasible(y)) c->Best = Value;
  const bool Solved =
      c->Criterion == TCriterion::Box ? c->Problem->IsSolvedInBox(y)
      : c->Criterion == TCriterion::Inf
          ? c->Problem->IsSolved(y)
          : Value - c->Minimum < ValueTolerance && c->Problem->IsFeasible(y);
  if (Solved && c->SolvedAt == 0) {
    c->SolvedAt = c->Evaluations;
    nlopt_force_stop(c->Opt);
  }
  // Some methods overshoot the budget within an iteration; those
  // evaluations are not counted as solving.
  if (c->Evaluations >= c->Budget) nlopt_force_stop(c->Opt);
  return Value;
}

// One constraint of the problem, for NLopt.
struct TConstraintOf {
  const TProblem* Problem;
  int j;
};

double Constraint(unsigned n, const double* x, double*, void* Data) {
  const TConstraintOf* c = static_cast<const TConstraintOf*>(Data);
  std::vector<double> y(std::max<std::size_t>(n, MaxDimension), 0.0);
  std::copy(x, x + n, y.begin());
  return c->Problem->EvaluateConstraint(c->j, y.data());
}

bool ReadCount(const std::string& Text, long long* Value) {
  if (Text.empty() || Text.size() > 12 ||
      Text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *Value = std::atoll(Text.c_str());
  return true;
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::string::size_type Start = 0;
  for (;;) {
    const std::string::size_type End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End - Start));
    if (End == std::string::npos) return Parts;
    Start = End + 1;
  }
}

const TAlgorithm& FindAlgorithm(const std::string& Name) {
  for (const TAlgorithm& a : Algorithms)
    if (Name == a.Name) return a;
  std::string Known;
  for (const TAlgorithm& a : Algorithms)
    Known += std::string(Known.empty() ? "" : ", ") + a.Name;
  throw TUsageError{"unknown algorithm " + Name + " (known: " + Known + ")"};
}

// "%.17g", so the value reads back as the same double.
std::string Exact(double Value) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%.17g", Value);
  return Text;
}

int Run(int argc, char** argv) {
  TObjectiveChoice Options;
  std::string ProblemText, AlgorithmList;
  std::string Criterion = "inf";
  long long Budget = 0, Seed = 1;
  if (argc % 2 != 1) throw TUsageError{"every option needs a value"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string Name = argv[i], Value = argv[i + 1];
    if (Name == "-Problem")
      ProblemText = Value;
    else if (Name == "-Algorithms")
      AlgorithmList = Value;
    else if (Name == "-Criterion")
      Criterion = Value;
    else if (Name == "-DataDir")
      Options.DataDir = Value;
    else if (Name == "-Budget") {
      if (!ReadCount(Value, &Budget) || Budget < 1)
        throw TUsageError{"-Budget must be a positive integer"};
    } else if (Name == "-Seed") {
      if (!ReadCount(Value, &Seed))
        throw TUsageError{"-Seed must be a non-negative integer"};
    } else {
      throw TUsageError{"unknown option " + Name};
    }
  }
  if (ProblemText.empty() || Budget == 0)
    throw TUsageError{"-Problem and -Budget are required"};
  if (Criterion != "inf" && Criterion != "box" && Criterion != "value")
    throw TUsageError{"-Criterion must be inf, box or value"};
  TProblemName Name;
  const std::string Refusal = readProblemName(ProblemText, &Name);
  if (!Refusal.empty()) throw TUsageError{Refusal + ": " + ProblemText};
  if (Name.Kind == TProblemName::Sample)
    throw TUsageError{"-Problem must name a function of a test class"};
  Options.Problem = ProblemText;
  // Dimension 0: the class's own, which may exceed the program's limit.
  const std::unique_ptr<TProblem> Problem = makeProblem(Options, 0);
  if (Criterion == "box" && !Problem->HasBoxCriterion())
    throw TUsageError{ProblemText + " has no Delta-box criterion"};
  const std::string Class = ProblemText.substr(0, ProblemText.find(':'));
  const bool Constrained = Name.Kind == TProblemName::Constrained;
  const int Function = Constrained ? 1 : Name.Number;
  if (AlgorithmList.empty())
    AlgorithmList = Constrained ? "GN_ORIG_DIRECT,GN_ORIG_DIRECT_L,GN_ISRES"
                                : "GN_DIRECT,GN_DIRECT_L,GN_CRS2_LM,GN_ESCH";
  std::vector<TConstraintOf> Constraints;
  for (int j = 0; j < Problem->GetNumOfConstraints(); j++)
    Constraints.push_back({Problem.get(), j});

  const int N = Problem->GetN();
  std::vector<double> A(std::max(N, MaxDimension)), B(A.size());
  Problem->GetBounds(A.data(), B.data());
  for (const std::string& AlgorithmName : Split(AlgorithmList, ',')) {
    const TAlgorithm& Algorithm = FindAlgorithm(AlgorithmName);
    nlopt_srand(static_cast<unsigned long>(Seed + Name.Number));
    nlopt_opt Opt = nlopt_create(Algorithm.Id, static_cast<unsigned>(N));
    if (Opt == nullptr)
      throw TUsageError{"NLopt cannot create " + AlgorithmName};
    TCounter Counter{Problem.get(),
                     Criterion == "box"   ? TCriterion::Box
                     : Criterion == "inf" ? TCriterion::Inf
                                          : TCriterion::Value,
                     Budget, Opt};
    if (Counter.Criterion == TCriterion::Value)
      Counter.Minimum = Problem->GetMinimum();
    nlopt_set_lower_bounds(Opt, A.data());
    nlopt_set_upper_bounds(Opt, B.data());
    nlopt_set_min_objective(Opt, Objective, &Counter);
    for (TConstraintOf& c : Constraints)
      if (nlopt_add_inequality_constraint(Opt, Constraint, &c, 0) !=
          NLOPT_SUCCESS) {
        nlopt_destroy(Opt);
        throw TUsageError{AlgorithmName + " takes no constraints"};
      }
    nlopt_set_maxeval(Opt, static_cast<int>(Budget));
    // Only the budget and the success test end a search.
    nlopt_set_ftol_rel(Opt, 0);
    nlopt_set_xtol_rel(Opt, 0);
    std::vector<double> x(N);
    for (int j = 0; j < N; j++) x[j] = (A[j] + B[j]) / 2;
    double Minimum = 0;
    nlopt_optimize(Opt, x.data(), &Minimum);
    nlopt_destroy(Opt);
    std::printf(
        "%s,%s,%d,%s,%lld,%lld,%s\n", Class.c_str(), AlgorithmName.c_str(),
        Function,
        Counter.SolvedAt > 0 ? std::to_string(Counter.SolvedAt).c_str() : "",
        Budget, Counter.Evaluations, Exact(Counter.Best).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "pelvaro-nlopt-peers: %s\n%s\n", e.Message.c_str(),
                 Usage);
  } catch (const TException& e) {
    std::fprintf(stderr, "pelvaro-nlopt-peers: %s (%s)\n", e.GetDescription(),
                 e.GetFunction());
  }
  return 1;
}
