// TMethod: the local search of the last level. Hooke-Jeeves or BOBYQA from
// each new record in the level's own coordinates, its evaluations kept as
// the iteration's local trials (each a candidate for the result), and its
// end point entered as the iteration's only trial at its preimage on the
// curve.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "method.h"

void TMethod::EvaluateOwn(const double* Own, TTrial* t) {
  const int FixedN = pTask->GetFixedN();
  const double* FixedY = pTask->GetFixedY();
  for (int j = 0; j < FixedN; j++) t->y[j] = FixedY[j];
  for (int j = 0; j < FreeN; j++) t->y[FixedN + j] = Own[j];
  const int NumOfFunc = pTask->GetNumOfFunc();
  const TaskFunction* Funcs = pTask->GetFuncs();
  t->index = NoIndex;
  for (int j = 0; j < NumOfFunc; j++) {
    t->FuncValue[j] = Funcs[j](t->y);
    if (!std::isfinite(t->FuncValue[j])) break;
    if (j == NumOfFunc - 1 || t->FuncValue[j] > 0) {
      t->index = j;
      break;
    }
  }
  // Off the curve: the point has no x of its own.
  t->x = std::numeric_limits<double>::quiet_NaN();
  t->NumOfTrials = 1;
  LocalEvaluations++;
  LocalTrials.push_back(*t);
  NoteEvaluated(*t);
}

bool TMethod::HookeJeeves(double* Own) {
  // Hooke and Jeeves, "Direct search solution of numerical and statistical
  // problems", 1961: exploratory moves of +-h along each coordinate, a
  // pattern move along every success, h halved after a failure, down to
  // half a cell of the evolvent (a finer end point would be lost in its
  // preimage).
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  double h[MaxDimension], hMin[MaxDimension];
  double Base[MaxDimension], Point[MaxDimension];
  for (int j = 0; j < FreeN; j++) {
    h[j] = Options.LocalStep * (B[j] - A[j]);
    hMin[j] = std::ldexp(B[j] - A[j], -(m + 1));
    Base[j] = BestTrial.y[FixedN + j];
  }
  int BestIndex = BestTrial.index;
  double BestValue = BestTrial.FuncValue[BestIndex];
  const int Budget = Options.LocalSearch;
  int Spent = 0;
  TTrial t;
  // Tries Point; keeps it as the best when better.
  auto Better = [&]() {
    if (Spent >= Budget) return false;
    Spent++;
    EvaluateOwn(Point, &t);
    if (t.index < 0) return false;
    if (t.index > BestIndex ||
        (t.index == BestIndex && t.FuncValue[t.index] < BestValue)) {
      BestIndex = t.index;
      BestValue = t.FuncValue[t.index];
      return true;
    }
    return false;
  };
  // Exploratory moves around Point (which holds the best so far).
  auto Explore = [&]() {
    bool Moved = false;
    for (int j = 0; j < FreeN; j++) {
      const double Start = Point[j];
      const double Up = std::min(B[j], Start + h[j]);
      const double Down = std::max(A[j], Start - h[j]);
      Point[j] = Up;
      if (Up != Start && Better()) {
        Moved = true;
        continue;
      }
      Point[j] = Down;
      if (Down != Start && Better()) {
        Moved = true;
        continue;
      }
      Point[j] = Start;
    }
    return Moved;
  };
  bool Improved = false;
  while (Spent < Budget) {
    for (int j = 0; j < FreeN; j++) Point[j] = Base[j];
    if (Explore()) {
      Improved = true;
      // Pattern moves while they pay.
      for (;;) {
        double Next[MaxDimension];
        for (int j = 0; j < FreeN; j++)
          Next[j] = std::min(B[j], std::max(A[j], 2 * Point[j] - Base[j]));
        for (int j = 0; j < FreeN; j++) Base[j] = Point[j];
        for (int j = 0; j < FreeN; j++) Point[j] = Next[j];
        // Both compare with the best so far: a pattern is kept only when it
        // leads below the base.
        const bool AtNext = Better();
        const bool Moved = Explore();
        if (!AtNext && !Moved) break;
      }
      continue;
    }
    bool Finer = false;
    for (int j = 0; j < FreeN; j++) {
      h[j] *= 0.5;
      if (h[j] >= hMin[j]) Finer = true;
    }
    if (!Finer) break;
  }
  for (int j = 0; j < FreeN; j++) Own[j] = Base[j];
  return Improved;
}

double TMethod::BobyqaObjective(unsigned n, const double* x, double* Gradient,
                                void* Data) {
  (void)n;
  (void)Gradient;
  TMethod* Self = static_cast<TMethod*>(Data);
  TBobyqaState& S = Self->Bobyqa;
  nlopt_opt Opt = static_cast<nlopt_opt>(S.Opt);
  TTrial t;
  try {
    Self->EvaluateOwn(x, &t);
  } catch (...) {
    S.Failure = std::current_exception();
    nlopt_force_stop(Opt);
    return std::numeric_limits<double>::max();
  }
  // An undefined value (no index) ends the search: its model has no use
  // for it.
  if (t.index < 0) {
    nlopt_force_stop(Opt);
    return std::numeric_limits<double>::max();
  }
  const double Value = t.FuncValue[t.index];
  if (Value < S.BestValue) {
    S.BestValue = Value;
    for (int j = 0; j < Self->FreeN; j++) S.Best[j] = x[j];
  }
  return Value;
}

