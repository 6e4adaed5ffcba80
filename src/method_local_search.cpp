// TMethod: the local search of the last level. Hooke-Jeeves or BOBYQA from
// each new record in the level's own coordinates, its evaluations kept as
// the iteration's local trials (each a candidate for the result), and its
// end point entered as the iteration's only trial at its preimage on the
// curve; the restarts from trials away from the searched basins, and the
// basins that decide the local stop.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
  if (Restarting) NoteJoined(Own, *t);
}

void TMethod::NoteJoined(const double* Own, const TTrial& t) {
  double u[MaxDimension];
  ScaleOwn(Own, u);
  for (const TSearch& e : Searches) {
    if (!e.Converged) continue;
    if (t.index > e.Index ||
        (t.index == e.Index && t.FuncValue[e.Index] < e.Value))
      continue;
    bool Near = true;
    for (int j = 0; j < FreeN && Near; j++)
      Near = std::fabs(u[j] - e.End[j]) <= Options.LocalStep;
    if (Near) {
      Joined = true;
      return;
    }
  }
}

bool TMethod::HookeJeeves(const TTrial& Start, double* Own) {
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
    Base[j] = Start.y[FixedN + j];
  }
  int BestIndex = Start.index;
  double BestValue = Start.FuncValue[BestIndex];
  const int Budget = Options.LocalSearch;
  int Spent = 0;
  TTrial t;
  // Tries Point; keeps it as the best when better.
  auto Better = [&]() {
    if (Spent >= Budget || Joined) return false;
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
  Converged = BudgetSpent = false;
  while (Spent < Budget && !Joined) {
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
    if (!Finer) {
      Converged = true;
      break;
    }
  }
  BudgetSpent = !Converged && !Joined;
  for (int j = 0; j < FreeN; j++) Own[j] = Base[j];
  return Improved;
}

double TMethod::BobyqaObjective(unsigned n, const double* x, double* Gradient,
                                void* Data) {
  (void)n;
  (void)Gradient;
  TMethod* Self = static_cast<TMethod*>(Data);
  TBobyqaState& S = Self->Bobyqa;
  // BOBYQA's first point is its start, which has been evaluated: the same
  // bits get the value they had, and no second row in the trial log.
  if (S.AtStart) {
    S.AtStart = false;
    if (std::memcmp(x, S.Best, sizeof(double) * Self->FreeN) == 0)
      return S.BestValue;
  }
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
  if (Self->Joined) nlopt_force_stop(Opt);
  return Value;
}

// The result is the best point evaluated, not its cell on the curve, so a
// coarse curve (a wide level's m) need not end the model coarsely: it ends
// at half a cell of this density at the coarsest.
constexpr int FineDensity = 12;
// The polish ends at 2^-26 of each side, about the square root of the
// machine epsilon: closer to a smooth minimum than that, the values of
// double precision no longer tell points apart. Its first step spans a few
// of the cells the first run ended in.
constexpr int PolishBits = 26;
constexpr double PolishFirstStep = 4;

int TMethod::RunBobyqa(const double* Step, const double* Tolerance,
                       int Budget) {
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  double Low[MaxDimension], High[MaxDimension], Start[MaxDimension];
  for (int j = 0; j < FreeN; j++) {
    Low[j] = std::min(A[j], B[j]);
    High[j] = std::max(A[j], B[j]);
    Start[j] = Bobyqa.Best[j];
  }
  nlopt_opt Opt = nlopt_create(NLOPT_LN_BOBYQA, FreeN);
  if (Opt == nullptr) throw std::bad_alloc();
  Bobyqa.Opt = Opt;
  nlopt_set_lower_bounds(Opt, Low);
  nlopt_set_upper_bounds(Opt, High);
  nlopt_set_min_objective(Opt, &TMethod::BobyqaObjective, this);
  nlopt_set_initial_step(Opt, Step);
  nlopt_set_xtol_abs(Opt, Tolerance);
  nlopt_set_maxeval(Opt, Budget);
  double Value = 0;
  const nlopt_result Result = nlopt_optimize(Opt, Start, &Value);
  nlopt_destroy(Opt);
  Bobyqa.Opt = nullptr;
  if (Bobyqa.Failure) std::rethrow_exception(Bobyqa.Failure);
  return Result;
}

