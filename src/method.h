// TMethod: the one-dimensional index method of one task level.
//
// Runs the characteristic-based global search over [0, 1] in the Hölder
// metric of the level's Peano evolvent: trials are the ends of the intervals
// stored in the search data, the Hölder constant M is estimated from
// neighbouring trials, every interval gets a characteristic R and the next
// trial points go into the intervals of largest R, NumPoints per iteration.
// It owns its evolvent and its trial arrays; it borrows the task (the problem
// of the level, with the coordinates fixed from above) and the search data
// (intervals, queue, M and Z), both owned by the process.
//
// Every floating-point step is written in one fixed order: the same
// parameters give the same trials to the last bit, and a process tree gives
// each level the trajectory a single process would compute.
#ifndef PELVARO_SRC_METHOD_H_
#define PELVARO_SRC_METHOD_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "data.h"
#include "evolvent.h"
#include "method_options.h"
#include "task.h"

// Called after every evaluated iteration with the argument given to
// RunCallback (the process passes itself).
typedef void (*IterationCallback)(void* arg);

// The floor xi of the local tuning's constants: an interval between equal
// values among flat neighbours still gets a positive constant.
constexpr double LocalTuningFloor = 1e-6;

// The reliability, density and variants of "-Method adaptive" for a problem
// of Dimension variables: the one rule measured best over the nine test
// classes (docs/method.md, "Method variants"). In every dimension the
// local phase (BOBYQA, its delay and stop by the run's own N); beside it up
// to 3 variables the alternation with the mixed choice, from 4 on one r
// near the classes' own with a rare local step. A Dimension above 5 takes
// the setting of 5 beside the local phase; WidestLevel, the most
// coordinates one level of the run searches, holds m to what that level's
// curve resolves exactly (m 12 up to 5 coordinates a level, 52 / N above).
// A Dimension below 1 is taken as 1.
struct TMethodPreset {
  double r;
  int m;
  TMethodOptions Options;
};
TMethodPreset adaptivePreset(int Dimension, int WidestLevel);

class TMethod {
 public:
  // MaxNumOfTrials: iteration budget (>= 1); Epsilon: accuracy (> 0); r:
  // reliability (> 2); Reserve: reserve of the constraints' reference values
  // (0 .. 0.01); m: evolvent density (checked by the evolvent, 2 .. 15); L:
  // number of evolvents (>= 1; one plain evolvent is built); NumPoints:
  // trials per iteration (>= 1); pTask, pData: borrowed, must outlive the
  // method. Throws TException from "TMethod::TMethod", first failure wins:
  // "MaxNumOfTrials is out of range", "Epsilon is out of range", "r is out
  // of range", "L is out of range", "Epsilon is out of range" (Reserve),
  // "NumPoints is out of range"; then the evolvent's own "N is out of range"
  // or "m is out of range" from "TEvolvent::TEvolvent".
  TMethod(int MaxNumOfTrials, double Epsilon, double r, double Reserve, int m,
          int L, int NumPoints, TTask* pTask, TSearchData* pData);
  virtual ~TMethod();
  TMethod(const TMethod&) = delete;
  TMethod& operator=(const TMethod&) = delete;

  // Sets the variants of the next searches. Throws TException from
  // "TMethod::SetOptions" with the message of Options.Check(); the options
  // then stay as they were.
  void SetOptions(const TMethodOptions& Options);
  const TMethodOptions& GetOptions() const { return Options; }
  // The reliability of the current phase (r unless AlternateQ is set).
  double GetR() const { return r; }
  // The iteration's phase length of the alternating reliability.
  int AlternationPeriod() const;
  // False when the current iteration's points were not chosen by R: by the
  // local characteristic, or the end point of a local search.
  bool IsGlobalChoice() const { return GlobalChoice; }
  // The local searches restarted away from the record so far
  // (LocalRestarts); the iteration's local trials are a restart's when
  // the count grew in it.
  int GetNumOfRestarts() const { return Restarts; }
  // The evaluations of the local search of the current iteration, in the
  // order made, before its trials; none but after a local search. Each has
  // its point y and values as evaluated, x NaN (its point is off the
  // curve) and NumOfTrials 1. Valid until the next CalculateIterationPoints
  // or FirstIteration.
  const TTrial* GetLocalTrials() const { return LocalTrials.data(); }
  int GetNumLocalTrials() const { return static_cast<int>(LocalTrials.size()); }
  // The start of the last local search: an evaluated point (a trial of the
  // curve or of an earlier search), which the search does not evaluate
  // again. Meaningful once a search has run.
  const TTrial& GetSearchStart() const { return SearchStart; }