// The result is the best point evaluated, not its cell on the curve, so a
// coarse curve (a wide level's m) need not end the model coarsely: it ends
// at half a cell of this density at the coarsest.
constexpr int FineDensity = 12;

bool TMethod::BobyqaSearch(double* Own) {
  // Powell, "The BOBYQA algorithm for bound constrained optimization
  // without derivatives", 2009, as NLopt implements it: the first trust
  // region LocalStep of each side, its end at half a cell of the evolvent
  // (of m 12 on a coarser one), at most LocalSearch evaluations.
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  double Low[MaxDimension], High[MaxDimension], Step[MaxDimension];
  double Tolerance[MaxDimension], Start[MaxDimension];
  for (int j = 0; j < FreeN; j++) {
    Low[j] = std::min(A[j], B[j]);
    High[j] = std::max(A[j], B[j]);
    Step[j] = Options.LocalStep * (High[j] - Low[j]);
    Tolerance[j] =
        std::ldexp(High[j] - Low[j], -(std::max(m, FineDensity) + 1));
    Start[j] = Bobyqa.Best[j] = BestTrial.y[FixedN + j];
  }
  const double StartValue = BestTrial.FuncValue[BestTrial.index];
  Bobyqa.BestValue = StartValue;
  Bobyqa.Failure = nullptr;
  // BOBYQA needs a box of some width in every coordinate and at least two
  // evaluations.
  bool Flat = Options.LocalSearch < 2;
  for (int j = 0; j < FreeN; j++) Flat = Flat || !(High[j] > Low[j]);
  if (Flat) return false;
  nlopt_opt Opt = nlopt_create(NLOPT_LN_BOBYQA, FreeN);
  if (Opt == nullptr) throw std::bad_alloc();
  Bobyqa.Opt = Opt;
  nlopt_set_lower_bounds(Opt, Low);
  nlopt_set_upper_bounds(Opt, High);
  nlopt_set_min_objective(Opt, &TMethod::BobyqaObjective, this);
  nlopt_set_initial_step(Opt, Step);
  nlopt_set_xtol_abs(Opt, Tolerance);
  nlopt_set_maxeval(Opt, Options.LocalSearch);
  double Value = 0;
  // The search's end (converged, budget spent, or a failure of NLopt's)
  // changes nothing: the best point evaluated is its result.
  (void)nlopt_optimize(Opt, Start, &Value);
  nlopt_destroy(Opt);
  Bobyqa.Opt = nullptr;
  if (Bobyqa.Failure) std::rethrow_exception(Bobyqa.Failure);
  for (int j = 0; j < FreeN; j++) Own[j] = Bobyqa.Best[j];
  return Bobyqa.BestValue < StartValue;
}

bool TMethod::LocalSearchFrom(double* Own) {
  if (Options.LocalMethod == TLocalMethod::Bobyqa && pTask->GetNumOfFunc() == 1)
    return BobyqaSearch(Own);
  return HookeJeeves(Own);
}

bool TMethod::IsLocallyConverged() const {
  if (Options.LocalStop == 0 || Options.LocalSearch == 0 ||
      BasinIteration < 0 || BasinSearchedAt < BasinIteration)
    return false;
  return IterationCount - BasinSearchedAt >= Options.LocalStop;
}

void TMethod::NoteRecordBasin() {
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  bool Outside = BasinIteration < 0;
  for (int j = 0; j < FreeN && !Outside; j++)
    Outside = std::fabs(BestTrial.y[FixedN + j] - BasinY[j]) >
              Options.LocalStep * (B[j] - A[j]);
  if (!Outside) return;
  for (int j = 0; j < FreeN; j++) BasinY[j] = BestTrial.y[FixedN + j];
  BasinIteration = IterationCount;
}

bool TMethod::PlaceLocalSearchPoint() {
  LocalSearchedFrom = BestTrial.x;
  if (BasinSearchedAt < BasinIteration) BasinSearchedAt = IterationCount;
  double Own[MaxDimension];
  if (!LocalSearchFrom(Own)) return false;
  const double x = pEvolvent->GetPreimage(Own);
  LocalEndedAt = x;
  // The interval that holds x strictly; none when x is a trial already.
  TSearchInterval* Holder = pData->FindIntervalHolding(x);
  if (Holder == nullptr) return false;
  pCurIntervals[0] = Holder;
  pCurTrials[0].x = x;
  BuildCurrentPoint(0);
  // With the alternation the cut renews Holder's entries instead.
  if (!IsPhased()) Stale[Holder].push_back(Holder->R);
  GlobalChoice = false;
  return true;
}