bool TMethod::BobyqaSearch(const TTrial& Origin, double* Own, bool Polish) {
  // Powell, "The BOBYQA algorithm for bound constrained optimization
  // without derivatives", 2009, as NLopt implements it: the first trust
  // region LocalStep of each side, its end at half a cell of the evolvent
  // (of m 12 on a coarser one), at most LocalSearch evaluations. A polish
  // starts at a few of those cells and ends at 2^-PolishBits.
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  double Step[MaxDimension], Tolerance[MaxDimension];
  // BOBYQA needs a box of some width in every coordinate and at least two
  // evaluations.
  bool Flat = Options.LocalSearch < 2;
  for (int j = 0; j < FreeN; j++) {
    const double High = std::max(A[j], B[j]), Low = std::min(A[j], B[j]);
    Flat = Flat || !(High > Low);
    const double Cell = std::ldexp(High - Low, -(std::max(m, FineDensity) + 1));
    Step[j] =
        Polish ? PolishFirstStep * Cell : Options.LocalStep * (High - Low);
    Tolerance[j] = Polish ? std::ldexp(High - Low, -PolishBits) : Cell;
    Bobyqa.Best[j] = Origin.y[FixedN + j];
  }
  const double StartValue = Origin.FuncValue[Origin.index];
  Bobyqa.BestValue = StartValue;
  Bobyqa.AtStart = true;
  Bobyqa.Failure = nullptr;
  Converged = BudgetSpent = false;
  if (Flat) return false;
  // The best point evaluated is the result however the search ended;
  // only a converged one is a basin's end for the restarts.
  const int Result = RunBobyqa(Step, Tolerance, Options.LocalSearch);
  Converged = Result == NLOPT_XTOL_REACHED;
  BudgetSpent = Result == NLOPT_MAXEVAL_REACHED;
  for (int j = 0; j < FreeN; j++) Own[j] = Bobyqa.Best[j];
  return Bobyqa.BestValue < StartValue;
}

bool TMethod::UsesBobyqa() const {
  return Options.LocalMethod == TLocalMethod::Bobyqa &&
         pTask->GetNumOfFunc() == 1;
}

bool TMethod::LocalSearchFrom(const TTrial& Start, double* Own, bool Polish) {
  if (UsesBobyqa()) return BobyqaSearch(Start, Own, Polish);
  return HookeJeeves(Start, Own);
}

bool TMethod::IsLocallyConverged() const {
  return IsLocallyConvergedAt(IterationCount);
}

bool TMethod::IsLocallyConvergedAt(int Iteration) const {
  if (Options.LocalStop == 0 || Options.LocalSearch == 0 ||
      BasinIteration < 0 || BasinSearchedAt < BasinIteration)
    return false;
  return Iteration - BasinSearchedAt >= Options.LocalStop;
}

bool TMethod::IsPolishDue() const {
  return UsesBobyqa() && NumPoints == 1 && IsLastLevel() &&
         BestEvaluated.index >= 0 && PolishedBasin != BasinIteration &&
         IsLocallyConvergedAt(IterationCount + 1) && !WillStop();
}

bool TMethod::PlacePolish() {
  PolishedBasin = BasinIteration;
  // Placed as any search's end: the restarts' bookkeeping sees a search
  // from the result.
  return PlaceSearchFrom(BestEvaluated, true);
}