  // Hook for derived methods, run once by the constructor; does nothing.
  virtual void Init();
  // Characteristic R of a stored interval, with IntervalConstant(p) as
  // its Hölder constant; changes nothing. An interval neither of whose ends
  // holds an evaluation (only possible when a child search evaluated
  // nothing) gets 2 * delta, the value of an unexplored stretch.
  virtual double CalculateGlobalR(const TSearchInterval* p);
  // The Hölder constant that p's characteristic and new point use: M of
  // its index, or with local tuning, for an interval whose ends share an
  // index, max(lambda, gamma, xi) from p and its neighbours in the search
  // data (p must then be a stored interval, and the estimates those of the
  // last recalculation or later); 0 for an interval without an evaluated
  // end, whose rules read none.
  double IntervalConstant(const TSearchInterval* p) const;
  // Local characteristic from the interval's stored R; R itself for an
  // interval without evaluated ends.
  virtual double CalculateLocalR(const TSearchInterval* p);
  // Raises the Hölder estimate M from an interval whose ends carry the same
  // function index; a starting (or exactly 1.0) estimate gives way to the
  // next positive slope even when smaller. Sets recalc when M changes.
  virtual void UpdateM(const TSearchInterval* p);
  // Evaluates the current trials with the task's functions (last level).
  // A value that is not finite leaves the trial without an index (-2): it
  // is counted as a trial but never becomes the best and never enters M.
  virtual void CalculateFunctionals();
  // The same for the current trial i alone (0 .. NumPoints - 1); its point
  // is built first when it is not already the build of its x.
  void EvaluateCurrentTrial(int i);
  // The point of current trial i, built first like EvaluateCurrentTrial
  // builds it: what that evaluation would hand the functions.
  const double* GetCurrentPoint(int i);
  // The task's functions at t->y, in the order and with the index rule of
  // CalculateFunctionals; sets t's FuncValue, index and NumOfTrials (1).
  // Throws what the functions throw.
  static void EvaluateTrial(const TTask& Task, TTrial* t);

  // Gives the evolvent the box of this level's own coordinates.
  void SetBounds();
  // Starts a search: the interval [0, 1] and the first NumPoints points at
  // (i + 1) / (NumPoints + 1); nothing is evaluated. The search data must be
  // empty and the task's fixed coordinates set.
  void FirstIteration();
  // Does nothing; kept as the hook of the iteration's shape.
  void InitIteration();
  // Chooses the NumPoints intervals of largest R (after a full
  // recalculation when needed) and places a point in each; with
  // TPointChoice::Virtual on the last level, chooses point by point, and
  // several points may then lie in one interval. Throws
  // TException "Point is outside the interval !" from
  // "TMethod::CalculateIterationPoints" when the new point does not lie
  // strictly inside its interval because the estimate M is below the
  // interval's own slope. An interval too short to hold a new point in
  // double precision instead ends the search as if its accuracy were
  // reached (the next stop test holds).
  void CalculateIterationPoints();
  // True when the search must end: accuracy reached, budget spent, or an
  // interval worn down to double precision. Lowers AchievedAccuracy to 0.1
  // first.
  bool CheckStopCondition();
  // The test of CheckStopCondition, without lowering AchievedAccuracy.
  bool WillStop() const;
  // Updates the best trial from the current trials; a trial without an
  // evaluation (index -2) never becomes the best.
  void EstimateOptimum();
  // Cuts the chosen intervals at the current trials, stores the new
  // intervals, updates M and the accuracy reached and queues the new
  // characteristics. A trial without an evaluation enters as an unvalued
  // end (index -2, value 1.7e308).
  void RenewSearchData();
  // Ends an evaluated iteration: IterationCount + 1.
  void FinalizeIteration();
  // Calls the callback, when one is set, with arg.
  void RunCallback(void* arg);
  // Does nothing; kept as the hook of the search's shape.
  void FinalizeSearch();

