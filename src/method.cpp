// TMethod: the plain index method. Construction, the options and the
// reliability of the current phase, the Hölder estimate, the
// characteristics and the new point, the points of a trial, the iteration
// (its first step, the choice of its points and the storing of its trials),
// the evaluation, the best trial and the stop rule. The variants' own steps
// live beside it: method_point_choice.cpp, method_local_search.cpp,
// method_local_tuning.cpp, and the state dump in method_dump.cpp.
#include "method.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exception.h"
#include "method_internal.h"

namespace {

// Value of a trial at its last computed function, or the marker of no value
// for a trial that holds no evaluation.
inline double TrialValue(const TTrial& t) {
  return t.index >= 0 ? t.FuncValue[t.index] : NoValue;
}

}  // namespace

TMethod::TMethod(int MaxNumOfTrials, double Epsilon, double r, double Reserve,
                 int m, int L, int NumPoints, TTask* pTask, TSearchData* pData)
    : MaxNumOfTrials(0),
      IterationCount(0),
      Epsilon(0),
      AchievedAccuracy(NoValue),
      r(0),
      m(0),
      Reserve(0),
      L(0),
      NumPoints(0),
      recalc(false),
      pTask(nullptr),
      pData(nullptr),
      pCallback(nullptr),
      BestTrial(),
      BestEvaluated(),
      Alpha(15),
      PrecisionExhausted(false),
      FreeN(0),
      InvFreeN(0),
      LocalTerm(0) {
  if (MaxNumOfTrials < 1)
    PELVARO_THROW("TMethod::TMethod", "MaxNumOfTrials is out of range");
  this->MaxNumOfTrials = MaxNumOfTrials;
  if (!(Epsilon > 0))
    PELVARO_THROW("TMethod::TMethod", "Epsilon is out of range");
  this->Epsilon = Epsilon;
  if (!(r > 2)) PELVARO_THROW("TMethod::TMethod", "r is out of range");
  this->r = r;
  BaseR = r;
  this->m = m;
  if (L < 1) PELVARO_THROW("TMethod::TMethod", "L is out of range");
  this->L = L;
  if (!(Reserve >= 0 && Reserve <= 0.01))
    PELVARO_THROW("TMethod::TMethod", "Epsilon is out of range");
  this->Reserve = Reserve;
  // Without a trial per iteration the search could never progress, and the
  // trial arrays would be empty.
  if (NumPoints < 1)
    PELVARO_THROW("TMethod::TMethod", "NumPoints is out of range");
  Alpha = 15;
  this->NumPoints = NumPoints;
  this->pTask = pTask;
  this->pData = pData;
  IterationCount = 0;
  pCallback = nullptr;
  AchievedAccuracy = NoValue;
  Init();
  FreeN = pTask->GetFreeN();
  pEvolvent.reset(new TEvolvent(FreeN, m));
  InvFreeN = 1.0 / FreeN;
  LocalTerm = std::pow(1.5, -Alpha);
  // Value-initialised: coordinates past those a level writes stay 0, so the
  // objective always reads defined values there.
  pCurTrials.reset(new TTrial[NumPoints]());
  BestTrial.index = NoIndex;
  BestEvaluated.index = NoIndex;
  pCurIntervals.reset(new TSearchInterval*[NumPoints]());
  Pieces.resize(NumPoints);
  pBuiltPoints.reset(new TBuiltPoint[NumPoints]());
}

TMethod::~TMethod() = default;

void TMethod::Init() {}

