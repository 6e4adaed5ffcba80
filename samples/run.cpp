// The driver process and its observers.
#include "samples/run.h"

TDriverProcess::TDriverProcess(const TSearchConfig& Search, const double* A,
                               const double* B, int NumOfFunc,
                               const TaskFunction* Funcs, bool IsPrintFile,
                               bool IsSilent)
    : TProcess(Search.Dimension, A, B, NumOfFunc, Funcs,
               Search.NumOfTaskLevels, Search.DimInTaskLevel,
               Search.ChildInProcLevel, Search.MaxNumOfPoints, Search.Eps,
               Search.r, Search.m, IsPrintFile, IsSilent, Search.Workers) {}

void TDriverProcess::InstallCallback() {
  if (CallbackInstalled || ProcLevel != 0) return;
  pMethod->SetCallback(AfterIteration);
  CallbackInstalled = true;
}

void TDriverProcess::AddObserver(TSearchObserver* Observer) {
  InstallCallback();
  Observers.push_back(Observer);
}

void TDriverProcess::SetEvaluationBudget(long long Budget) {
  EvaluationBudget = Budget > 0 ? Budget : 0;
  if (EvaluationBudget > 0) InstallCallback();
}

void TDriverProcess::AfterIteration(void* Arg) {
  // The process passes itself as a TProcess; only this class installs the
  // callback, so the object is one of these.
  TDriverProcess* Self =
      static_cast<TDriverProcess*>(static_cast<TProcess*>(Arg));
  const TMethod* Method = Self->pMethod.get();
  // The iteration is counted once its trials are in, so they belong to the
  // one before the current count.
  for (TSearchObserver* Observer : Self->Observers)
    Observer->OnIteration(Method->GetCurTrials(), Method->GetNumPoints(),
                          Method->GetIterationCount() - 1);
  // The callback is the iteration's last step, so stopping here ends the
  // search at this boundary; the children wait for their next request and
  // get the stop value instead.
  // The run's count so far: what each trial cost, summed as the trial log
  // does (a walk over the stored intervals would cost a pass per
  // iteration).
  const TTrial* Trials = Method->GetCurTrials();
  for (int i = 0; i < Method->GetNumPoints(); i++)
    Self->Evaluations += Trials[i].NumOfTrials;
  if (Self->EvaluationBudget > 0 && !Self->IsStop &&
      Self->Evaluations >= Self->EvaluationBudget) {
    Self->IsStop = true;
    Self->BudgetSpent = true;
    Self->StopChildren();
  }
}

TSearchOutcome TDriverProcess::GetOutcome() const {
  const TMethod* Method = GetMethod();
  TSearchOutcome o;
  o.Best = Method->GetOptimEstimation();
  o.IterationCount = Method->GetIterationCount();
  o.NumPoints = Method->GetNumPoints();
  o.NumberOfTrials = Method->GetNumberOfTrials();
  o.SolveTime = GetSolveTime();
  o.AchievedAccuracy = Method->GetAchievedAccuracy();
  o.Stop = BudgetSpent ? TStopReason::Evaluations : stopReasonOf(*Method);
  return o;
}
