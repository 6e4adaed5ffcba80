// The Python module pelvaro: the nested search of the library run in the
// calling process (no MPI), over a Python function or over one of the
// built-in problems, which is then evaluated in C++.
//
// The engine calls its objective through a plain function pointer, so the
// objective of the running search is reached through a thread-local pointer
// that each minimize sets for its own duration (and restores afterwards, so
// a minimize inside an objective works too). The GIL is held throughout:
// the Python objective and the callback need it, and the search is
// sequential.
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "evolvent.h"
#include "exception.h"
#include "method.h"
#include "method_settings.h"
#include "nested.h"
#include "objectives/catalogue.h"
#include "objectives/problem_interface.h"
#include "samples/problem.h"
#include "stop_reason.h"

namespace py = pybind11;

namespace {

// What the engine's function pointer calls while a search runs.
class TObjective {
 public:
  // Minimize holds its objectives as unique_ptr<TObjective>, so they are deleted through this base
  // class; without a virtual destructor that would be undefined behaviour.
  virtual ~TObjective() = default;
  virtual double Evaluate(const double* y) = 0;
};

// Neither pointer owns what it names: the objects belong to the Minimize call that is running.
// Both are null until a TObjectiveScope sets them, and the calls below do not test for that.
thread_local TObjective* CurrentObjective = nullptr;
// The constraints of the search, called before the objective.
thread_local TObjective* const* CurrentConstraints = nullptr;

// A plain function with no state of its own, so its address fits the engine's function pointer.
// Minimize puts it in the last slot of its function table, after the constraints. It may run only
// while a TObjectiveScope is alive on the same thread.
double CallCurrentObjective(const double* y) {
  return CurrentObjective->Evaluate(y);
}

// A function pointer cannot carry an index, so each constraint needs a function of its own with
// the index built in: CallCurrentConstraint<2> reads CurrentConstraints[2] and nothing else.
template <int J>
double CallCurrentConstraint(const double* y) {
  return CurrentConstraints[J]->Evaluate(y);
}
// One entry per possible constraint, the last of the MaxNumOfFunc slots being the objective's. If
// MaxNumOfFunc is raised, entries must be added here: the language fills the rest of the array
// with null pointers without complaint.
constexpr TaskFunction ConstraintCalls[MaxNumOfFunc - 1] = {
    CallCurrentConstraint<0>, CallCurrentConstraint<1>,
    CallCurrentConstraint<2>, CallCurrentConstraint<3>};

// Sets the objective and the constraints of this thread for one search,
// restores those before when the search ends, by return or by exception.
class TObjectiveScope {
 public:
  // The members take the old pointers in the initializer list, before the body overwrites them.
  // When an objective itself calls minimize, the inner scope thus saves the outer search's
  // pointers.
  TObjectiveScope(TObjective* Objective, TObjective* const* Constraints)
      : Saved(CurrentObjective), SavedConstraints(CurrentConstraints) {
    CurrentObjective = Objective;
    CurrentConstraints = Constraints;
  }
  // Scopes end in the reverse of the order they began, so an inner search gives the outer one its
  // own objective back before the outer search evaluates again.
  ~TObjectiveScope() {
    CurrentObjective = Saved;
    CurrentConstraints = SavedConstraints;
  }
  TObjectiveScope(const TObjectiveScope&) = delete;
  TObjectiveScope& operator=(const TObjectiveScope&) = delete;

