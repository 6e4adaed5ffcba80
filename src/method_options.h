// TMethodOptions and TMethodSettings: the index method's variants and the
// settings of a run as plain values, and the variants' check. A leaf: the
// run configuration holds them without the method.
#ifndef PELVARO_SRC_METHOD_OPTIONS_H_
#define PELVARO_SRC_METHOD_OPTIONS_H_

#include <string>

// How the last level chooses the points of an iteration that places several
// (one for the level's process and one for each of its workers).
enum class TPointChoice {
  // The intervals of the largest characteristics, one point in each.
  Best,
  // One point at a time: the interval just chosen is split at its new point
  // as if that point were tried already, at a value estimated from the
  // interval's ends, and its two parts compete with the other intervals for
  // the next points. A second point goes into the same stretch only when the
  // estimate still leaves it the best place.
  Virtual
};

// How the local search of the last level moves from a record.
enum class TLocalMethod {
  // Hooke and Jeeves' pattern search: steps along the coordinates, halved
  // down to half a cell of the evolvent.
  HookeJeeves,
  // Powell's BOBYQA (NLopt's LN_BOBYQA): a quadratic model of the objective
  // in a trust region inside the box, from 2N + 1 points, down to half a
  // cell. Needs one function: on a level with constraints the search stays
  // Hooke-Jeeves.
  Bobyqa
};

// The method's opt-in variants. The default value is the plain method: with
// it every trial is what a method without options computes, to the bit.
struct TMethodOptions {
  // Alternating reliability: AlternateQ iterations with the method's r, then
  // AlternateQ with AlternateR, and so on; 0: off; -1: q from the level's
  // dimension N, 50 * max(1, log2(N - 1)) * N^2.
  int AlternateQ = 0;
  // The reliability of every second phase, > 2.
  double AlternateR = 3;
  // Mixed choice: every LocalEvery-th iteration takes the intervals of
  // largest local characteristic instead of largest R; 0: off.
  int LocalEvery = 0;
  // Local search (LocalMethod) from every new record on the last level, at
  // most LocalSearch evaluations each; 0: off.
  int LocalSearch = 0;
  // Its first step, a fraction of each side of the level's box, (0, 0.5];
  // for BOBYQA the first radius of its trust region.
  double LocalStep = 0.05;
  // The local search waits until the record has stood for LocalDelay
  // iterations: while the global choice keeps improving on it, a search
  // from each record would spend its budget on records soon passed; 0:
  // from each record at once.
  int LocalDelay = 0;
  // The search ends LocalStop iterations after the first local search from
  // the record's basin when no record came in them outside that basin (a
  // record farther than LocalStep of a side, in some coordinate, from the
  // one that opened it): the local phase has had its turn and the global
  // phase found no better basin; 0: off (the accuracy and the budgets end
  // the search).
  int LocalStop = 0;
  // Restarts of the local search away from the record: once the record's
  // basin has been searched, from the best trial (among the best tenth of
  // the curve's trials, at least 1,024) that is the best within a critical
  // distance of it (the distance in which some ln k of the k trials lie,
  // the box scaled to the unit cube) and lies no nearer than that to a
  // start or an end of an earlier local search. At most LocalRestarts of
  // them for each e-fold growth of the trials, none sooner than
  // LocalDelay iterations after the last local search, and none while the
  // local searches have made more evaluations than the curve's trials. A
  // restart ends where it comes within LocalStep of a side of a converged
  // search's end without beating it; 0: off.
  int LocalRestarts = 0;
  // Local tuning of the Hölder constant: 1 gives every interval whose ends
  // share an index a constant of its own in place of that index's M in its
  // characteristic and its new point, the largest of the slopes of the
  // interval and its neighbours of that index (lambda), M times its length
  // over the longest such interval's (gamma), and a floor xi (see
  // LocalTuningFloor); 0: off.
  int LocalTuning = 0;
  // Reserve of the constraints' reference values, [0, 0.01]: a constraint
  // the best trial meets is referred to -M * Reserve rather than 0, which
  // keeps the search a little inside the feasible region. Replaces the
  // constructor's value; changes nothing with one function.
  double Reserve = 0.01;
  // The choice of the points of an iteration on the last level when it
  // places more than one; with one point per iteration (and on the levels
  // above the last) it changes nothing.
  TPointChoice PointChoice = TPointChoice::Best;
  // How the local search moves (LocalSearch sets its budget).
  TLocalMethod LocalMethod = TLocalMethod::HookeJeeves;
  // The first value out of range, as its message ("AlternateQ is out of
  // range": below -1; "AlternateR ...": not above 2; "LocalEvery ...",
  // "LocalSearch ...": below 0; "LocalStep ...": outside (0, 0.5];
  // "LocalDelay ...", "LocalStop ...", "LocalRestarts ...": below 0;
  // "LocalTuning ...": neither 0 nor 1; "Reserve ...": outside [0, 0.01]),
  // or nullptr when all are valid.
  const char* Check() const;
  bool operator==(const TMethodOptions& o) const {
    return AlternateQ == o.AlternateQ && AlternateR == o.AlternateR &&
           LocalEvery == o.LocalEvery && LocalSearch == o.LocalSearch &&
           LocalStep == o.LocalStep && LocalDelay == o.LocalDelay &&
           LocalStop == o.LocalStop && LocalRestarts == o.LocalRestarts &&
           LocalTuning == o.LocalTuning && Reserve == o.Reserve &&
           PointChoice == o.PointChoice && LocalMethod == o.LocalMethod;
  }
  bool operator!=(const TMethodOptions& o) const { return !(*this == o); }
};

// The settings of one run, with their defaults: the variants (the base)
// and the values set beside them. Not compared whole: TMethodOptions' own
// == and != would see the variants alone.
struct TMethodSettings : TMethodOptions {
  // "plain", or "adaptive": r, m and the variants the preset gives (see
  // applyMethodPreset).
  std::string Method = "plain";
  double r = 2.3;
  int m = 10;
  // Objective evaluations of the whole run after which the search stops at
  // its next iteration boundary; 0: no limit.
  long long MaxEvaluations = 0;
  // Worker ranks of every last-level process: each places one more point
  // of its owner's iterations.
  int Workers = 0;
  bool operator==(const TMethodSettings&) const = delete;
  bool operator!=(const TMethodSettings&) const = delete;
};

#endif  // PELVARO_SRC_METHOD_OPTIONS_H_