TMethodPreset adaptivePreset(int Dimension, int WidestLevel) {
  TMethodPreset p;
  // The grid's density matters little once the local phase leaves it; a
  // wide level takes the finest grid its curve resolves exactly.
  p.m = std::min(12, TEvolvent::MaxDensity(std::max(1, WidestLevel)));
  const int Variables = std::max(1, Dimension);
  const int N = std::min(5, Variables);
  // In every dimension a local phase that leaves the curve's grid: BOBYQA
  // from a record that has stood for 10 iterations per variable (the global
  // choice has had a few turns around it: from every record at once the
  // searches from records soon passed cost the test classes' trials, and
  // 50 a variable needed more trials on seven of the nine classes), its
  // first step 2 % of each side. The search ends by itself 350 iterations
  // per variable after the local search in the record's basin when no
  // better basin came (with the restarts below, 300 and 250 solved up to 5
  // and up to 10 fewer of each class's functions before the stop, for 4 to
  // 13 % and 12 to 27 % fewer evaluations).
  // 200 evaluations up to 5 variables, 40 a variable beyond: BOBYQA's
  // model alone takes 2N + 1 of them.
  p.Options.LocalSearch = 40 * std::max(5, Variables);
  // Its quadratic model needed fewer trials than Hooke-Jeeves' steps on
  // eight of the nine test classes and reached the classic functions'
  // minima sooner and closer.
  p.Options.LocalMethod = TLocalMethod::Bobyqa;
  p.Options.LocalStep = 0.02;
  p.Options.LocalDelay = 10 * Variables;
  p.Options.LocalStop = 350 * Variables;
  // Restarts from the best trials away from the searched basins, 5 for
  // each e-fold of the trials: at the nine test classes' own stops, 3 a
  // fold solved fewer functions (up to 6 of 100) for as many evaluations,
  // 10 no more for up to 13 % more evaluations.
  p.Options.LocalRestarts = 5;
  if (N <= 3) {
    // A high first r keeps the search global, the low one refines its
    // records.
    p.r = 7;
    p.Options.AlternateQ = -1;
    p.Options.AlternateR = 3.5;
    p.Options.LocalEvery = 4;
    return p;
  }
  // From 4 variables the alternation's first phase (1,268 and 2,500
  // iterations at r 7) is too global: one r and a step beside the record
  // that grows rarer with the space.
  if (N == 4) {
    p.r = 4.9;
    p.Options.LocalEvery = 32;
  } else {
    p.r = 4.0;
    p.Options.LocalEvery = 64;
  }
  return p;
}

void TMethod::SetOptions(const TMethodOptions& o) {
  const char* Error = o.Check();
  if (Error != nullptr) PELVARO_THROW("TMethod::SetOptions", Error);
  Options = o;
  Reserve = o.Reserve;
}

int TMethod::AlternationPeriod() const {
  if (Options.AlternateQ >= 0) return Options.AlternateQ;
  // The published schedule grows with the dimension; its log2(N - 1)
  // vanishes at N = 2 and is taken as 1 below N = 3.
  const double N = FreeN;
  const double Log = FreeN >= 3 ? std::log2(N - 1) : 1.0;
  return static_cast<int>(std::lround(50 * Log * N * N));
}

void TMethod::SwitchReliability() {
  const int q = AlternationPeriod();
  // Iterations 1 .. q have the first phase, q + 1 .. 2q the second, ...
  // The new phase's queues are kept up to date (or made at the choice).
  Phase = ((IterationCount - 1) / q) % 2;
  r = PhaseR(Phase);
}

double TMethod::CalculateGlobalR(const TSearchInterval* p) {
  return GlobalR(p, IntervalConstant(p));
}

double TMethod::IntervalConstant(const TSearchInterval* p) const {
  const int v = IntervalIndex(p);
  if (v < 0) return 0;
  if (Options.LocalTuning == 0 || p->izl != p->izr) return pData->M[v];
  return TunedConstant(pData->GetNeighbour(p, false), p,
                       pData->GetNeighbour(p, true));
}

double TMethod::GlobalR(const TSearchInterval* p, double Mv) const {
  return GlobalRWith(p, Mv, r);
}

