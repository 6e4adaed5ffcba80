// The sequential nested search.
#include "nested.h"

#include <cstdio>

#include "exception.h"
#include "queue.h"

// Runs a nested search in one process: the constructors check the per-level lists and build a
// task, a data store and a method for each level, and Solve starts Search at level 0. Search calls
// itself one level down for every trial above the last level, passing the coordinates chosen so
// far, and copies the child's best trial back into the parent's. Each level has a single state
// that its successive searches reuse, so a child's answer must be read before the next child
// starts.
TNestedSearch::TNestedSearch(const double* A, const double* B, TaskFunction F,
                             const TNestedRun& Run)
    : TNestedSearch(A, B, 1, &F, Run) {}

TNestedSearch::TNestedSearch(const double* A, const double* B, int NumOfFunc,
                             const TaskFunction* Funcs, const TNestedRun& Run)
    : Run(Run) {
  const int L = static_cast<int>(Run.DimInTaskLevel.size());
  if (L < 1 || L > MaxDimension)
    PELVARO_THROW("TNestedSearch::TNestedSearch",
                  "NumOfTaskLevels is out of range");
  for (int d : Run.DimInTaskLevel) {
    if (d < 1 || d > MaxDimension)
      PELVARO_THROW("TNestedSearch::TNestedSearch",
                    "Illegal value of DimInTaskLevel");
    N += d;
  }
  if (N > MaxDimension)
    PELVARO_THROW("TNestedSearch::TNestedSearch",
                  "Illegal value of DimInTaskLevel");
  // The lists are indexed by level from here on, so their lengths must match first.
  if (static_cast<int>(Run.ChildInProcLevel.size()) != L ||
      static_cast<int>(Run.MaxNumOfPoints.size()) != L ||
      static_cast<int>(Run.Eps.size()) != L)
    PELVARO_THROW("TNestedSearch::TNestedSearch",
                  "Sizes of the per-level lists differ");
  for (int k = 0; k < L - 1; k++)
    if (Run.ChildInProcLevel[k] < 1)
      PELVARO_THROW("TNestedSearch::TNestedSearch",
                    "ChildInProcLevel is out of range");
  for (int j = 0; j < N; j++) {
    this->A[j] = A[j];
    this->B[j] = B[j];
  }
  // The task refuses a bad count; only a good one is copied here.
  const bool CountFits = NumOfFunc >= 1 && NumOfFunc <= MaxNumOfFunc;
  this->NumOfFunc = NumOfFunc;
  // A count that does not fit skips the copy, which would otherwise run past the end of F.
  for (int j = 0; CountFits && j < NumOfFunc; j++) this->F[j] = Funcs[j];
  for (int k = 0; k < L; k++) {
    Levels.emplace_back(new TLevelState);
    TLevelState& S = *Levels.back();
    S.Task.reset(new TTask(N, Run.DimInTaskLevel[k], NumOfFunc, this->A,
                           this->B, this->F));
    S.Data.reset(new TSearchData(NumOfFunc, 100000));
    // With ChildInProcLevel {3, 0} and LeafPoints 2, level 0 places 3 points an iteration and
    // level 1 places 2.
    const int NumPoints = k < L - 1 ? Run.ChildInProcLevel[k] : Run.LeafPoints;
    S.Method.reset(new TMethod(Run.MaxNumOfPoints[k], Run.Eps[k], Run.r, 0.01,
                               Run.m, 1, NumPoints, S.Task.get(),
                               S.Data.get()));
    S.Method->SetOptions(Run.Options);
    // Sized once the method has accepted the budget, as the process does:
    // QueueSizeForBudget needs a budget of at least 1.
    S.Data->ResizeQueue(QueueSizeForBudget(Run.MaxNumOfPoints[k]));
  }
}

TNestedResult TNestedSearch::Solve(const char* StateFile, bool WithProgress) {
  TNestedResult Result;
  ObserverStop = false;
  // The levels below clear their data before each of their searches; the
  // top level's holds the intervals of an earlier Solve, if any.
  if (Solved) Levels[0]->Data->Clear();
  // Set before the search, so that a Solve ended by an exception still has its intervals cleared
  // by the next one.
  Solved = true;
  Search(0, 0, nullptr, StateFile, WithProgress ? &Result.Progress : nullptr);
  const TMethod& Top = this->Top();
  Result.Best = Top.GetOptimEstimation();
  Result.IterationCount = Top.GetIterationCount();
  Result.NumPoints = Top.GetNumPoints();
  Result.NumberOfTrials = Top.GetNumberOfTrials();
  return Result;
}

void TNestedSearch::Search(int k, int FixedN, const double* FixedY,
                           const char* StateFile, std::string* Progress) {
  TLevelState& S = *Levels[k];
  TMethod& Method = *S.Method;
  const bool Last = k == static_cast<int>(Levels.size()) - 1;
  if (k > 0) {
    // FixedY points into the parent's trial, which the parent overwrites only after this search
    // has returned.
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
    // The points just placed are dropped unevaluated when the search stops here.
    if (Method.CheckStopCondition()) break;
    if (Last) {
      Method.CalculateFunctionals();
    } else {
      TTrial* Trials = Method.GetCurTrials();
      // With DimInTaskLevel {2, 1, 1}, level 0 passes on 2 fixed coordinates and level 1 passes on
      // 3.
      const int ChildFixedN = FixedN + Run.DimInTaskLevel[k];
      for (int i = 0; i < Method.GetNumPoints(); i++) {
        Search(k + 1, ChildFixedN, Trials[i].y, nullptr, nullptr);
        const TMethod& Child = *Levels[k + 1]->Method;
        const TTrial Best = Child.GetOptimEstimation();
        Trials[i].index = Best.index;
        if (Best.index >= 0) {
          // The child's point includes the coordinates found by the levels below it, so the full
          // point climbs to the top level.
          for (int j = 0; j < MaxDimension; j++) Trials[i].y[j] = Best.y[j];
          for (int j = 0; j < NumOfFunc; j++)
            Trials[i].FuncValue[j] = Best.FuncValue[j];
        } else {
          // A child that valued nothing answers, as in the tree, with the
          // coordinates it was given, zeros below them and no value, not
          // with a point left from an earlier search.
          for (int j = 0; j < MaxDimension; j++)
            Trials[i].y[j] = j < ChildFixedN ? Trials[i].y[j] : 0;
          for (int j = 0; j < NumOfFunc; j++) Trials[i].FuncValue[j] = NoValue;
        }
        // The trial carries the count of the whole child search behind it.
        Trials[i].NumOfTrials = Child.GetNumberOfTrials();
      }
    }
    Method.EstimateOptimum();
    Method.RenewSearchData();
    Method.FinalizeIteration();
    // Asked only at the top level and after the iteration is finalized, so the observer sees its
    // results already recorded.
    if (k == 0 && Observer && Observer(Method)) {
      ObserverStop = true;
      break;
    }
  }
}