  // Steps of CalculateIterationPoints, open for inspection and tests.
  // Reference values Z from the best trial.
  void CalculateReferenceValues();
  // Z, then R and locR of every stored interval and a new queue (and a new
  // queue of locR for the mixed choice); clears recalc.
  void RecalculateCharacteristics();
  // The new trial point inside a chosen interval (not yet range-tested),
  // with IntervalConstant(p) as its constant.
  double CalculateNewPoint(const TSearchInterval* p) const;

  // The characteristic the choice by R reads now for the stored interval p:
  // its R, or with the alternation its key of the current phase (R then
  // holds the key of the phase it was last computed in).
  double GetCharacteristic(const TSearchInterval* p) const;
  // With the alternation: the queue of R of phase k (0: the first r, 1:
  // AlternateR) and its queue of locR; for inspection in tests.
  const TOrderedQueue& GetPhaseQueue(int k) const { return PhaseQueue[k]; }
  const TOrderedQueue& GetPhaseLocalQueue(int k) const { return PhaseLocal[k]; }
  // Drops both phases' queues, so that the next choice makes the current
  // one anew from the intervals; changes no choice. For tests, which compare
  // the queues kept up to date with ones made anew.
  void ForgetPhaseQueues();

  // Appends one block of the method's state to the text file FileName.
  // A file that cannot be opened is skipped: the snapshot is diagnostic and
  // the search goes on.
  void PrintStateToFile(const char* FileName) const;
  // The same block, the same bytes, appended through Fd, a descriptor open
  // for appending that the caller keeps (non-blocking ones turn blocking
  // when a write would block); a failed write goes unnoticed.
  void PrintStateToDescriptor(int Fd) const;

  int GetIterationCount() const { return IterationCount; }
  int GetNumPoints() const { return NumPoints; }
  // The trials of the current iteration; the process writes the children's
  // answers into them.
  TTrial* GetCurTrials() { return pCurTrials.get(); }
  const TTrial* GetCurTrials() const { return pCurTrials.get(); }
  // The intervals chosen for the current trials.
  TSearchInterval* const* GetCurIntervals() const {
    return pCurIntervals.get();
  }
  // Copy of the best point evaluated, a local search's included, with its
  // coordinates and values as evaluated (x NaN for a local search's);
  // index -2 while there is none. Ties keep the first evaluated.
  TTrial GetOptimEstimation() const { return BestEvaluated; }
  // Objective evaluations of the current search: intervals minus one on the
  // last level, the sum of the intervals' trial counts above it.
  long long GetNumberOfTrials() const;
  // The search data's Hölder estimates, one per function.
  const double* GetM() const { return pData->M; }
  double GetAchievedAccuracy() const { return AchievedAccuracy; }
  bool GetRecalc() const { return recalc; }
  // True once an interval of this search could not be cut in double
  // precision.
  bool GetPrecisionExhausted() const { return PrecisionExhausted; }
  // True when LocalStop holds: LocalStop iterations since the first local
  // search from the record's basin, and no record outside that basin.
  bool IsLocallyConverged() const;
  // The same test for the iteration Iteration.
  bool IsLocallyConvergedAt(int Iteration) const;
  double GetEpsilon() const { return Epsilon; }
  int GetMaxNumOfTrials() const { return MaxNumOfTrials; }
  void SetCallback(IterationCallback fn) { pCallback = fn; }