double TMethod::GlobalRWith(const TSearchInterval* p, double Mv,
                            double r) const {
  const int v = IntervalIndex(p);
  const double Delta = p->delta;
  if (v < 0) return 2 * Delta;
  const double Zv = pData->Z[v];
  if (p->izl == p->izr)
    return Delta +
           (p->zr - p->zl) * (p->zr - p->zl) / (Delta * Mv * Mv * r * r) -
           2 * (p->zr + p->zl - 2 * Zv) / (r * Mv);
  if (p->izl < p->izr) return 2 * Delta - 4 * (p->zr - Zv) / (r * Mv);
  return 2 * Delta - 4 * (p->zl - Zv) / (r * Mv);
}

double TMethod::CalculateLocalR(const TSearchInterval* p) {
  return LocalRWith(p, p->R);
}

double TMethod::LocalRWith(const TSearchInterval* p, double R) const {
  const int v = IntervalIndex(p);
  if (v < 0) return R;
  const double Mv = pData->M[v];
  const double Zv = pData->Z[v];
  if (p->izl == p->izr)
    return R / (std::sqrt((p->zr - Zv) * (p->zl - Zv)) / Mv + LocalTerm);
  if (p->izl > p->izr) return R / ((p->zl - Zv) / Mv + LocalTerm);
  return R / ((p->zr - Zv) / Mv + LocalTerm);
}

void TMethod::UpdateM(const TSearchInterval* p) {
  if (p->izl < 0 || p->izr < 0) return;
  if (p->izl != p->izr) return;
  const double mu = std::fabs(p->zr - p->zl) / p->delta;
  const int v = p->izl;
  if (pData->M[v] < mu || (pData->M[v] == 1.0 && mu > 0)) {
    pData->M[v] = mu;
    recalc = true;
  }
}

void TMethod::CalculateReferenceValues() {
  const int b = BestTrial.index;
  for (int v = 0; v < b; v++) pData->Z[v] = -pData->M[v] * Reserve;
  if (b >= 0)
    pData->Z[b] =
        BestTrial.FuncValue[b] == NoValue ? 0 : BestTrial.FuncValue[b];
}

void TMethod::RecalculateCharacteristics() {
  CalculateReferenceValues();
  pData->ClearQueue();
  if (IsPhased()) {
    // Every key of both phases changed: the current phase's queues now,
    // the other's when its phase comes.
    LocalHeap.clear();
    if (Options.LocalTuning != 0) ResetDeltaMax();
    PhaseFresh[0] = PhaseFresh[1] = false;
    RebuildPhase(Phase);
    recalc = false;
    return;
  }
  // The mixed choice's queue is made in the same pass: a walk costs a fetch
  // of every record.
  const bool Local = Options.LocalEvery > 0;
  LocalHeap.clear();
  if (Options.LocalTuning != 0) {
    RecalculateTuned(Local);
  } else {
    for (TSearchInterval* p = pData->GetFirst(); !pData->IsEnd();
         p = pData->GetNext()) {
      p->R = CalculateGlobalR(p);
      p->locR = CalculateLocalR(p);
      pData->PushToQueue(p);
      if (Local) LocalHeap.push_back({p->locR, p->xl, p});
    }
  }
  if (Local) std::make_heap(LocalHeap.begin(), LocalHeap.end(), LaterLocal);
  recalc = false;
}

double TMethod::CalculateNewPoint(const TSearchInterval* p) const {
  return NewPoint(p, IntervalConstant(p));
}

double TMethod::NewPoint(const TSearchInterval* p, double Mv) const {
  // Without a common evaluated index there is no slope to follow.
  if (p->izl != p->izr || p->izl < 0) return (p->xl + p->xr) * 0.5;
  const double s = p->zr - p->zl > 0 ? 1 : -1;
  // Integer power by repeated multiplication, not the general real power.
  const double Base = std::fabs(p->zr - p->zl) / Mv;
  double Power = Base;
  for (int k = 1; k < FreeN; k++) Power = Power * Base;
  return (p->xl + p->xr) * 0.5 - s * Power / 2 / r;
}

