// pelvaro-nested: the nested search of the sample problem run sequentially in
// one process, without MPI, as the baseline of the process tree's speedup and
// as a clean subject for profilers.
//
// Level k evaluates each of its trials by a complete search of level k + 1
// with the trial's coordinates fixed, in the order the tree's children would
// answer; the trials, iteration counts and the state file of the top level are
// those of the program with the same options. The search itself is the tests'
// sequential reference of the process tree (src/nested.h).
//
// Options, written as the program takes them (lists end every value with an
// underscore): -DimInTaskLevel, -ChildInProcLevel, -MaxNumOfPoints, -Eps
// (per level); -NumOfTaskLevels (checked against -DimInTaskLevel);
// -Dimension sets a one-level problem of that dimension; every setting of
// the method (method_settings.h: -r, -m, -Method, the variants,
// -MaxEvaluations; -Workers W makes the last level place W + 1 points per
// iteration, the trials of the program with W workers per last-level
// process, chosen as -PointChoice says), read and checked as the program
// reads it; -State FILE appends the top level's state blocks to FILE
// (default: none).
// Prints the iteration and trial counts, the best value, the solve time and
// how much the peak resident memory grew during the search, per interval
// stored by the top level.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exception.h"
#include "method.h"
#include "method_settings.h"
#include "nested.h"
#include "samples/problem.h"

namespace {

// "a_b_c_" into its values; false on anything else.
template <typename T>
bool ParseList(const char* Text, std::vector<T>* Values) {
  Values->clear();
  while (*Text != '\0') {
    char* End = nullptr;
    const double Value = std::strtod(Text, &End);
    if (End == Text || *End != '_') return false;
    Values->push_back(static_cast<T>(Value));
    Text = End + 1;
  }
  return !Values->empty();
}

// A number that is not the whole text of its value.
struct TBadNumber {};

int WholeInteger(const char* Text) {
  char* End = nullptr;
  const long long Value = std::strtoll(Text, &End, 10);
  if (End == Text || *End != '\0') throw TBadNumber();
  return Value > INT_MAX ? INT_MAX : Value < INT_MIN ? INT_MIN : Value;
}

double WholeReal(const char* Text) {
  char* End = nullptr;
  const double Value = std::strtod(Text, &End);
  if (End == Text || *End != '\0') throw TBadNumber();
  return Value;
}

// Peak resident memory of this process so far.
long PeakKilobytes() {
  rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> Dims = {4}, Children = {0};
  // The program's per-level defaults, on every level it may have.
  std::vector<int> Budgets(MaxDimension, 1000000);
  Budgets[0] = 7000000;
  std::vector<double> Eps(MaxDimension, 0.01);
  TMethodSettings Settings;
  bool Given[NumOfMethodSettings] = {};
  const char* StateFile = nullptr;
  int Levels = 0;  // 0: as many as -DimInTaskLevel gives
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string Name = argv[i];
    const char* Value = argv[i + 1];
    bool Ok = true;
    if (Name == "-DimInTaskLevel") {
      Ok = ParseList(Value, &Dims);
    } else if (Name == "-ChildInProcLevel") {
      Ok = ParseList(Value, &Children);
    } else if (Name == "-MaxNumOfPoints") {
      std::vector<int> Given;
      Ok = ParseList(Value, &Given);
      for (std::size_t k = 0; Ok && k < Given.size() && k < Budgets.size(); k++)
        Budgets[k] = Given[k];
    } else if (Name == "-Eps") {
      std::vector<double> Given;
      Ok = ParseList(Value, &Given);
      for (std::size_t k = 0; Ok && k < Given.size() && k < Eps.size(); k++)
        Eps[k] = Given[k];
    } else if (Name == "-NumOfTaskLevels") {
      Levels = std::atoi(Value);
    } else if (Name == "-Dimension") {
      Dims = {std::atoi(Value)};
    } else if (const TMethodSetting* Row = findMethodSetting(argv[i])) {
      const char* Refusal = nullptr;
      try {
        Refusal = readSetting(*Row, Value, &Settings, WholeInteger, WholeReal);
      } catch (const TBadNumber&) {
        Ok = false;
      }
      Given[Row - MethodSettings] = true;
      if (Refusal != nullptr) {
        const std::string Text = Refusal;
        std::fprintf(stderr, "pelvaro-nested: bad option %s %s\n%s\n", argv[i],
                     Value,
                     Text.substr(0, Text.find_last_not_of('\n') + 1).c_str());
        return 2;
      }
    } else if (Name == "-State") {
      StateFile = Value;
    } else {
      Ok = false;
    }
    if (!Ok) {
      std::fprintf(stderr, "pelvaro-nested: bad option %s %s\n", argv[i],
                   Value);
      return 2;
    }
  }
  if (Levels != 0 && Levels != static_cast<int>(Dims.size())) {
    std::fprintf(stderr,
                 "pelvaro-nested: -NumOfTaskLevels differs from the levels "
                 "of -DimInTaskLevel\n");
    return 2;
  }
  if (Dims.size() > Budgets.size()) {
    std::fprintf(stderr, "pelvaro-nested: at most %zu levels\n",
                 Budgets.size());
    return 2;
  }
  Children.resize(Dims.size(), 0);
  int N = 0;
  for (int d : Dims) N += d;
  applyMethodPreset(
      N, *std::max_element(Dims.begin(), Dims.end()),
      [&](const TMethodSetting& Row) { return Given[&Row - MethodSettings]; },
      &Settings);
  if (StateFile != nullptr) std::fclose(std::fopen(StateFile, "w"));
  try {
    TNestedRun Run;
    const std::size_t L = Dims.size();
    Run.DimInTaskLevel = Dims;
    Run.ChildInProcLevel = Children;
    Run.MaxNumOfPoints.assign(Budgets.begin(), Budgets.begin() + L);
    Run.Eps.assign(Eps.begin(), Eps.begin() + L);
    applySettings(Settings, &Run);
    double A[MaxDimension], B[MaxDimension];
    initBounds(A, B, MaxDimension);
    TNestedSearch Search(A, B, rastrigin, Run);
    // The evaluation budget, counted and stopped at as the program does.
    long long Evaluated = 0;
    if (Settings.MaxEvaluations > 0)
      Search.SetObserver([&](const TMethod& Top) {
        for (int k = 0; k < Top.GetNumPoints(); k++)
          Evaluated += Top.GetCurTrials()[k].NumOfTrials;
        return Evaluated >= Settings.MaxEvaluations;
      });
    const long PeakBefore = PeakKilobytes();
    const auto Start = std::chrono::steady_clock::now();
    Search.Solve(StateFile, false);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start)
            .count();
    const TMethod& Top = Search.Top();
    const TTrial Best = Top.GetOptimEstimation();
    std::printf("Iteration = %d\n", Top.GetIterationCount());
    std::printf("NumberOfTrials = %lld\n", Top.GetNumberOfTrials());
    std::printf("min = %.17g\n", Best.index >= 0 ? Best.FuncValue[0] : 0.0);
    std::printf("Solve time = %f\n", Seconds);
    const int Intervals = Top.GetIterationCount();  // k iterations: k + 1
    std::printf("Peak memory growth = %ld KB, %.1f bytes per interval\n",
                PeakKilobytes() - PeakBefore,
                1024.0 * (PeakKilobytes() - PeakBefore) / Intervals);
  } catch (const TException& E) {
    std::fprintf(stderr, "pelvaro-nested: %s: %s\n", E.GetFunction(),
                 E.GetDescription());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "pelvaro-nested: error\n");
    return 1;
  }
  return 0;
}