 protected:
  // Writes the point of trial t from t.x: the fixed coordinates, then the
  // evolvent image; entries from FixedN + FreeN on are left as they are.
  void BuildPoint(TTrial* t);

  int MaxNumOfTrials;
  int IterationCount;
  double Epsilon;
  double AchievedAccuracy;
  double r;
  int m;
  double Reserve;
  int L;
  int NumPoints;
  bool recalc;
  TTask* pTask;
  TSearchData* pData;
  std::unique_ptr<TEvolvent> pEvolvent;
  IterationCallback pCallback;
  std::unique_ptr<TTrial[]> pCurTrials;
  // The record of the search on the curve: the best of its trials, which
  // the reference values and the local search start from.
  TTrial BestTrial;
  // The best of every evaluation, the local search's included: the result.
  TTrial BestEvaluated;
  std::unique_ptr<TSearchInterval*[]> pCurIntervals;
  int Alpha;
  // An interval of the current search was too short to cut; reset by
  // FirstIteration.
  bool PrecisionExhausted;

 private:
  // The variants' steps of CalculateIterationPoints.
  // The current phase and its reliability; the choice then reads its queues.
  void SwitchReliability();
  // pCurIntervals = the NumPoints intervals of largest locR, the first in
  // the order of xl on ties.
  void ChooseByLocalR();
  // The order of the intervals by locR, larger first and, on ties, smaller
  // xl first: a heap with lazy deletion (an entry whose key is no longer
  // its interval's locR is passed over), made anew by every recalculation.
  struct TLocalEntry {
    double Key;
    double xl;
    TSearchInterval* p;
  };
  std::vector<TLocalEntry> LocalHeap;
  // The heap's "less": the entry handed out later.
  static bool LaterLocal(const TLocalEntry& a, const TLocalEntry& b) {
    return a.Key < b.Key || (a.Key == b.Key && a.xl > b.xl);
  }
  void PushLocal(TSearchInterval* p);
  // The alternation's choices: for each phase of r a queue of R and one of
  // locR (the mixed choice), each in the total order of TOrderedQueue: the
  // larger key, then for R the larger xl (what a queue made anew from the
  // walk in xl order hands out first among equal keys of its own), for
  // locR the smaller xl (the mixed choice's rule). Every new characteristic
  // enters the queues of both phases, so a switch of r costs no pass over
  // the intervals; a phase's queues are made anew by a pass only when all
  // its keys changed (new reference values, estimate M or, with local
  // tuning, longest interval): the current phase's at once, the other's at
  // the next switch to it. PhaseKeys holds, by interval number, both
  // phases' R, Versions the version that marks an interval's latest
  // entries.
  bool IsPhased() const { return Options.AlternateQ != 0; }
  double PhaseR(int k) const { return k == 0 ? BaseR : Options.AlternateR; }
  struct TPhaseKeys {
    double R[2];
  };
  int Phase = 0;
  bool PhaseFresh[2] = {false, false};
  TOrderedQueue PhaseQueue[2], PhaseLocal[2];
  std::vector<TPhaseKeys> PhaseKeys;
  std::vector<std::uint32_t> Versions;
  // Phase k's queues from every stored interval, with the current M, Z and
  // constants; p->R and p->locR take phase k's values.
  void RebuildPhase(int k);
  // p's characteristics anew in every phase whose queues are kept, each
  // queued under a new version; p->R and p->locR take the current phase's.
  void RenewPhased(TSearchInterval* p);
  // The interval of largest R of the current phase (the largest xl among
  // equal ones), taken out of its queue; its R set to that key.
  TSearchInterval* PopPhased();
  // An interval taken by PopPhased and not cut, back under its key.
  void PushBackPhased(TSearchInterval* p);
  // ChooseByLocalR from the current phase's queue of locR.
  void ChooseByLocalRPhased();
  // PhaseKeys and Versions grown to cover every interval number.
  void CoverNumbers();
  // The rules of GlobalR and CalculateLocalR with the reliability and the
  // global characteristic given.
  double GlobalRWith(const TSearchInterval* p, double Mv, double rr) const;
  double LocalRWith(const TSearchInterval* p, double R) const;