void TMethod::BuildPoint(TTrial* t) {
  double* y = t->y;
  pEvolvent->GetImage(t->x, y);
  const int FixedN = pTask->GetFixedN();
  if (FixedN > 0) {
    // The ranges overlap when 0 < FixedN < FreeN: move from the top down.
    for (int j = FreeN - 1; j >= 0; j--) y[FixedN + j] = y[j];
    const double* FixedY = pTask->GetFixedY();
    for (int j = 0; j < FixedN; j++) y[j] = FixedY[j];
  }
}

void TMethod::BuildCurrentPoint(int i) {
  TTrial* t = &pCurTrials[i];
  TBuiltPoint& Built = pBuiltPoints[i];
  Built.Valid = false;  // stays so if the image throws
  BuildPoint(t);
  Built.x = t->x;
  Built.FixedN = pTask->GetFixedN();
  Built.BoxVersion = pEvolvent->GetBoxVersion();
  for (int j = 0; j < Built.FixedN + FreeN; j++) Built.y[j] = t->y[j];
  Built.Valid = true;
}

bool TMethod::IsPointBuilt(int i) const {
  // BuildPoint writes y[0 .. FixedN + FreeN - 1] from the fixed coordinates
  // and the image of x alone, and the image depends only on x and the box.
  // So when x, the box, FixedN, the
  // fixed coordinates and that part of y are bit for bit what the last
  // build saw and wrote, building again would change nothing. Bits, not
  // values: -0.0 and NaN must not pass for 0.0 or for themselves.
  const TBuiltPoint& Built = pBuiltPoints[i];
  const TTrial& t = pCurTrials[i];
  const int FixedN = pTask->GetFixedN();
  if (!Built.Valid || FixedN != Built.FixedN ||
      Built.BoxVersion != pEvolvent->GetBoxVersion())
    return false;
  if (std::memcmp(&Built.x, &t.x, sizeof(double)) != 0) return false;
  if (std::memcmp(Built.y, t.y, sizeof(double) * (FixedN + FreeN)) != 0)
    return false;
  return FixedN == 0 ||
         std::memcmp(Built.y, pTask->GetFixedY(), sizeof(double) * FixedN) == 0;
}

void TMethod::SetBounds() {
  pEvolvent->SetBox(pTask->GetA() + pTask->GetFixedN(),
                    pTask->GetB() + pTask->GetFixedN());
}

void TMethod::FirstIteration() {
  IterationCount = 1;
  AchievedAccuracy = 1.0;
  BestTrial.index = NoIndex;
  BestEvaluated.index = NoIndex;
  PrecisionExhausted = false;
  r = BaseR;
  GlobalChoice = true;
  SearchedRecord = -1;
  RecordIteration = 0;
  BasinIteration = -1;
  BasinIndex = NoIndex;
  BasinValue = 0;
  BasinSearchedAt = -1;
  LocalEndedAt = -1;
  LocalEvaluations = 0;
  LocalTrials.clear();
  Searches.clear();
  CurveTrials.clear();
  Restarting = false;
  Joined = false;
  HasUnfinished = false;
  PolishedBasin = -1;
  Restarts = 0;
  NextRestartAt = 0;
  Stale.clear();
  LocalHeap.clear();
  Phase = 0;
  ForgetPhaseQueues();
  PhaseKeys.clear();
  Versions.clear();

  TSearchInterval NewInterval;
  NewInterval.xl = 0;
  NewInterval.xr = 1;
  NewInterval.delta = 1.0;
  NewInterval.zl = NoValue;
  NewInterval.zr = NoValue;
  NewInterval.izl = NoIndex;
  NewInterval.izr = NoIndex;
  NewInterval.Iteration = IterationCount;
  NewInterval.NumOfTrials = 0;
  NewInterval.R = 0;
  NewInterval.locR = 0;
  TSearchInterval* P = pData->InsertInterval(NewInterval);
  for (int i = 0; i < NumPoints; i++) pCurIntervals[i] = P;
  recalc = true;

  const double h = 1.0 / (NumPoints + 1);
  for (int i = 0; i < NumPoints; i++) {
    pCurTrials[i].x = (i + 1) * h;
    BuildCurrentPoint(i);
  }
}