 private:
  TObjective* Saved;
  TObjective* const* SavedConstraints;
};

// A pending signal (Ctrl-C) becomes its Python exception before the next
// evaluation, so that a long search can be interrupted.
void CheckSignals() {
  // A nonzero result means a signal handler has raised a Python exception; error_already_set takes
  // that pending error with it. The handlers around the search in Minimize take TException only,
  // so this one passes them by. The GIL must be held.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// A Python callable of a 1-D float64 array returning a float.
class TPythonObjective : public TObjective {
 public:
  TPythonObjective(py::object Function, int N)
      : Function(std::move(Function)), N(N) {}
  double Evaluate(const double* y) override {
    CheckSignals();
    py::array_t<double> Point(N);
    double* p = Point.mutable_data();
    for (int j = 0; j < N; j++) p[j] = y[j];
    py::object Value = Function(Point);
    // Python's own conversion: its TypeError for what is no number.
    const double v = PyFloat_AsDouble(Value.ptr());
    if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return v;
  }

 private:
  py::object Function;
  int N;
};

// A built-in problem, called without a round trip through Python.
class TProblemObjective : public TObjective {
 public:
  // The problem is borrowed. It lives in the TPyProblem behind the fun argument, which Minimize
  // holds until it returns, so the pointer outlasts the search.
  explicit TProblemObjective(const TProblem* Problem) : Problem(Problem) {}
  double Evaluate(const double* y) override {
    // Evaluating a built-in problem runs no Python code that would notice Ctrl-C, so the check is
    // made here as it is for a Python function.
    CheckSignals();
    return Problem->Evaluate(y);
  }

 private:
  const TProblem* Problem;
};

// The engine's message, without the line break some of them end with, and
// where it was raised.
std::string MessageOf(const TException& E) {
  std::string Text = E.GetDescription();
  // Trailing breaks and spaces go first, so that the function name joins the same line: "N is out
  // of range\n" raised in "F" becomes "N is out of range (F)". A description made only of such
  // characters ends up empty, which the loop allows for.
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  return Text + " (" + E.GetFunction() + ")";
}

// Marked noreturn so that functions with a result, such as Minimum and MakeProblem, can end their
// catch block with this call and need no dummy return value.
[[noreturn]] void RaiseValueError(const TException& E) {
  throw py::value_error(MessageOf(E));
}

// ------------------------------------------------------------ problems

// A problem of the catalogue with its box, minimizer and success test.
class TPyProblem {
 public:
  // Takes the problem over. The unique_ptr makes this class movable but not copyable, so one
  // Python object owns each problem.
  explicit TPyProblem(std::unique_ptr<TProblem> Problem)
      : Problem(std::move(Problem)) {}

  const TProblem& Get() const { return *Problem; }
  int GetN() const { return Problem->GetN(); }

  // A point of exactly N finite-or-not coordinates, copied into a full
  // array (the sample reads four coordinates whatever N is; the rest are 0).
  std::vector<double> ReadPoint(py::handle X) const {
    py::array_t<double, py::array::c_style | py::array::forcecast> A =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
            X);
    if (!A || A.ndim() != 1 || A.shape(0) != GetN())
      throw py::value_error("the point must be a 1-D sequence of " +
                            std::to_string(GetN()) + " numbers");
    std::vector<double> y = Buffer();
    for (int j = 0; j < GetN(); j++) y[j] = A.data()[j];
    return y;
  }

  double Call(py::handle X) const {
    return Problem->Evaluate(ReadPoint(X).data());
  }

  py::list Bounds() const {
    std::vector<double> A = Buffer(), B = Buffer();
    Problem->GetBounds(A.data(), B.data());
    py::list Pairs;
    for (int j = 0; j < GetN(); j++) Pairs.append(py::make_tuple(A[j], B[j]));
    return Pairs;
  }

  py::array_t<double> Minimizer() const {
    std::vector<double> y = Buffer();
    try {
      Problem->GetMinimizer(y.data());
    } catch (const TException& E) {
      RaiseValueError(E);
    }
    py::array_t<double> Point(GetN());
    for (int j = 0; j < GetN(); j++) Point.mutable_data()[j] = y[j];
    return Point;
  }

  double Minimum() const {
    try {
      return Problem->GetMinimum();
    } catch (const TException& E) {
      RaiseValueError(E);
    }
  }

  bool Solved(py::handle X) const {
    const std::vector<double> y = ReadPoint(X);
    try {
      return Problem->IsSolved(y.data());
    } catch (const TException& E) {
      RaiseValueError(E);
    }
  }

  bool SolvedInBox(py::handle X) const {
    const std::vector<double> y = ReadPoint(X);
    try {
      return Problem->IsSolvedInBox(y.data());
    } catch (const TException& E) {
      RaiseValueError(E);
    }
  }

 private:
  // Zeros for a point or a box: N of them, and at least MaxDimension, which
  // the sample reads whatever its N.
  std::vector<double> Buffer() const {
    return std::vector<double>(std::max(GetN(), MaxDimension), 0.0);
  }

  std::unique_ptr<TProblem> Problem;
};

// The problem the program's -Problem NAME -Dimension N -DataDir DIR builds.
TPyProblem MakeProblem(const std::string& Name, int Dimension,
                       const std::string& DataDir) {
  // Name is the whole selection, such as "grishagin:3", and is passed on unparsed. Whatever
  // makeProblem refuses with a TException reaches Python as a ValueError.
  TObjectiveChoice Choice;
  Choice.Problem = Name;
  Choice.DataDir = DataDir;
  try {
    return TPyProblem(makeProblem(Choice, Dimension, rastrigin));
  } catch (const TException& E) {
    RaiseValueError(E);
  }
}

// ------------------------------------------------------------ arguments

constexpr int TopBudget = 7000000;
// Minimize gives this to the levels below the top when max_iterations is a scalar. The docstring
// of minimize quotes the number, so the two must change together.
constexpr int LowerBudget = 1000000;

// An integer that fits an int, or a ValueError naming the argument.
int ReadInt(py::handle Value, const char* Name) {
  if (py::isinstance<py::bool_>(Value) ||
      !py::isinstance(Value, py::module_::import("numbers").attr("Integral")))
    throw py::type_error(std::string(Name) + " must be an integer");
  const long long v =
      py::int_(py::reinterpret_borrow<py::object>(Value)).cast<long long>();
  if (v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    throw py::value_error(std::string(Name) + " is out of range");
  return static_cast<int>(v);
}

// Integers count as real numbers here, but a string such as "0.5" is refused even though Python's
// float would convert it. Infinite and nan values pass; a caller that cannot use them must test
// for them, as ReadBounds does.
double ReadReal(py::handle Value, const char* Name) {
  if (py::isinstance<py::bool_>(Value) ||
      !py::isinstance(Value, py::module_::import("numbers").attr("Real")))
    throw py::type_error(std::string(Name) + " must be a real number");
  return py::float_(py::reinterpret_borrow<py::object>(Value)).cast<double>();
}

// The box from a sequence of (low, high) pairs or a scipy.optimize.Bounds.
void ReadBounds(py::handle Bounds, std::vector<double>* A,
                std::vector<double>* B) {
  py::object Lower, Upper;
  const bool HasLimits = py::hasattr(Bounds, "lb") && py::hasattr(Bounds, "ub");
  if (HasLimits) {
    py::module_ Numpy = py::module_::import("numpy");
    Lower = Numpy.attr("atleast_1d")(
        Numpy.attr("asarray")(Bounds.attr("lb"), "float64"));
    Upper = Numpy.attr("atleast_1d")(
        Numpy.attr("asarray")(Bounds.attr("ub"), "float64"));
    py::sequence L = Lower, U = Upper;
    if (py::len(L) != py::len(U))
      throw py::value_error("bounds: lb and ub differ in length");
    for (std::size_t j = 0; j < py::len(L); j++) {
      A->push_back(ReadReal(L[j], "bounds"));
      B->push_back(ReadReal(U[j], "bounds"));
    }
  } else {
    if (!py::isinstance<py::sequence>(Bounds) ||
        py::isinstance<py::str>(Bounds))
      throw py::type_error(
          "bounds must be a sequence of (low, high) pairs or a "
          "scipy.optimize.Bounds");
    for (py::handle Pair : py::reinterpret_borrow<py::sequence>(Bounds)) {
      if (!py::isinstance<py::sequence>(Pair) ||
          py::isinstance<py::str>(Pair) || py::len(Pair) != 2)
        throw py::type_error("bounds must be a sequence of (low, high) pairs");
      py::sequence P = py::reinterpret_borrow<py::sequence>(Pair);
      A->push_back(ReadReal(P[0], "bounds"));
      B->push_back(ReadReal(P[1], "bounds"));
    }
  }
  const std::size_t N = A->size();
  if (N < 1 || N > static_cast<std::size_t>(MaxDimension))
    throw py::value_error("bounds give " + std::to_string(N) +
                          " coordinates; 1 to " + std::to_string(MaxDimension) +
                          " are allowed");
  for (std::size_t j = 0; j < N; j++)
    if (!(std::isfinite((*A)[j]) && std::isfinite((*B)[j]) &&
          (*A)[j] < (*B)[j]))
      throw py::value_error(
          "bounds are not finite with low < high in coordinate " +
          std::to_string(j) + ": [" +
          py::str(py::float_((*A)[j])).cast<std::string>() + ", " +
          py::str(py::float_((*B)[j])).cast<std::string>() + "]");
  // A width that overflows would make every coordinate infinite.
  for (std::size_t j = 0; j < N; j++)
    if (!std::isfinite((*B)[j] - (*A)[j]))
      throw py::value_error("bounds are too wide in coordinate " +
                            std::to_string(j) + ": high - low is not finite");
}

// Tells a per-level argument from a scalar one. A string counts as no sequence, so it falls
// through to ReadReal or ReadInt, whose TypeError names the argument.
bool IsSequence(py::handle Value) {
  return py::isinstance<py::sequence>(Value) && !py::isinstance<py::str>(Value);
}

// The rows of method_settings.h that the module takes as keywords, in
// their order.
constexpr std::size_t NumOfPythonSettings = [] {
  std::size_t Count = 0;
  for (const TMethodSetting& Row : MethodSettings) Count += Row.Python;
  return Count;
}();
constexpr std::array<std::size_t, NumOfPythonSettings> PythonSettings = [] {
  std::array<std::size_t, NumOfPythonSettings> Rows{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < NumOfMethodSettings; i++)
    if (MethodSettings[i].Python) Rows[k++] = i;
  return Rows;
}();
using TSettingValues = std::array<py::object, NumOfPythonSettings>;

// The names a text setting takes, as "a" or "b".
std::string NameList(const TMethodSetting& Row) {
  std::string Text;
  for (int i = 0; Row.Names[i] != nullptr; i++)
    Text += std::string(i == 0 ? "" : " or ") + "\"" + Row.Names[i] + "\"";
  return Text;
}

// Stores the keyword's value into Settings; false for None (not given).
// A value of the wrong type is the TypeError of its kind, an unknown name
// a ValueError; the range is the method's to check, in its own words.
bool ReadSetting(const TMethodSetting& Row, py::handle Value,
                 TMethodSettings* Settings) {
  if (Value.is_none()) return false;
  switch (settingKind(Row)) {
    case TSettingKind::Integer:
      setSetting(Row, ReadInt(Value, Row.Key), Settings);
      break;
    case TSettingKind::Real:
      setSetting(Row, ReadReal(Value, Row.Key), Settings);
      break;
    case TSettingKind::Text:
      if (!py::isinstance<py::str>(Value))
        throw py::type_error(std::string(Row.Key) + " must be a string");
      if (!setSetting(Row, Value.cast<std::string>(), Settings))
        throw py::value_error(std::string(Row.Key) + " must be " +
                              NameList(Row));
      break;
  }
  return true;
}

// -------------------------------------------------------------- results

py::object ResultType() {
  // A raw pointer rather than a static py::object: a static object's destructor would run at
  // process exit, when the interpreter may already be gone. The first call does the import and
  // later calls reuse its result.
  static py::object* Type = nullptr;
  if (Type == nullptr) {
    py::object Found;
    try {
      Found = py::module_::import("scipy.optimize").attr("OptimizeResult");
    } catch (const py::error_already_set& E) {
      // Only a missing SciPy leads to the class defined in this module. Any other error raised
      // during the import goes to the caller, and as Type is still null then, the next call tries
      // again.
      if (!E.matches(PyExc_ImportError)) throw;
      Found = py::module_::import("pelvaro").attr("OptimizeResult");
    }
    Type = new py::object(Found);  // kept for the life of the interpreter
  }
  return *Type;
}

// The method minimize uses when its method keyword is not given: the
// adaptive setting, which ends by itself once its local search converged.
constexpr const char* PythonMethod = "adaptive";
// Its default accuracy, small enough that the local search's stop, not the
// length of an interval, ends the search.
constexpr double AdaptiveEps = 1e-7;

// Status numbers and messages of the stop reasons.
struct TStopText {
  // The key Minimize looks a row up by, and the text users see as stop. The names of the engine's
  // own reasons must match stopReasonName; "evaluations" and "callback" are chosen by Minimize
  // from its flags.
  const char* Name;
  int Status;
  const char* Message;
};
const TStopText StopTexts[] = {
    {"accuracy", 0, "accuracy reached (an interval shorter than eps was cut)"},
    {"budget", 1, "iteration budget spent (max_iterations)"},
    {"precision", 2,
     "precision exhausted (an interval could not be cut in double precision; "
     "a larger eps or fewer coordinates per level helps)"},
    {"evaluations", 3, "evaluation budget spent (max_evaluations)"},
    {"callback", 4, "stopped by the callback"},
    {"converged", 5,
     "local search converged (local_stop iterations since the local search "
     "in the record's basin found no better basin)"},
};

// The value a trial holds, as the trial log writes it: nan when it holds
// none, unless the objective itself gave a value that is not finite.
double TrialValue(const TTrial& t) {
  // The index is the number of the function whose value the trial holds, so with constraints this
  // may be a constraint's value and not the objective's.
  if (t.index >= 0) return t.FuncValue[t.index];
  // The same rule as in TTrialLog::Append, so history and a trial log agree: without an index, a
  // first value of 3.5 is reported as nan, while inf stays inf.
  const double Raw = t.FuncValue[0];
  return std::isfinite(Raw) ? std::numeric_limits<double>::quiet_NaN() : Raw;
}

py::array_t<double> PointArray(const double* y, int N) {
  py::array_t<double> Point(N);
  for (int j = 0; j < N; j++) Point.mutable_data()[j] = y[j];
  return Point;
}

// The best point and value so far and the counts, as a result object;
// Evaluations: the run's count (the method's own count walks the top
// level's intervals on a nested search).
// ObjectiveIndex: the objective's function number (the number of
// constraints), whose Hölder estimate is reported.
py::dict Progress(const TMethod& Top, int N, long long Evaluations,
                  int ObjectiveIndex) {
  const TTrial Best = Top.GetOptimEstimation();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  // Filled with nan beforehand, so that when no trial holds a value yet, x and fun are both nan
  // rather than coordinates that mean nothing.
  std::vector<double> y(N, NaN);
  if (Best.index >= 0)
    for (int j = 0; j < N; j++) y[j] = Best.y[j];
  py::dict d;
  d["x"] = PointArray(y.data(), N);
  d["fun"] = Best.index >= 0 ? Best.FuncValue[Best.index] : NaN;
  d["nfev"] = Evaluations;
  // One is taken off so that nit counts evaluated iterations: a counter of 13 is reported as 12.
  d["nit"] = Top.GetIterationCount() - 1;
  d["achieved_accuracy"] = Top.GetAchievedAccuracy();
  // There is one estimate per function. With two constraints the objective's is entry 2, without
  // constraints entry 0.
  d["holder_constant"] = Top.GetM()[ObjectiveIndex];
  return d;
}

// ------------------------------------------------------------- minimize

py::object Minimize(py::object Fun, py::object Bounds, py::object Eps,
                    py::object MaxIterations, py::object Levels,
                    py::object MaxEvaluations, py::object Callback,
                    py::object Constraints,
                    const TSettingValues& SettingValues) {
  std::vector<double> A, B;
  ReadBounds(Bounds, &A, &B);
  const int N = static_cast<int>(A.size());

  TNestedRun Run;
  if (Levels.is_none()) {
    Run.DimInTaskLevel = {N};
  } else {
    if (!IsSequence(Levels))
      throw py::type_error("levels must be a sequence of integers");
    int Sum = 0;
    for (py::handle d : py::reinterpret_borrow<py::sequence>(Levels)) {
      Run.DimInTaskLevel.push_back(ReadInt(d, "levels"));
      Sum += Run.DimInTaskLevel.back();
    }
    if (Run.DimInTaskLevel.empty())
      throw py::value_error(
          "NumOfTaskLevels is out of range (levels is empty)");
    if (Sum != N)
      throw py::value_error("Illegal value of DimInTaskLevel (levels sum to " +
                            std::to_string(Sum) + ", bounds give " +
                            std::to_string(N) + " coordinates)");
  }
  const std::size_t L = Run.DimInTaskLevel.size();
  // One trial per iteration on every level: the search is sequential.
  Run.ChildInProcLevel.assign(L, 1);
  Run.ChildInProcLevel[L - 1] = 0;
  // A scalar eps serves every level; a scalar budget is the top level's,
  // the levels below keep the program's default.
  if (IsSequence(Eps)) {
    for (py::handle e : py::reinterpret_borrow<py::sequence>(Eps))
      Run.Eps.push_back(ReadReal(e, "eps"));
    if (Run.Eps.size() != L)
      throw py::value_error("eps gives " + std::to_string(Run.Eps.size()) +
                            " values for " + std::to_string(L) + " levels");
  } else if (!Eps.is_none()) {
    Run.Eps.assign(L, ReadReal(Eps, "eps"));
  }
  if (IsSequence(MaxIterations)) {
    for (py::handle b : py::reinterpret_borrow<py::sequence>(MaxIterations))
      Run.MaxNumOfPoints.push_back(ReadInt(b, "max_iterations"));
    if (Run.MaxNumOfPoints.size() != L)
      throw py::value_error("max_iterations gives " +
                            std::to_string(Run.MaxNumOfPoints.size()) +
                            " values for " + std::to_string(L) + " levels");
  } else {
    Run.MaxNumOfPoints.assign(L, LowerBudget);
    Run.MaxNumOfPoints[0] = ReadInt(MaxIterations, "max_iterations");
  }
  // The method's settings, then the preset under those not given. The
  // module's method is the adaptive one unless method="plain" is given.
  TMethodSettings Settings;
  Settings.Method = PythonMethod;
  bool Given[NumOfMethodSettings] = {};
  for (std::size_t k = 0; k < NumOfPythonSettings; k++)
    Given[PythonSettings[k]] = ReadSetting(MethodSettings[PythonSettings[k]],
                                           SettingValues[k], &Settings);
  applyMethodPreset(
      N,
      *std::max_element(Run.DimInTaskLevel.begin(), Run.DimInTaskLevel.end()),
      [&](const TMethodSetting& Row) { return Given[&Row - MethodSettings]; },
      &Settings);
  // Without eps every level takes the program's 0.01, but the adaptive
  // method's last level an accuracy that leaves the end to its converged
  // local search (which runs on the last level only).
  if (Run.Eps.empty()) {
    Run.Eps.assign(L, 0.01);
    if (Settings.Method == "adaptive") Run.Eps[L - 1] = AdaptiveEps;
  }
  applySettings(Settings, &Run);
  // One m serves every level, as in the program: a level wider than five
  // coordinates takes only the m its curve resolves exactly.
  const int Past = TEvolvent::FirstLevelPastDensity(Run.DimInTaskLevel.data(),
                                                    static_cast<int>(L), Run.m);
  if (Past >= 0) {
    const int d = Run.DimInTaskLevel[Past];
    throw py::value_error(
        "m is out of range for a level's coordinates (level " +
        std::to_string(Past + 1) + " searches " + std::to_string(d) +
        " coordinates, which take m up to " +
        std::to_string(TEvolvent::MaxDensity(d)) + "; m is " +
        std::to_string(Run.m) + ")");
  }
  long long EvaluationBudget = 0;
  if (!MaxEvaluations.is_none()) {
    EvaluationBudget = ReadInt(MaxEvaluations, "max_evaluations");
    if (EvaluationBudget < 1)
      throw py::value_error("max_evaluations must be at least 1");
  }
  if (!Callback.is_none() && !PyCallable_Check(Callback.ptr()))
    throw py::type_error("callback must be callable");

  // The objective: a built-in problem in C++, anything else through Python.
  std::unique_ptr<TObjective> Objective;
  if (py::isinstance<TPyProblem>(Fun)) {
    const TPyProblem& P = Fun.cast<const TPyProblem&>();
    if (P.GetN() != N)
      throw py::value_error("the problem has " + std::to_string(P.GetN()) +
                            " coordinates; bounds give " + std::to_string(N));
    Objective.reset(new TProblemObjective(&P.Get()));
  } else {
    if (!PyCallable_Check(Fun.ptr()))
      throw py::type_error("fun must be callable");
    Objective.reset(new TPythonObjective(Fun, N));
  }
  // The constraints g(x) <= 0, each a Python callable like fun.
  std::vector<std::unique_ptr<TObjective>> Owned;
  std::vector<TObjective*> ConstraintList;
  if (!Constraints.is_none()) {
    if (!IsSequence(Constraints))
      throw py::type_error("constraints must be a sequence of callables");
    for (py::handle g : py::reinterpret_borrow<py::sequence>(Constraints)) {
      if (!PyCallable_Check(g.ptr()))
        throw py::type_error("every constraint must be callable");
      Owned.emplace_back(
          new TPythonObjective(py::reinterpret_borrow<py::object>(g), N));
      ConstraintList.push_back(Owned.back().get());
    }
    if (ConstraintList.size() > static_cast<std::size_t>(MaxNumOfFunc - 1))
      throw py::value_error("NumOfFunc is out of range (at most " +
                            std::to_string(MaxNumOfFunc - 1) + " constraints)");
  }
  const int NumOfFunc = static_cast<int>(ConstraintList.size()) + 1;
  TaskFunction Funcs[MaxNumOfFunc];
  for (int j = 0; j + 1 < NumOfFunc; j++) Funcs[j] = ConstraintCalls[j];
  Funcs[NumOfFunc - 1] = CallCurrentObjective;

  std::unique_ptr<TNestedSearch> Search;
  try {
    Search.reset(new TNestedSearch(A.data(), B.data(), NumOfFunc, Funcs, Run));
  } catch (const TException& E) {
    RaiseValueError(E);
  }

  // The top level's trials, as the program's trial log has them.
  std::vector<double> Points, Values;
  std::vector<long long> Evaluations;
  long long Evaluated = 0;
  bool CallbackStop = false, BudgetStop = false;
  Search->SetObserver([&](const TMethod& Top) {
    // The local search's evaluations, then the iteration's trials.
    auto Add = [&](const TTrial& t) {
      for (int j = 0; j < N; j++) Points.push_back(t.y[j]);
      Values.push_back(TrialValue(t));
      Evaluated += t.NumOfTrials;
      Evaluations.push_back(Evaluated);
    };
    for (int i = 0; i < Top.GetNumLocalTrials(); i++)
      Add(Top.GetLocalTrials()[i]);
    const TTrial* Trials = Top.GetCurTrials();
    for (int i = 0; i < Top.GetNumPoints(); i++) Add(Trials[i]);
    if (EvaluationBudget > 0 && Evaluated >= EvaluationBudget) {
      BudgetStop = true;
      return true;
    }
    if (!Callback.is_none()) {
      py::object Intermediate =
          ResultType()(**Progress(Top, N, Evaluated, NumOfFunc - 1));
      try {
        py::object Answer = Callback(Intermediate);
        // Its truth value, as SciPy reads it: np.True_ or 1 stops too.
        const int Stop = PyObject_IsTrue(Answer.ptr());
        if (Stop < 0) throw py::error_already_set();
        if (Stop == 1) {
          CallbackStop = true;
          return true;
        }
      } catch (py::error_already_set& E) {
        if (!E.matches(PyExc_StopIteration)) throw;
        CallbackStop = true;
        return true;
      }
    }
    return false;
  });

  {
    TObjectiveScope Scope(Objective.get(), ConstraintList.data());
    try {
      Search->Solve(nullptr, false);
    } catch (const TException& E) {
      throw std::runtime_error(MessageOf(E));
    }
  }

  const TMethod& Top = Search->Top();
  const char* Stop = CallbackStop ? "callback"
                     : BudgetStop ? "evaluations"
                                  : stopReasonName(stopReasonOf(Top));
  const TStopText* Text = &StopTexts[0];
  for (const TStopText& t : StopTexts)
    if (std::string(t.Name) == Stop) Text = &t;

  // The program's NumberOfTrials.
  py::dict d = Progress(Top, N, Top.GetNumberOfTrials(), NumOfFunc - 1);
  // With constraints only a feasible best point is a success.
  const int BestIndex = Top.GetOptimEstimation().index;
  const bool OwnStop =
      std::string(Stop) == "accuracy" || std::string(Stop) == "converged";
  d["success"] =
      OwnStop && (NumOfFunc > 1 ? BestIndex == NumOfFunc - 1 : BestIndex >= 0);
  if (NumOfFunc > 1) {
    d["feasible"] = BestIndex == NumOfFunc - 1;
    d["index"] = BestIndex;
  }
  d["status"] = Text->Status;
  d["message"] = Text->Message;
  d["stop"] = Stop;
  const std::size_t Trials = Values.size();
  py::array_t<double> HistoryPoints({Trials, static_cast<std::size_t>(N)});
  std::copy(Points.begin(), Points.end(), HistoryPoints.mutable_data());
  py::array_t<double> HistoryValues(Trials);
  std::copy(Values.begin(), Values.end(), HistoryValues.mutable_data());
  py::array_t<long long> HistoryEvaluations(Trials);
  std::copy(Evaluations.begin(), Evaluations.end(),
            HistoryEvaluations.mutable_data());
  // A namespace, not a dict: "values" would be the dict's method.
  d["history"] = py::module_::import("types").attr("SimpleNamespace")(
      py::arg("points") = HistoryPoints, py::arg("values") = HistoryValues,
      py::arg("evaluations") = HistoryEvaluations);
  return ResultType()(**d);
}

// Python source that the module runs once at import. Python calls __getattr__ only after the
// normal lookup fails, so dict methods win over keys of the same name. Turning KeyError into
// AttributeError is what makes hasattr work on a result.
const char* const ResultClass = R"py(
class OptimizeResult(dict):
    """The result of minimize when SciPy is absent: a dict whose keys are
    also attributes, like scipy.optimize.OptimizeResult."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError as e:
            raise AttributeError(name) from e

    __setattr__ = dict.__setitem__
    __delattr__ = dict.__delitem__

    def __dir__(self):
        return list(self.keys())

    def __repr__(self):
        return "OptimizeResult(" + ", ".join(
            f"{k}={v!r}" for k, v in self.items()) + ")"
)py";

const char* const MinimizeHead = R"(Minimizes fun over the box bounds.

fun(x) takes a 1-D float64 array and returns a float, or is a problem of
pelvaro.problems (then evaluated without calling Python). bounds: a
sequence of (low, high) pairs or a scipy.optimize.Bounds, 1 to 20 pairs.
eps: accuracy, a scalar for every level or one per level (default: 0.01,
with method "adaptive" 1e-7 on the last level);
max_iterations: iteration budget, a scalar for the top level (the levels
below keep 1000000) or one per level; levels: coordinates of each level of
the nested scheme, e.g. [2, 2] (default: one level); max_evaluations: stop
at the first top-level iteration whose evaluations reach it;
callback(intermediate_result) after every top-level iteration, returning
True or raising StopIteration stops. constraints: up to four callables
g(x) like fun, searched as g(x) <= 0 in their order before fun (the later
ones and fun are not called where one is violated).

The method's settings, each the program's option named beside it; None
leaves one at its default, with method "adaptive" at the preset's value
for the number of bounds (defaults in brackets):
)";

const char* const MinimizeTail = R"(
Returns an OptimizeResult with x, fun, nfev, nit (evaluated top-level
iterations), success, status, message, stop ("accuracy", "budget",
"precision", "evaluations", "callback", "converged"), achieved_accuracy,
holder_constant (the top level's estimate M) and history (points, values
and the cumulative evaluations of every top-level trial and local search
evaluation). x and fun are the best point evaluated, as evaluated. With constraints
it also has feasible (the best point meets every constraint) and index (the
function at which the best point's evaluation stopped, len(constraints)
when feasible); fun is then that function's value, and success needs a
feasible point.)";

// Text as lines of at most 76 columns, the first indented by two blanks,
// the others by four.
std::string Wrapped(const std::string& Text) {
  std::string Lines = "  ";
  std::size_t Column = 2;
  bool LineStart = true;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find(' ', Start);
    if (End == std::string::npos) End = Text.size();
    const std::size_t Length = End - Start;
    if (!LineStart && Column + 1 + Length > 76) {
      Lines += "\n    ";
      Column = 4;
      LineStart = true;
    }
    if (!LineStart) {
      Lines += ' ';
      Column++;
    }
    Lines.append(Text, Start, Length);
    Column += Length;
    LineStart = false;
    Start = End + 1;
  }
  return Lines + "\n";
}

// The docstring: each setting's line from its help text.
const char* MinimizeDoc() {
  static const std::string Text = [] {
    std::string Doc = MinimizeHead;
    TMethodSettings Defaults;
    Defaults.Method = PythonMethod;
    for (std::size_t i : PythonSettings) {
      const TMethodSetting& Row = MethodSettings[i];
      std::string Help = Row.Help;
      for (char& c : Help)
        if (c == '\n') c = ' ';
      const std::string::size_type Slot = Help.find("{}");
      if (Slot != std::string::npos)
        Help.replace(Slot, 2, settingText(Row, Defaults));
      Doc += Wrapped(std::string(Row.Key) + " (" + Row.Option + " " +
                     Row.Placeholder + "): " + Help);
    }
    return Doc + MinimizeTail;
  }();
  return Text.c_str();
}

template <std::size_t>
using TSettingArgument = py::object;

// minimize with one keyword per setting the module takes.
template <std::size_t... K>
void DefineMinimize(py::module_& Module, std::index_sequence<K...>) {
  Module.def(
      "minimize",
      [](py::object Fun, py::object Bounds, py::object Eps,
         py::object MaxIterations, py::object Levels, py::object MaxEvaluations,
         py::object Callback, py::object Constraints,
         TSettingArgument<K>... Settings) {
        return Minimize(Fun, Bounds, Eps, MaxIterations, Levels, MaxEvaluations,
                        Callback, Constraints, TSettingValues{Settings...});
      },
      py::arg("fun"), py::arg("bounds"), py::kw_only(),
      py::arg("eps") = py::none(), py::arg("max_iterations") = TopBudget,
      py::arg("levels") = py::none(), py::arg("max_evaluations") = py::none(),
      py::arg("callback") = py::none(), py::arg("constraints") = py::none(),
      (py::arg(MethodSettings[PythonSettings[K]].Key) = py::none())...,
      MinimizeDoc());
}

}  // namespace

PYBIND11_MODULE(pelvaro, Module) {
  Module.doc() =
      "Deterministic global minimization of a function of up to 20 "
      "variables over a box, in the calling process.";

  py::exec(ResultClass, Module.attr("__dict__"));
  Module.attr("OptimizeResult").attr("__module__") = "pelvaro";

  DefineMinimize(Module, std::make_index_sequence<NumOfPythonSettings>());

  py::module_ Problems = Module.def_submodule(
      "problems", "The built-in problems, evaluated in C++ by minimize.");
  py::class_<TPyProblem>(Problems, "Problem")
      .def("__call__", &TPyProblem::Call, py::arg("x"))
      .def_property_readonly("bounds", &TPyProblem::Bounds)
      .def_property_readonly("minimizer", &TPyProblem::Minimizer)
      .def_property_readonly("minimum", &TPyProblem::Minimum)
      .def_property_readonly("dimension", &TPyProblem::GetN)
      .def_property_readonly(
          "name", [](const TPyProblem& P) { return P.Get().GetName(); })
      .def("solved", &TPyProblem::Solved, py::arg("x"),
           "The class's success test: x within the infinity-norm vicinity of "
           "the known minimizer.")
      .def("solved_in_box", &TPyProblem::SolvedInBox, py::arg("x"),
           "The GKLS classes' per-coordinate Delta-box test.")
      .def("__repr__", [](const TPyProblem& P) {
        return "pelvaro.problems.Problem('" + P.Get().GetName() +
               "', dimension=" + std::to_string(P.GetN()) + ")";
      });
  Problems.def(
      "sample",
      [](int Dimension) { return MakeProblem("rastrigin", Dimension, ""); },
      py::arg("dimension") = 4,
      "The program's sample: the Rastrigin function on [-2.2, 1.8]^dimension.");
  Problems.def(
      "grishagin",
      [](int K, const std::string& DataDir) {
        return MakeProblem("grishagin:" + std::to_string(K), 0, DataDir);
      },
      py::arg("k"), py::arg("data_dir") = "",
      "Function k (1 to 100) of Grishagin's class; the data is found as the "
      "programs find it unless data_dir is given.");
  Problems.def(
      "gkls",
      [](int Dimension, const std::string& Kind, int K,
         const std::string& DataDir) {
        if (Kind != "simple" && Kind != "hard")
          throw py::value_error("kind must be 'simple' or 'hard'");
        return MakeProblem("gkls-" + std::to_string(Dimension) + "d-" + Kind +
                               ":" + std::to_string(K),
                           0, DataDir);
      },
      py::arg("dimension"), py::arg("kind"), py::arg("k"),
      py::arg("data_dir") = "",
      "Function k (1 to 100) of the GKLS class of D type of the dimension "
      "(2 to 5 from the class data; 6, 8 or 10 generated) and kind ('simple' "
      "or 'hard').");
}