  // GetBestIntervals that passes over the queue's stale entries.
  void ChooseByRSkippingStale();
  // The next interval of largest R for current point i, as
  // ChooseByRSkippingStale would take it.
  TSearchInterval* NextByRSkippingStale(int i);
  // True when this iteration's points are chosen by TPointChoice::Virtual.
  bool IsVirtualChoice() const {
    return Options.PointChoice == TPointChoice::Virtual && NumPoints > 1 &&
           IsLastLevel();
  }
  // The virtual choice: pCurIntervals[i] the stored interval that holds
  // point i, Pieces[i] the part of it the point was placed in (the whole
  // interval, or a part left by an earlier point of the iteration).
  void ChooseVirtual();
  std::vector<TSearchInterval> Pieces;
  // The parts that compete for the next points, and the stored interval
  // each lies in.
  std::vector<TSearchInterval> Parts;
  std::vector<TSearchInterval*> PartOwners;
  // The intervals cut by the current iteration, each once, queued with
  // their final R when the iteration is stored (an interval cut twice would
  // otherwise leave an entry with an R it no longer has).
  std::vector<TSearchInterval*> Touched;
  // R (and locR for the mixed choice) of every interval of Touched, each
  // queued anew.
  void QueueTouched();
  // An interval chosen other than from the queue keeps its entry there,
  // under its R of that moment, until the queue hands it out: the keys of
  // such entries, by interval, until the next recalculation empties the
  // queue.
  std::unordered_map<const TSearchInterval*, std::vector<double>> Stale;
  // Runs the local search from a new record and, when it improved on it,
  // places the only current trial at its end point's preimage. True when
  // it did. Finds the interval that holds the preimage by a descent of the
  // search data, not a walk.
  bool PlaceLocalSearchPoint();
  // Runs the local search from Start (a polish when Polish) and places the
  // only current trial at its end point's preimage when it improved on
  // Start; notes the start and the end for the restarts. True when it
  // placed the trial.
  bool PlaceSearchFrom(const TTrial& Start, bool Polish = false);
  // Hooke-Jeeves from Start in the level's own coordinates; the end point
  // into Own (FreeN values). True when it improved on Start.
  bool HookeJeeves(const TTrial& Start, double* Own);
  // BOBYQA from Start, the same way; it ends at the first value that is
  // not defined, and an exception of the objective goes on from here
  // (never through NLopt's C frames). A polish starts small and ends at
  // the precision of the numbers rather than at the curve's cells.
  bool BobyqaSearch(const TTrial& Start, double* Own, bool Polish);
  // With LocalStop and BOBYQA: in the iteration before the stop, once for
  // each basin, the best point evaluated is polished by BOBYQA past the
  // curve's cells, so the result the stop reports is the minimum to about
  // the square root of the machine epsilon of each side. PolishedBasin: the
  // basin (its BasinIteration) polished last.
  bool IsPolishDue() const;
  bool PlacePolish();
  int PolishedBasin = -1;
  // One run of BOBYQA from Bobyqa.Best with the first step Step and the
  // tolerance Tolerance of each coordinate, at most Budget evaluations;
  // NLopt's result.
  int RunBobyqa(const double* Step, const double* Tolerance, int Budget);
  // Whether the local search is BOBYQA: LocalMethod names it and the level
  // has one function (with constraints it is Hooke-Jeeves).
  bool UsesBobyqa() const;
  // The search LocalMethod names (Hooke-Jeeves with constraints; only
  // BOBYQA polishes).
  bool LocalSearchFrom(const TTrial& Start, double* Own, bool Polish);
  // LocalRestarts: when one is due, the start of the next restart (the
  // rule of TMethodOptions::LocalRestarts) into Start; false when no
  // trial qualifies. Reads CurveTrials, at most LocalRestarts times for
  // each e-fold of the trials.
  bool FindRestart(TTrial* Start);
  // Whether the local phase may restart in this iteration.
  bool IsRestartDue() const;
  // The level's own point Own (FreeN values) into u, every side of the
  // box scaled to 1 (a side of width 0 to 0).
  void ScaleOwn(const double* Own, double* u) const;
  // The local searches so far (with LocalRestarts): their starts and ends
  // scaled by ScaleOwn, and the end's index and value.
  struct TSearch {
    double Start[MaxDimension];
    double End[MaxDimension];
    int Index;
    double Value;
    // The search ended by its own test, not by its budget or a join: a
    // restart joins only such an end, one that is its basin's minimum.
    bool Converged;
  };
  std::vector<TSearch> Searches;
  // Whether the last local search converged, and whether it ended by its
  // budget of LocalSearch evaluations instead (neither after a join or an
  // undefined value).
  bool Converged = false;
  bool BudgetSpent = false;
  // With LocalRestarts: the best trial of the last search when that search
  // ran out of evaluations before it converged, improved on its start and
  // ended at the best point evaluated. The next restart goes on from there.
  bool HasUnfinished = false;
  TTrial Unfinished;
  // Sets them after a search that did (Improved) or did not improve on
  // its start.
  void NoteUnfinished(bool Improved);
  // That trial into Start and true, once; false without one.
  bool TakeUnfinished(TTrial* Start);
  // A restart is running, and has come within LocalStep of a side of an
  // earlier search's end without improving on it: it ends there, in a
  // basin searched already.
  bool Restarting = false;
  bool Joined = false;
  int Restarts = 0;
  void NoteJoined(const double* Own, const TTrial& t);
  // The first iteration a restart may come in, and its setting after a
  // search or a look that found no start.
  long long NextRestartAt = 0;
  void PutOffRestart();
  // The valued trials of the curve in the order they came (with
  // LocalRestarts): a look at them needs no walk of the search data.
  struct TCurveTrial {
    int Index;
    double Value;
    double x;
  };
  std::vector<TCurveTrial> CurveTrials;
  // FindRestart's scratch: the scaled points of the trials ranked before
  // the current one.
  std::vector<double> RankedY;
  // BOBYQA's objective: Data is the method; evaluates x as a local trial.
  static double BobyqaObjective(unsigned n, const double* x, double* Gradient,
                                void* Data);
  // The best point BOBYQA has evaluated: its own answer may be a point of
  // its model's that it never kept.
  struct TBobyqaState {
    double Best[MaxDimension];
    double BestValue;
    // No call of the objective yet: Best and BestValue are still the
    // search's start, an evaluated point, which is not evaluated again.
    bool AtStart;
    // The running optimizer (an nlopt_opt), to stop it from the objective.
    void* Opt;
    std::exception_ptr Failure;
  } Bobyqa = {};
  // Evaluates the last level's functions at the level's point Own into t.
  void EvaluateOwn(const double* Own, TTrial* t);
  bool IsLastLevel() const {
    return pTask->GetN() == pTask->GetFixedN() + pTask->GetFreeN();
  }