void TMethod::NoteRecordBasin() {
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  bool Outside = BasinIteration < 0;
  // A minimum elsewhere that only ties the best value evaluated when the
  // basin opened (a copy of a symmetric function's minimum, its value
  // seen on the curve's grid) is no better basin.
  const int b = BestEvaluated.index;
  const double Gain = BasinValue - BestEvaluated.FuncValue[b];
  if (!Outside && b == BasinIndex &&
      !(Gain > SignificantGain * std::fabs(BasinValue)))
    return;
  for (int j = 0; j < FreeN && !Outside; j++)
    Outside = std::fabs(BestTrial.y[FixedN + j] - BasinY[j]) >
              Options.LocalStep * (B[j] - A[j]);
  if (!Outside) return;
  for (int j = 0; j < FreeN; j++) BasinY[j] = BestTrial.y[FixedN + j];
  BasinIteration = IterationCount;
  BasinIndex = b;
  BasinValue = BestEvaluated.FuncValue[b];
  // A local search's end point (the only trial of its iteration) opens a
  // basin that search has searched.
  if (BestTrial.x == LocalEndedAt) BasinSearchedAt = IterationCount;
}

bool TMethod::PlaceLocalSearchPoint() {
  SearchedRecord = BestTrial.x;
  if (BasinSearchedAt < BasinIteration) BasinSearchedAt = IterationCount;
  return PlaceSearchFrom(BestTrial);
}