void TMethod::InitIteration() {}

void TMethod::CalculateIterationPoints() {
  if (IterationCount == 1) return;
  GlobalChoice = true;
  LocalTrials.clear();
  if (Options.AlternateQ != 0) SwitchReliability();
  if (recalc) {
    RecalculateCharacteristics();
    Stale.clear();
  }
  if (IsPhased() && !PhaseFresh[Phase]) RebuildPhase(Phase);
  // The result polished the iteration before the local stop ends the
  // search (not in the iteration the stop test ends, like every search).
  if (IsPolishDue() && PlacePolish()) return;
  // One local search per record, from the records of the other choices:
  // its own end point is searched from no further. Not in an iteration the
  // stop test ends: its evaluations would be made and never stored.
  if (Options.LocalSearch > 0 && NumPoints == 1 && IsLastLevel() &&
      BestTrial.index >= 0 && BestTrial.x != SearchedRecord &&
      IterationCount - RecordIteration >= Options.LocalDelay && !WillStop() &&
      PlaceLocalSearchPoint())
    return;
  if (IsRestartDue() && !WillStop()) {
    TTrial Start;
    if (TakeUnfinished(&Start) || FindRestart(&Start)) {
      Restarts++;
      Restarting = true;
      const bool Placed = PlaceSearchFrom(Start);
      Restarting = false;
      if (Placed) return;
    }
  }
  const bool LocalTurn =
      Options.LocalEvery > 0 && IterationCount % Options.LocalEvery == 0;
  const bool Virtual = IsVirtualChoice() && !LocalTurn;
  if (Virtual) {
    ChooseVirtual();
  } else if (LocalTurn && IsPhased()) {
    ChooseByLocalRPhased();
  } else if (LocalTurn) {
    ChooseByLocalR();
  } else if (IsPhased()) {
    for (int i = 0; i < NumPoints; i++) pCurIntervals[i] = PopPhased();
  } else if (!Stale.empty()) {
    ChooseByRSkippingStale();
  } else {
    pData->GetBestIntervals(pCurIntervals.get(), NumPoints);
  }
  for (int i = 0; i < NumPoints; i++) {
    const TSearchInterval* p = Virtual ? &Pieces[i] : pCurIntervals[i];
    // A part of the virtual choice takes the constant of the stored
    // interval it lies in.
    const double Mv = IntervalConstant(
        Virtual && Options.LocalTuning != 0 ? pCurIntervals[i] : p);
    const double x = NewPoint(p, Mv);
    if (!(p->xl < x && x < p->xr)) {
      // An interval worn down to the resolution of a double cannot be cut
      // any further: the search has reached all the accuracy there is, and
      // ends with its best trial instead of losing it.
      if (IsExhausted(p, Mv)) {
        PrecisionExhausted = true;
        continue;
      }
      PELVARO_THROW("TMethod::CalculateIterationPoints",
                    "Point is outside the interval !");
    }
    pCurTrials[i].x = x;
    BuildCurrentPoint(i);
  }
}

bool TMethod::IsExhausted(const TSearchInterval* p, double Mv) const {
  // No double lies strictly inside: no rule could place a point.
  if (!(std::nextafter(p->xl, p->xr) < p->xr)) return true;
  // The midpoint rule, or a shift bounded by a quarter of the interval
  // (the estimate is at least the interval's own slope): the exact point
  // is inside, so only rounding put it on an end. An estimate below the
  // slope is a fault of the estimate, not of precision.
  if (p->izl != p->izr || p->izl < 0) return true;
  const double Slope = std::fabs(p->zr - p->zl) / p->delta;
  return Mv >= Slope;
}