  TMethodOptions Options;
  // The r given to the constructor: the first phase's.
  double BaseR = 0;
  bool GlobalChoice = true;
  // The x of a record that needs no local search: the last record a
  // search started from, or a search's end point that became the record;
  // so each record is searched from once; -1 for none.
  double SearchedRecord = -1;
  // The iteration that found the record (for LocalDelay).
  int RecordIteration = 0;
  // For LocalStop: the record that opened the current basin (a record
  // farther than the local search's first step from the one before, in
  // some coordinate), the iteration it came, and the iteration of the
  // first local search since; records nearer than that step refine the
  // basin and keep the count going.
  double BasinY[MaxDimension] = {};
  int BasinIteration = -1;
  int BasinSearchedAt = -1;
  // Opens a new basin when the new record lies outside the current one
  // and the best value evaluated has gained on the one at the basin's
  // opening (BasinIndex, BasinValue): a higher index, or a value lower by
  // more than SignificantGain of its magnitude.
  void NoteRecordBasin();
  int BasinIndex = NoIndex;
  double BasinValue = 0;
  // A millionth: a hundredth of the 0.01 % a precise answer is held to, so
  // that a tie is never taken for a better basin and a gain that matters
  // always is.
  static constexpr double SignificantGain = 1e-6;
  // The preimage of the last local search's end point, the trial of its
  // iteration; -1 for none.
  double LocalEndedAt = -1;
  // Evaluations of the local searches of this search, and those of the
  // current iteration.
  long long LocalEvaluations = 0;
  std::vector<TTrial> LocalTrials;
  TTrial SearchStart;
  // BestEvaluated = t when t is better (the rule of the best trial).
  void NoteEvaluated(const TTrial& t);

