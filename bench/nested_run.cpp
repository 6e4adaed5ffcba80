// pelvaro-nested: the nested search of the sample problem run sequentially in
// one process, without MPI, as the baseline of the process tree's speedup and
// as a clean subject for profilers.
//
// Level k evaluates each of its trials by a complete search of level k + 1
// with the trial's coordinates fixed, in the order the tree's children would
// answer; the trials, iteration counts and the state file of the top level are
// those of the program with the same options. Borrows the engine (task, search
// data, method, the queue-size rule of the process) and the sample problem.
//
// Options, written as the program takes them (lists end every value with an
// underscore): -DimInTaskLevel, -ChildInProcLevel, -MaxNumOfPoints, -Eps
// (per level), -r, -m; -NumOfTaskLevels (checked against -DimInTaskLevel);
// -Dimension sets a one-level problem of that dimension;
// -State FILE appends the top level's state blocks to FILE (default: none).
// Prints the iteration and trial counts, the best value, the solve time and
// how much the peak resident memory grew during the search, per interval
// stored by the top level.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data.h"
#include "exception.h"
#include "method.h"
#include "problem.h"
#include "process.h"
#include "task.h"

namespace {

struct TLevel {
  std::unique_ptr<TTask> Task;
  std::unique_ptr<TSearchData> Data;
  std::unique_ptr<TMethod> Method;
};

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

// Peak resident memory of this process so far.
long PeakKilobytes() {
  rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

class TNestedSearch {
 public:
  TNestedSearch(const std::vector<int>& Dims, const std::vector<int>& Children,
                const std::vector<int>& Budgets, const std::vector<double>& Eps,
                double r, int m)
      : Dims(Dims) {
    initBounds(A, B);
    int N = 0;
    for (int d : Dims) N += d;
    const int L = static_cast<int>(Dims.size());
    for (int k = 0; k < L; k++) {
      Levels.emplace_back(new TLevel);
      TLevel& S = *Levels.back();
      S.Task.reset(new TTask(N, Dims[k], 1, A, B, F));
      S.Data.reset(new TSearchData(1, 100000));
      S.Data->ResizeQueue(QueueSizeForBudget(Budgets[k]));
      const int NumPoints = k < L - 1 ? Children[k] : 1;
      S.Method.reset(new TMethod(Budgets[k], Eps[k], r, 0.01, m, 1, NumPoints,
                                 S.Task.get(), S.Data.get()));
    }
  }

  // One search of level k with FixedN coordinates FixedY fixed.
  void Search(int k, int FixedN, const double* FixedY, const char* StateFile) {
    TLevel& S = *Levels[k];
    TMethod& Method = *S.Method;
    const bool Last = k == static_cast<int>(Levels.size()) - 1;
    if (k > 0) {
      S.Task->SetFixed(FixedN, FixedY);
      S.Data->Clear();
    }
    Method.SetBounds();
    Method.FirstIteration();
    for (;;) {
      if (k == 0 && StateFile != nullptr &&
          Method.GetIterationCount() % 10 == 0)
        Method.PrintStateToFile(StateFile);
      Method.InitIteration();
      Method.CalculateIterationPoints();
      if (Method.CheckStopCondition()) break;
      if (Last) {
        Method.CalculateFunctionals();
      } else {
        TTrial* Trials = Method.GetCurTrials();
        const int ChildFixedN = FixedN + Dims[k];
        for (int i = 0; i < Method.GetNumPoints(); i++)
          Trials[i].FuncValue[0] = NoValue;
        for (int i = 0; i < Method.GetNumPoints(); i++) {
          double ChildFixedY[MaxDimension];
          for (int j = 0; j < ChildFixedN; j++) ChildFixedY[j] = Trials[i].y[j];
          Search(k + 1, ChildFixedN, ChildFixedY, nullptr);
          const TMethod& Child = *Levels[k + 1]->Method;
          const TTrial Best = Child.GetOptimEstimation();
          Trials[i].index = Best.index;
          for (int j = 0; j < MaxDimension; j++) Trials[i].y[j] = Best.y[j];
          Trials[i].FuncValue[0] = Best.FuncValue[0];
          Trials[i].NumOfTrials = Child.GetNumberOfTrials();
        }
      }
      Method.EstimateOptimum();
      Method.RenewSearchData();
      Method.FinalizeIteration();
    }
    Method.FinalizeSearch();
  }

  const TMethod& Top() const { return *Levels[0]->Method; }

 private:
  std::vector<int> Dims;
  double A[MaxDimension], B[MaxDimension];
  TaskFunction F[1] = {rastrigin};
  std::vector<std::unique_ptr<TLevel>> Levels;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> Dims = {4}, Children = {0};
  std::vector<int> Budgets = {7000000, 1000000, 1000000, 1000000, 1000000};
  std::vector<double> Eps = {0.01, 0.01, 0.01, 0.01, 0.01};
  double r = 2.3;
  int m = 10;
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
    } else if (Name == "-r") {
      r = std::strtod(Value, nullptr);
    } else if (Name == "-m") {
      m = std::atoi(Value);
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
  Children.resize(Dims.size(), 0);
  if (StateFile != nullptr) std::fclose(std::fopen(StateFile, "w"));
  try {
    TNestedSearch Search(Dims, Children, Budgets, Eps, r, m);
    const long PeakBefore = PeakKilobytes();
    const auto Start = std::chrono::steady_clock::now();
    Search.Search(0, 0, nullptr, StateFile);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start)
            .count();
    const TMethod& Top = Search.Top();
    const TTrial Best = Top.GetOptimEstimation();
    std::printf("Iteration = %d\n", Top.GetIterationCount());
    std::printf("NumberOfTrials = %d\n", Top.GetNumberOfTrials());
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