bool TMethod::WillStop() const {
  return Epsilon > std::min(AchievedAccuracy, 0.1) ||
         IterationCount >= MaxNumOfTrials || IsLocallyConverged() ||
         PrecisionExhausted;
}

bool TMethod::CheckStopCondition() {
  if (AchievedAccuracy > 0.1) AchievedAccuracy = 0.1;
  return Epsilon > AchievedAccuracy || IterationCount >= MaxNumOfTrials ||
         IsLocallyConverged() || PrecisionExhausted;
}

void TMethod::CalculateFunctionals() {
  for (int i = 0; i < NumPoints; i++) EvaluateCurrentTrial(i);
}

const double* TMethod::GetCurrentPoint(int i) {
  // The point is built anew from x, unless it is already exactly what a
  // new build would write (it was built from this very x, as a rule).
  if (!IsPointBuilt(i)) BuildCurrentPoint(i);
  return pCurTrials[i].y;
}

void TMethod::EvaluateCurrentTrial(int i) {
  GetCurrentPoint(i);
  EvaluateTrial(*pTask, &pCurTrials[i]);
}

void TMethod::EvaluateTrial(const TTask& Task, TTrial* t) {
  const int NumOfFunc = Task.GetNumOfFunc();
  const TaskFunction* Funcs = Task.GetFuncs();
  for (int j = 0; j < NumOfFunc; j++) t->FuncValue[j] = NoValue;
  for (int j = 0;; j++) {
    t->FuncValue[j] = Funcs[j](t->y);
    // A value that is not a finite number (possible with outside
    // objectives) carries no information: the trial keeps no index, like
    // the ends of the curve, so it is never the best trial and never
    // enters the Hölder estimate or the reference values.
    if (!std::isfinite(t->FuncValue[j])) {
      t->index = NoIndex;
      break;
    }
    if (j == NumOfFunc - 1 || t->FuncValue[j] > 0) {
      t->index = j;
      break;
    }
  }
  t->NumOfTrials = 1;
}

void TMethod::NoteEvaluated(const TTrial& t) {
  if (t.index < 0) return;
  const int b = BestEvaluated.index;
  if (t.index > b ||
      (t.index == b && BestEvaluated.FuncValue[b] > t.FuncValue[b])) {
    const int NumOfFunc = pTask->GetNumOfFunc();
    const int N = pTask->GetN();
    BestEvaluated.index = t.index;
    BestEvaluated.x = t.x;
    for (int j = 0; j < NumOfFunc; j++)
      BestEvaluated.FuncValue[j] = t.FuncValue[j];
    for (int j = 0; j < N; j++) BestEvaluated.y[j] = t.y[j];
  }
}

void TMethod::EstimateOptimum() {
  const int NumOfFunc = pTask->GetNumOfFunc();
  const int N = pTask->GetN();
  for (int i = 0; i < NumPoints; i++) {
    const TTrial& t = pCurTrials[i];
    NoteEvaluated(t);
    if (t.index < 0) continue;
    const int b = BestTrial.index;
    if (t.index > b ||
        (t.index == b && BestTrial.FuncValue[b] > t.FuncValue[b])) {
      BestTrial.index = t.index;
      BestTrial.x = t.x;
      for (int j = 0; j < NumOfFunc; j++)
        BestTrial.FuncValue[j] = t.FuncValue[j];
      for (int j = 0; j < N; j++) BestTrial.y[j] = t.y[j];
      RecordIteration = IterationCount;
      // A search's end point is searched from no further.
      if (t.x == LocalEndedAt) SearchedRecord = t.x;
      if (Options.LocalStop > 0) NoteRecordBasin();
      recalc = true;
    }
  }
}