  // Whether a new point that missed the inside of p, placed with the
  // constant Mv, missed it only for lack of double precision.
  bool IsExhausted(const TSearchInterval* p, double Mv) const;
  // The rules of CalculateGlobalR and CalculateNewPoint with the constant
  // Mv given.
  double GlobalR(const TSearchInterval* p, double Mv) const;
  double NewPoint(const TSearchInterval* p, double Mv) const;
  // The local tuning's steps.
  // max(lambda, gamma, xi) of p between its neighbours Left and Right
  // (null past the ends of [0, 1]); p's ends share an evaluated index.
  double TunedConstant(const TSearchInterval* Left, const TSearchInterval* p,
                       const TSearchInterval* Right) const;
  // The full recalculation's pass with the tuned constants: the longest
  // interval of each index first, then every R in a walk that keeps each
  // interval's neighbours at hand.
  void RecalculateTuned(bool Local);
  // The longest interval of each index and their number, from a walk.
  void ResetDeltaMax();
  // The longest interval of each index and how many are that long, kept
  // between recalculations: p about to be cut (Leave), or new (Enter).
  // When the longest length changes, every gamma does: recalc is set.
  void LeaveDeltaMax(const TSearchInterval* p);
  void EnterDeltaMax(const TSearchInterval* p);
  double DeltaMax[MaxNumOfFunc] = {};
  int AtDeltaMax[MaxNumOfFunc] = {};
  // After an iteration's cuts (Touched: the cut intervals and their new
  // right parts), the new R of these and of their neighbours, whose lambda
  // took the new slopes; a neighbour keeps its old entry in the queue as a
  // stale one.
  void RenewTuned();
  std::vector<TSearchInterval*> Neighbours;
  // The level's free coordinates (the evolvent's dimension) and 1 / FreeN,
  // fixed for the life of the task.
  int FreeN;
  double InvFreeN;
  // 1.5^-Alpha of the local characteristic.
  double LocalTerm;

  // The point that BuildPoint last wrote into current trial i, so that
  // CalculateFunctionals, which must build the point anew from x, can see
  // that doing so would write exactly what is there and skip the image.
  struct TBuiltPoint {
    bool Valid;
    double x;
    int FixedN;
    unsigned long BoxVersion;
    // y[0 .. FixedN + FreeN - 1] as written.
    double y[MaxDimension];
  };
  std::unique_ptr<TBuiltPoint[]> pBuiltPoints;
  // The current trial i's point as BuildPoint would write it now, if it is
  // already in place; otherwise false.
  bool IsPointBuilt(int i) const;
  // BuildPoint for current trial i, remembering what it wrote.
  void BuildCurrentPoint(int i);
  // The state block: its lines into Block (the text builder of method.cpp),
  // and the number of lines, to reserve room for.
  template <class TBlock>
  void FormatState(TBlock& Block) const;
  std::size_t StateLines() const;
};

#endif  // PELVARO_SRC_METHOD_H_