bool TMethod::PlaceSearchFrom(const TTrial& Start, bool Polish) {
  const int FixedN = pTask->GetFixedN();
  double Own[MaxDimension];
  Joined = false;
  SearchStart = Start;
  const bool Improved = LocalSearchFrom(Start, Own, Polish);
  if (Options.LocalRestarts > 0) {
    PutOffRestart();
    TSearch e;
    ScaleOwn(Start.y + FixedN, e.Start);
    ScaleOwn(Own, e.End);
    e.Converged = Converged;
    // The search's best trial is its end.
    e.Index = Start.index;
    e.Value = Start.FuncValue[Start.index];
    for (const TTrial& t : LocalTrials)
      if (t.index > e.Index ||
          (t.index == e.Index && t.FuncValue[t.index] < e.Value)) {
        e.Index = t.index;
        e.Value = t.FuncValue[t.index];
      }
    Searches.push_back(e);
    NoteUnfinished(Improved);
  }
  if (!Improved) return false;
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

void TMethod::ScaleOwn(const double* Own, double* u) const {
  const int FixedN = pTask->GetFixedN();
  const double* A = pTask->GetA() + FixedN;
  const double* B = pTask->GetB() + FixedN;
  for (int j = 0; j < FreeN; j++)
    u[j] = B[j] > A[j] ? (Own[j] - A[j]) / (B[j] - A[j]) : 0;
}

void TMethod::PutOffRestart() {
  // k / LocalRestarts iterations at k trials: LocalRestarts for each
  // e-fold of the trials.
  const long long Trials = pData->GetCount();
  NextRestartAt =
      IterationCount + std::max<long long>(Options.LocalDelay,
                                           1 + Trials / Options.LocalRestarts);
}

bool TMethod::IsRestartDue() const {
  // The record's own search comes first; the curve keeps at least half of
  // the evaluations.
  return Options.LocalRestarts > 0 && Options.LocalSearch > 0 &&
         NumPoints == 1 && IsLastLevel() && BestTrial.index >= 0 &&
         BestTrial.x == SearchedRecord && IterationCount >= NextRestartAt &&
         LocalEvaluations <= pData->GetCount();
}

namespace {
// -ln V_N(1), the unit N-ball's volume V_N(1) = pi^(N/2) / Gamma(1 + N/2).
double LogBallFactor(int N) {
  const double Pi = std::acos(-1.0);
  return std::lgamma(1 + 0.5 * N) - 0.5 * N * std::log(Pi);
}
}  // namespace

void TMethod::NoteUnfinished(bool Improved) {
  // The search's trial that is the best evaluated (the rule of the best
  // trial takes the first of equal ones). Only a search that got below
  // its start: one taken up from there that gains nothing would be taken
  // up again, restart after restart, from the same point.
  const TTrial& b = BestEvaluated;
  auto IsBest = [&](const TTrial& t) {
    return t.index == b.index && t.FuncValue[t.index] == b.FuncValue[b.index] &&
           std::equal(t.y, t.y + pTask->GetN(), b.y);
  };
  if (BudgetSpent && !Joined && Improved)
    for (const TTrial& t : LocalTrials)
      if (IsBest(t)) {
        Unfinished = t;
        HasUnfinished = true;
        return;
      }
  HasUnfinished = false;
}

bool TMethod::TakeUnfinished(TTrial* Start) {
  if (!HasUnfinished) return false;
  HasUnfinished = false;
  *Start = Unfinished;
  return true;
}

bool TMethod::FindRestart(TTrial* Start) {
  const long long Trials = pData->GetCount();
  // Without a trial due, the next look comes as a restart would.
  PutOffRestart();
  const int Index = BestTrial.index;
  // The trials of the record's index first, then in order of value (and
  // x) as far as the walk below reads them: the next block, eight times
  // the one before, is selected and sorted when the walk gets there (a
  // long search reads a small part of its trials). The list's own order
  // does not matter.
  const auto Ranked = CurveTrials.begin();
  const std::size_t Size = static_cast<std::size_t>(
      std::partition(
          CurveTrials.begin(), CurveTrials.end(),
          [Index](const TCurveTrial& t) { return t.Index == Index; }) -
      Ranked);
  auto Before = [](const TCurveTrial& a, const TCurveTrial& b) {
    return a.Value < b.Value || (a.Value == b.Value && a.x < b.x);
  };
  std::size_t Sorted = 0;
  auto SortTo = [&](std::size_t i) {
    if (i < Sorted) return;
    const std::size_t End =
        std::min(Size, std::max<std::size_t>(1024, 8 * Sorted));
    std::nth_element(Ranked + Sorted, Ranked + (End - 1), Ranked + Size,
                     Before);
    std::sort(Ranked + Sorted, Ranked + End, Before);
    Sorted = End;
  };
  // The critical distance of multi-level single linkage (Rinnooy Kan and
  // Timmer, 1987): the ball of radius rho holds ln k / k of the unit cube,
  // so some ln k trials of an even spread lie in it.
  const double k = static_cast<double>(std::max<long long>(Trials, 3));
  const double rho2 = std::exp(
      2.0 / FreeN * (LogBallFactor(FreeN) + std::log(std::log(k) / k)));
  auto Near = [&](const double* u, const double* v) {
    double d2 = 0;
    for (int j = 0; j < FreeN; j++) d2 += (u[j] - v[j]) * (u[j] - v[j]);
    return d2 <= rho2;
  };
  RankedY.clear();
  double y[MaxDimension];
  // A better trial within rho puts a candidate on the slope of a basin
  // that a search from that trial would take.
  constexpr int MaxExamined = 64;
  int Examined = 0;
  // The reduced sample of multi-level single linkage: starts only among
  // the best tenth of the trials (at least the first block), so that a
  // long search whose best trials all lie in searched basins spends a
  // look on a tenth of them.
  const std::size_t Reduced =
      std::min(Size, std::max<std::size_t>(1024, Size / 10));
  for (std::size_t i = 0; i < Reduced; i++) {
    SortTo(i);
    pEvolvent->GetImage(Ranked[i].x, y);
    RankedY.resize((i + 1) * FreeN);
    double* u = &RankedY[i * FreeN];
    ScaleOwn(y, u);
    bool Taken = false;
    for (std::size_t s = 0; s < Searches.size() && !Taken; s++)
      Taken = Near(u, Searches[s].Start) || Near(u, Searches[s].End);
    if (Taken) continue;
    // Candidates on a slope cost a pass over the better trials each: a
    // bounded number of them per look keeps its cost at the walk's.
    if (++Examined > MaxExamined) return false;
    bool Slope = false;
    for (std::size_t b = 0; b < i && !Slope; b++)
      Slope = Near(u, &RankedY[b * FreeN]);
    if (Slope) continue;
    Start->x = Ranked[i].x;
    const int FixedN = pTask->GetFixedN();
    const double* FixedY = pTask->GetFixedY();
    for (int j = 0; j < FixedN; j++) Start->y[j] = FixedY[j];
    for (int j = 0; j < FreeN; j++) Start->y[FixedN + j] = y[j];
    Start->index = Index;
    Start->FuncValue[Index] = Ranked[i].Value;
    Start->NumOfTrials = 1;
    return true;
  }
  return false;
}