void TMethod::RenewSearchData() {
  // Points of the virtual choice may share an interval: each cuts the part
  // that holds it by then, and the parts are queued once, at the end.
  const bool Virtual = IsVirtualChoice() && IterationCount > 1;
  // With local tuning the cut intervals are queued after all cuts, beside
  // their neighbours, like the virtual choice's.
  const bool Tuned = Options.LocalTuning != 0;
  Touched.clear();
  for (int i = 0; i < NumPoints; i++) {
    const TTrial& t = pCurTrials[i];
    TSearchInterval* I = pCurIntervals[i];
    if (Virtual) {
      for (std::size_t j = 0; !(I->xl < t.x && t.x < I->xr); j++)
        I = Touched.at(j);
      if (std::find(Touched.begin(), Touched.end(), I) == Touched.end())
        Touched.push_back(I);
    }
    const int Index = t.index >= 0 ? t.index : NoIndex;
    const double Value = TrialValue(t);
    if (Tuned) LeaveDeltaMax(I);
    if (Options.LocalRestarts > 0 && Index >= 0 && IsLastLevel())
      CurveTrials.push_back({Index, Value, t.x});

    TSearchInterval NewInterval;
    NewInterval.Iteration = IterationCount;
    NewInterval.NumOfTrials = t.NumOfTrials;
    NewInterval.xl = t.x;
    NewInterval.izl = Index;
    NewInterval.zl = Value;
    NewInterval.xr = I->xr;
    NewInterval.izr = I->izr;
    NewInterval.zr = I->zr;
    NewInterval.delta = std::pow(NewInterval.xr - NewInterval.xl, InvFreeN);
    // Linked as I's right neighbour while I still spans the new point.
    TSearchInterval* P = pData->InsertIntervalAfter(I, NewInterval);

    I->xr = t.x;
    I->izr = Index;
    I->zr = Value;
    // Only the global choice measures the accuracy: the local choices cut
    // near the record on purpose, and would end the search there.
    if (GlobalChoice && AchievedAccuracy > I->delta)
      AchievedAccuracy = I->delta;
    I->delta = std::pow(I->xr - I->xl, InvFreeN);

    if (IterationCount == 1) {
      if (i < NumPoints - 1) pCurIntervals[i + 1] = P;
      recalc = true;
    }
    UpdateM(P);
    UpdateM(I);
    if (Tuned) {
      EnterDeltaMax(I);
      EnterDeltaMax(P);
    }
    if (Virtual) {
      Touched.push_back(P);
    } else if (Tuned) {
      if (std::find(Touched.begin(), Touched.end(), I) == Touched.end())
        Touched.push_back(I);
      Touched.push_back(P);
    } else if (!recalc && IsPhased()) {
      RenewPhased(P);
      RenewPhased(I);
    } else if (!recalc) {
      P->R = CalculateGlobalR(P);
      pData->PushToQueue(P);
      I->R = CalculateGlobalR(I);
      pData->PushToQueue(I);
      // The mixed choice reads locR between recalculations.
      if (Options.LocalEvery > 0) {
        P->locR = CalculateLocalR(P);
        I->locR = CalculateLocalR(I);
        PushLocal(P);
        PushLocal(I);
      }
    }
  }
  if (recalc) return;
  if (Tuned) {
    RenewTuned();
    return;
  }
  if (Virtual) QueueTouched();
}

void TMethod::FinalizeIteration() { IterationCount++; }

void TMethod::RunCallback(void* arg) {
  if (pCallback != nullptr) pCallback(arg);
}

void TMethod::FinalizeSearch() {}

long long TMethod::GetNumberOfTrials() const {
  if (pTask->GetN() == pTask->GetFixedN() + pTask->GetFreeN())
    return pData->GetCount() - 1 + LocalEvaluations;
  long long Sum = 0;
  for (const TSearchInterval* p = pData->GetFirst(); !pData->IsEnd();
       p = pData->GetNext())
    Sum += p->NumOfTrials;
  return Sum;
}
