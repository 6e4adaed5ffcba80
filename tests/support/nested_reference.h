// A sequential evaluation of the nested scheme in one process, as a
// reference for the process tree: level k evaluates each of its trials by a
// complete search of level k + 1 with the trial's coordinates fixed, run in
// order by one method object per level. Children in the tree are
// deterministic functions of the coordinates they receive, so the tree must
// reach exactly the same trials. The same search, timed, is the sequential
// baseline of the process tree's speedup (bench/nested_run.cpp).
#ifndef PELVARO_TESTS_NESTED_REFERENCE_H_
#define PELVARO_TESTS_NESTED_REFERENCE_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data.h"
#include "method.h"
#include "samples/problem.h"
#include "process.h"
#include "task.h"

struct TNestedRun {
  std::vector<int> DimInTaskLevel;
  std::vector<int> ChildInProcLevel;
  std::vector<int> MaxNumOfPoints;
  std::vector<double> Eps;
  double r = 2.3;
  int m = 10;
};

struct TNestedResult {
  TTrial Best;
  int IterationCount = 0;
  int NumPoints = 0;
  int NumberOfTrials = 0;
  std::string Progress;  // the console's progress lines
};

class TNestedReference {
 public:
  explicit TNestedReference(const TNestedRun& Run) : Run(Run) {
    initBounds(A, B);
    int N = 0;
    for (int d : Run.DimInTaskLevel) N += d;
    const int L = static_cast<int>(Run.DimInTaskLevel.size());
    for (int k = 0; k < L; k++) {
      Levels.emplace_back(new TLevelState);
      TLevelState& S = *Levels.back();
      S.Task.reset(new TTask(N, Run.DimInTaskLevel[k], 1, A, B, F));
      S.Data.reset(new TSearchData(1, 100000));
      S.Data->ResizeQueue(QueueSizeForBudget(Run.MaxNumOfPoints[k]));
      const int NumPoints = k < L - 1 ? Run.ChildInProcLevel[k] : 1;
      S.Method.reset(new TMethod(Run.MaxNumOfPoints[k], Run.Eps[k], Run.r, 0.01,
                                 Run.m, 1, NumPoints, S.Task.get(),
                                 S.Data.get()));
    }
  }

  // The top search; the state file of the top level is appended to
  // StateFile (when given) at the iterations the program dumps it. The
  // progress lines are collected only when WithProgress is set.
  TNestedResult Solve(const char* StateFile, bool WithProgress = true) {
    TNestedResult Result;
    Search(0, 0, nullptr, StateFile, WithProgress ? &Result.Progress : nullptr);
    const TMethod& Top = this->Top();
    Result.Best = Top.GetOptimEstimation();
    Result.IterationCount = Top.GetIterationCount();
    Result.NumPoints = Top.GetNumPoints();
    Result.NumberOfTrials = Top.GetNumberOfTrials();
    return Result;
  }

  // The top level's method, as the last Solve left it.
  const TMethod& Top() const { return *Levels[0]->Method; }

 private:
  struct TLevelState {
    std::unique_ptr<TTask> Task;
    std::unique_ptr<TSearchData> Data;
    std::unique_ptr<TMethod> Method;
  };

  void Search(int k, int FixedN, const double* FixedY, const char* StateFile,
              std::string* Progress) {
    TLevelState& S = *Levels[k];
    TMethod& Method = *S.Method;
    const bool Last = k == static_cast<int>(Levels.size()) - 1;
    if (k > 0) {
      S.Task->SetFixed(FixedN, FixedY);
      S.Data->Clear();
    }
    Method.SetBounds();
    Method.FirstIteration();
    for (;;) {
      if (k == 0 && Method.GetIterationCount() % 10 == 0) {
        if (Progress != nullptr) {
          char Line[64];
          std::snprintf(Line, sizeof Line, "process 0, iteration %d \n",
                        Method.GetIterationCount());
          *Progress += Line;
        }
        if (StateFile != nullptr) Method.PrintStateToFile(StateFile);
      }
      Method.InitIteration();
      Method.CalculateIterationPoints();
      if (Method.CheckStopCondition()) break;
      if (Last) {
        Method.CalculateFunctionals();
      } else {
        TTrial* Trials = Method.GetCurTrials();
        const int ChildFixedN = FixedN + Run.DimInTaskLevel[k];
        for (int i = 0; i < Method.GetNumPoints(); i++) {
          Search(k + 1, ChildFixedN, Trials[i].y, nullptr, nullptr);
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
  }

  TNestedRun Run;
  double A[5], B[5];
  TaskFunction F[1] = {rastrigin};
  std::vector<std::unique_ptr<TLevelState>> Levels;
};

#endif  // PELVARO_TESTS_NESTED_REFERENCE_H_
