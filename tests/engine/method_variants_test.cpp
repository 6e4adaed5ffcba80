// The method's opt-in variants on small cases whose choices can be checked
// by hand: the option check, the alternating schedule, the mixed choice by
// the local characteristic, the local search's end point at its preimage,
// and the determinism of a search with all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data.h"
#include "engine/level.h"
#include "evolvent.h"
#include "exception.h"
#include "method.h"
#include "queue.h"
#include "task.h"

namespace {

// Two basins of different depth on [-1, 1]^N, so that the search has
// records to refine and intervals of clearly different promise.
double TwoBasins(const double* y) {
  return std::sin(5 * y[0]) + 0.3 * std::cos(7 * y[0] + 1) + 0.1 * y[0] * y[0];
}
double Bowl(const double* y) {
  return (y[0] - 0.3) * (y[0] - 0.3) + (y[1] + 0.2) * (y[1] + 0.2);
}
double Wavy2(const double* y) {
  return std::sin(4 * y[0]) * std::cos(3 * y[1]) + 0.2 * (y[0] + y[1]);
}

struct TLevel : TOneLevel {
  TLevel(int N, TaskFunction F, const TMethodOptions& Options, double r = 3,
         int m = 10)
      : TOneLevel(N, N, 1, &F, 100000, 1e-9, r, m, 1) {
    Method.SetOptions(Options);
    Method.SetBounds();
    Method.FirstIteration();
  }
};

// The steps of one iteration after its points are placed.
void Evaluate(TMethod& Method) {
  Method.CalculateFunctionals();
  Method.EstimateOptimum();
  Method.RenewSearchData();
  Method.FinalizeIteration();
}

bool Iterate(TMethod& Method) {
  Method.CalculateIterationPoints();
  if (Method.CheckStopCondition()) return false;
  Evaluate(Method);
  return true;
}

// ------------------------------------------------------------ the check

struct TOptionCase {
  const char* Name;
  TMethodOptions Options;
  const char* Message;  // nullptr: accepted
};
void PrintTo(const TOptionCase& c, std::ostream* os) { *os << c.Name; }

TMethodOptions With(void (*Set)(TMethodOptions&)) {
  TMethodOptions o;
  Set(o);
  return o;
}

class OptionCheckTest : public ::testing::TestWithParam<TOptionCase> {};

TEST_P(OptionCheckTest, RefusesOutOfRangeAndKeepsTheOldOptions) {
  const TOptionCase& c = GetParam();
  TLevel Level(1, TwoBasins, TMethodOptions());
  TMethodOptions Before;
  Before.LocalEvery = 7;
  Level.Method.SetOptions(Before);
  if (c.Message == nullptr) {
    EXPECT_EQ(c.Options.Check(), nullptr);
    Level.Method.SetOptions(c.Options);
    EXPECT_TRUE(Level.Method.GetOptions() == c.Options);
    return;
  }
  ASSERT_NE(c.Options.Check(), nullptr);
  EXPECT_STREQ(c.Options.Check(), c.Message);
  try {
    Level.Method.SetOptions(c.Options);
    FAIL() << "accepted";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetDescription(), c.Message);
    EXPECT_STREQ(e.GetFunction(), "TMethod::SetOptions");
  }
  EXPECT_TRUE(Level.Method.GetOptions() == Before);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, OptionCheckTest,
    ::testing::Values(
        TOptionCase{"Defaults", TMethodOptions(), nullptr},
        TOptionCase{"QFromDimension",
                    With([](TMethodOptions& o) { o.AlternateQ = -1; }),
                    nullptr},
        TOptionCase{"QBelowMinusOne",
                    With([](TMethodOptions& o) { o.AlternateQ = -2; }),
                    "AlternateQ is out of range"},
        TOptionCase{"RJustAboveTwo",
                    With([](TMethodOptions& o) { o.AlternateR = 2.0001; }),
                    nullptr},
        TOptionCase{"RTwo", With([](TMethodOptions& o) { o.AlternateR = 2; }),
                    "AlternateR is out of range"},
        TOptionCase{"RNaN", With([](TMethodOptions& o) { o.AlternateR = NAN; }),
                    "AlternateR is out of range"},
        TOptionCase{"NegativeLocalEvery",
                    With([](TMethodOptions& o) { o.LocalEvery = -1; }),
                    "LocalEvery is out of range"},
        TOptionCase{"NegativeLocalSearch",
                    With([](TMethodOptions& o) { o.LocalSearch = -1; }),
                    "LocalSearch is out of range"},
        TOptionCase{"StepHalf",
                    With([](TMethodOptions& o) { o.LocalStep = 0.5; }),
                    nullptr},
        TOptionCase{"StepZero",
                    With([](TMethodOptions& o) { o.LocalStep = 0; }),
                    "LocalStep is out of range"},
        TOptionCase{"StepAboveHalf",
                    With([](TMethodOptions& o) { o.LocalStep = 0.51; }),
                    "LocalStep is out of range"},
        TOptionCase{"NegativeLocalDelay",
                    With([](TMethodOptions& o) { o.LocalDelay = -1; }),
                    "LocalDelay is out of range"},
        TOptionCase{"NegativeLocalStop",
                    With([](TMethodOptions& o) { o.LocalStop = -1; }),
                    "LocalStop is out of range"}),
    [](const ::testing::TestParamInfo<TOptionCase>& i) {
      return std::string(i.param.Name);
    });

// ----------------------------------------------------- alternating r

// The alternation's choice by R: at every global choice, the interval of
// largest R under the current phase's r, the largest xl among equal ones,
// with every interval's key the characteristic computed now. Switches do
// not recalculate, so this holds only if both phases' keys follow every cut.
struct TPhaseCase {
  const char* Name;
  int N;
  TaskFunction F;
  int Q;
  int LocalEvery;
  int Iterations;
};
void PrintTo(const TPhaseCase& c, std::ostream* os) { *os << c.Name; }

class AlternatingChoiceTest : public ::testing::TestWithParam<TPhaseCase> {};

TEST_P(AlternatingChoiceTest, SwitchesEveryQIterationsAndTakesTheLargestR) {
  const TPhaseCase& c = GetParam();
  TMethodOptions o;
  o.AlternateQ = c.Q;
  o.AlternateR = 3.5;
  o.LocalEvery = c.LocalEvery;
  TLevel Level(c.N, c.F, o, 5.0);
  TMethod& Method = Level.Method;
  std::vector<double> Seen;
  int Checked = 0, Ties = 0;
  for (int k = 1; k <= c.Iterations; k++) {
    Method.CalculateIterationPoints();
    Seen.push_back(Method.GetR());
    if (k > 1) {
      const TSearchInterval* Chosen = Method.GetCurIntervals()[0];
      const double Best = Method.CalculateGlobalR(Chosen);
      for (TSearchInterval* p = Level.Data.GetFirst(); !Level.Data.IsEnd();
           p = Level.Data.GetNext()) {
        const double R = Method.CalculateGlobalR(p);
        ASSERT_EQ(Method.GetCharacteristic(p), R) << k << " " << p->xl;
        if (!Method.IsGlobalChoice() || p == Chosen) continue;
        ASSERT_TRUE(R < Best || (R == Best && p->xl < Chosen->xl))
            << k << " " << p->xl << " " << R << " " << Best;
        if (R == Best) Ties++;
      }
      if (Method.IsGlobalChoice()) Checked++;
    }
    ASSERT_FALSE(Method.CheckStopCondition()) << k;
    Evaluate(Method);
  }
  // Iterations 1 .. Q with r, Q + 1 .. 2Q with AlternateR, ...; the first
  // one places the points of FirstIteration and chooses nothing.
  for (int k = 1; k <= c.Iterations; k++)
    ASSERT_EQ(Seen[k - 1], ((k - 1) / c.Q) % 2 == 0 ? 5.0 : 3.5) << k;
  EXPECT_GT(Checked, c.Iterations / 2);
  // Equal characteristics were met, so the rule between them was tested.
  EXPECT_GT(Ties, 0);
  // A new search starts again with the first phase.
  Level.Data.Clear();
  Method.FirstIteration();
  EXPECT_EQ(Method.GetR(), 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, AlternatingChoiceTest,
    ::testing::Values(TPhaseCase{"OneCoordinate", 1, TwoBasins, 3, 0, 300},
                      TPhaseCase{"TwoCoordinates", 2, Wavy2, 20, 0, 1500},
                      TPhaseCase{"Mixed", 2, Wavy2, 20, 4, 1500}),
    [](const ::testing::TestParamInfo<TPhaseCase>& i) {
      return std::string(i.param.Name);
    });

// The queues of both phases kept up to date by every cut choose what queues
// made anew from the intervals before every choice choose: the same trials,
// bit for bit, across hundreds of switches, records and new estimates, with
// every variant that queues intervals its own way.
struct TKeptPhaseCase {
  const char* Name;
  int NumPoints;
  TMethodOptions Options;
};
void PrintTo(const TKeptPhaseCase& c, std::ostream* os) { *os << c.Name; }

class KeptPhaseQueuesTest : public ::testing::TestWithParam<TKeptPhaseCase> {};

TEST_P(KeptPhaseQueuesTest, ChooseAsQueuesMadeAnew) {
  const TKeptPhaseCase& c = GetParam();
  const TaskFunction F[1] = {Wavy2};
  TOneLevel Kept(2, 2, 1, F, 100000, 1e-9, 4.0, 10, c.NumPoints);
  TOneLevel Anew(2, 2, 1, F, 100000, 1e-9, 4.0, 10, c.NumPoints);
  Kept.Method.SetOptions(c.Options);
  Anew.Method.SetOptions(c.Options);
  Kept.Method.FirstIteration();
  Anew.Method.FirstIteration();
  int Switches = 0, Iterations = 0;
  double LastR = Kept.Method.GetR();
  for (int k = 0; k < 3000; k++) {
    Anew.Method.ForgetPhaseQueues();
    Kept.Method.CalculateIterationPoints();
    Anew.Method.CalculateIterationPoints();
    if (Kept.Method.GetR() != LastR) Switches++;
    LastR = Kept.Method.GetR();
    for (int i = 0; i < c.NumPoints; i++) {
      const double a = Kept.Method.GetCurTrials()[i].x;
      const double b = Anew.Method.GetCurTrials()[i].x;
      ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << k << " " << i;
    }
    const bool Stop = Kept.Method.CheckStopCondition();
    ASSERT_EQ(Stop, Anew.Method.CheckStopCondition()) << k;
    if (Stop) break;
    Evaluate(Kept.Method);
    Evaluate(Anew.Method);
    Iterations++;
  }
  EXPECT_GT(Iterations, 1000);
  EXPECT_GE(Switches, 50);
}

TMethodOptions Phased(int LocalEvery, int LocalSearch, int LocalTuning,
                      TPointChoice Choice = TPointChoice::Best) {
  TMethodOptions o;
  o.AlternateQ = 20;
  o.AlternateR = 2.5;
  o.LocalEvery = LocalEvery;
  o.LocalSearch = LocalSearch;
  o.LocalTuning = LocalTuning;
  o.PointChoice = Choice;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, KeptPhaseQueuesTest,
    ::testing::Values(TKeptPhaseCase{"Alternating", 1, Phased(0, 0, 0)},
                      TKeptPhaseCase{"Mixed", 1, Phased(4, 0, 0)},
                      TKeptPhaseCase{"MixedLocalSearch", 1, Phased(4, 50, 0)},
                      TKeptPhaseCase{"Tuned", 1, Phased(0, 0, 1)},
                      TKeptPhaseCase{"TunedMixed", 1, Phased(4, 0, 1)},
                      TKeptPhaseCase{"ThreePoints", 3, Phased(4, 0, 0)},
                      TKeptPhaseCase{"ThreePointsVirtual", 3,
                                     Phased(0, 0, 0, TPointChoice::Virtual)},
                      TKeptPhaseCase{"ThreePointsVirtualTuned", 3,
                                     Phased(0, 0, 1, TPointChoice::Virtual)}),
    [](const ::testing::TestParamInfo<TKeptPhaseCase>& i) {
      return std::string(i.param.Name);
    });

TEST(AlternatingReliabilityTest, PeriodFromTheDimension) {
  // 50 * max(1, log2(N - 1)) * N^2, rounded: 50, 200, 450, 800 log2 3,
  // 2500.
  const int Expected[] = {50, 200, 450, 1268, 2500};
  for (int N = 1; N <= 5; N++) {
    TMethodOptions o;
    o.AlternateQ = -1;
    TLevel Level(N, TwoBasins, o);
    EXPECT_EQ(Level.Method.AlternationPeriod(), Expected[N - 1]) << N;
  }
}

// -------------------------------------------------------- mixed choice

// The local characteristic written out from its definition.
double LocalR(const TSearchInterval* p, double M, double Z) {
  const double q = std::pow(1.5, -15);
  if (p->izl < 0) return p->R / ((p->zr - Z) / M + q);
  if (p->izr < 0) return p->R / ((p->zl - Z) / M + q);
  return p->R / (std::sqrt((p->zr - Z) * (p->zl - Z)) / M + q);
}

TEST(MixedChoiceTest, EveryFifthIterationTakesTheLargestLocalR) {
  TMethodOptions o;
  o.LocalEvery = 5;
  TLevel Level(1, TwoBasins, o, 3.0);
  TMethod& Method = Level.Method;
  int Local = 0, Differs = 0;
  for (int k = 1; k <= 40; k++) {
    const double AccuracyBefore = Method.GetAchievedAccuracy();
    Method.CalculateIterationPoints();
    if (k > 1) {
      // The intervals of largest R and of largest local R, from the stored
      // values (kept for the new intervals between recalculations).
      const TSearchInterval *ByR = nullptr, *ByLocal = nullptr;
      for (TSearchInterval* p = Level.Data.GetFirst(); !Level.Data.IsEnd();
           p = Level.Data.GetNext()) {
        if (ByR == nullptr || p->R > ByR->R) ByR = p;
        const double L = LocalR(p, Level.Data.M[0], Level.Data.Z[0]);
        EXPECT_DOUBLE_EQ(p->locR, L);
        if (ByLocal == nullptr ||
            L > LocalR(ByLocal, Level.Data.M[0], Level.Data.Z[0]))
          ByLocal = p;
      }
      const TSearchInterval* Chosen = Method.GetCurIntervals()[0];
      if (k % 5 == 0) {
        Local++;
        EXPECT_FALSE(Method.IsGlobalChoice()) << k;
        EXPECT_EQ(Chosen, ByLocal) << k;
        if (ByLocal != ByR) Differs++;
      } else {
        EXPECT_TRUE(Method.IsGlobalChoice()) << k;
        EXPECT_EQ(Chosen->R, ByR->R) << k;
      }
    }
    ASSERT_FALSE(Method.CheckStopCondition());
    Evaluate(Method);
    // A local cut does not count as accuracy reached.
    if (k % 5 == 0) {
      EXPECT_EQ(Method.GetAchievedAccuracy(), std::min(0.1, AccuracyBefore));
    }
  }
  EXPECT_EQ(Local, 8);
  // The two choices really differ on this function.
  EXPECT_GT(Differs, 3);
}

// -------------------------------------------------------- local search

// Both local methods: the end point, the local trials and the result.
class LocalMethodTest : public ::testing::TestWithParam<TLocalMethod> {};

TEST_P(LocalMethodTest,
       EndPointEntersAtItsPreimageAndTheResultIsTheBestEvaluated) {
  TMethodOptions o;
  o.LocalMethod = GetParam();
  o.LocalSearch = 300;
  // A step that is no multiple of a cell, so that the local search ends
  // off the cell centres.
  o.LocalStep = 0.12;
  TLevel Level(2, Bowl, o, 3.0, 8);
  TMethod& Method = Level.Method;
  ASSERT_TRUE(Iterate(Method));  // the first trial: a record
  const double FirstValue = Method.GetOptimEstimation().FuncValue[0];
  Method.CalculateIterationPoints();
  EXPECT_FALSE(Method.IsGlobalChoice());
  const TTrial& t = Method.GetCurTrials()[0];
  // The evolvent of the level maps the trial's x to the cell centre of the
  // local search's end point: within a cell of the minimizer (0.3, -0.2);
  // a cell of m = 8 is 2/256 wide.
  TEvolvent Curve(2, 8);
  Curve.SetBox(Level.Lower, Level.Upper);
  double y[2];
  Curve.GetImage(t.x, y);
  EXPECT_EQ(y[0], t.y[0]);
  EXPECT_EQ(y[1], t.y[1]);
  EXPECT_LE(std::fabs(y[0] - 0.3), 2.0 / 256);
  EXPECT_LE(std::fabs(y[1] + 0.2), 2.0 / 256);
  // x is the preimage of its own image.
  EXPECT_EQ(Curve.GetPreimage(y), t.x);
  const TSearchInterval* Holder = Method.GetCurIntervals()[0];
  EXPECT_LT(Holder->xl, t.x);
  EXPECT_LT(t.x, Holder->xr);

  ASSERT_FALSE(Method.CheckStopCondition());
  Evaluate(Method);
  // The local search's evaluations are the iteration's local trials, each
  // one evaluation off the curve at its own point; the trial carries its
  // own evaluation alone, and the count of the search holds them all.
  const int Local = Method.GetNumberOfTrials() - (Level.Data.GetCount() - 1);
  EXPECT_GT(Local, 4);
  ASSERT_EQ(Method.GetNumLocalTrials(), Local);
  EXPECT_EQ(Method.GetCurTrials()[0].NumOfTrials, 1);
  const TTrial* Best = &Method.GetCurTrials()[0];
  for (int i = 0; i < Local; i++) {
    const TTrial& l = Method.GetLocalTrials()[i];
    EXPECT_TRUE(std::isnan(l.x)) << i;
    EXPECT_EQ(l.NumOfTrials, 1) << i;
    EXPECT_EQ(l.FuncValue[0], Bowl(l.y)) << i;
    if (l.FuncValue[0] <= Best->FuncValue[0]) Best = &l;
  }
  EXPECT_NE(Level.Data.FindInterval(t.x), nullptr);
  // The result is the best point evaluated, as evaluated: the local
  // search's end point, not its cell centre on the curve, which is worse.
  const TTrial Result = Method.GetOptimEstimation();
  EXPECT_LT(Result.FuncValue[0], FirstValue);
  EXPECT_LT(Result.FuncValue[0], t.FuncValue[0]);
  EXPECT_EQ(Result.FuncValue[0], Best->FuncValue[0]);
  EXPECT_EQ(Result.y[0], Best->y[0]);
  EXPECT_EQ(Result.y[1], Best->y[1]);
  EXPECT_TRUE(std::isnan(Result.x));
  // Its own end point, a record, is not searched from again.
  Method.CalculateIterationPoints();
  EXPECT_TRUE(Method.IsGlobalChoice());
  EXPECT_EQ(Method.GetNumLocalTrials(), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, LocalMethodTest,
                         ::testing::Values(TLocalMethod::HookeJeeves,
                                           TLocalMethod::Bobyqa),
                         [](const auto& Info) {
                           return Info.param == TLocalMethod::Bobyqa
                                      ? std::string("Bobyqa")
                                      : std::string("HookeJeeves");
                         });

// The evaluations of the first local search from the first record and the
// best value it reached, on Level's function.
std::pair<int, double> FirstLocalSearch(TLocalMethod Method, TaskFunction F,
                                        int NumOfFunc = 1) {
  TMethodOptions o;
  o.LocalMethod = Method;
  o.LocalSearch = 400;
  o.LocalStep = 0.12;
  TaskFunction Fs[2] = {F, F};
  TOneLevel Level(2, 2, NumOfFunc, Fs, 100000, 1e-9, 3.0, 12, 1);
  Level.Method.SetOptions(o);
  Level.Method.SetBounds();
  Level.Method.FirstIteration();
  EXPECT_TRUE(Iterate(Level.Method));
  EXPECT_TRUE(Iterate(Level.Method));
  return {Level.Method.GetNumLocalTrials(),
          Level.Method.GetOptimEstimation().FuncValue[NumOfFunc - 1]};
}

// A narrow valley along the diagonal, its minimum 0 at a point off every
// lattice of steps from the curve's cells.
double Valley(const double* y) {
  const double a = y[0] - 0.2718, b = y[1] + 0.1414;
  return (a + b) * (a + b) + 50 * (a - b) * (a - b);
}

// BOBYQA's model gets nearer the minimum of a smooth valley in fewer
// evaluations than the steps along the coordinates.
TEST(LocalMethodChoiceTest, BobyqaGetsNearerInFewerEvaluationsOnASmoothValley) {
  const auto Steps = FirstLocalSearch(TLocalMethod::HookeJeeves, Valley);
  const auto Model = FirstLocalSearch(TLocalMethod::Bobyqa, Valley);
  EXPECT_LT(Model.first, Steps.first);
  EXPECT_LT(Model.second, Steps.second);
  EXPECT_LT(Model.second, 1e-6);
}

// A narrow curved valley whose minimum 0 at (0.3, 0.09) lies off the
// lattices of the steps.
double BentValley(const double* y) {
  const double a = y[0] - 0.3, b = y[1] - y[0] * y[0];
  return a * a + 100 * b * b;
}

// With its own stop, BOBYQA polishes the result past the curve's cells in
// the iteration before the stop, and the stop comes when it would have.
// On the curved valley (side 2, m 12) the searches end within half a cell,
// 2.4e-4 of a side, at a value near 1e-8; the polish ends within 2^-26 of
// a side, far below 1e-12.
TEST(LocalMethodChoiceTest, BobyqaPolishesTheResultBeforeTheStop) {
  struct TStopRun {
    int StoppedAt = 0, LastSearchAt = 0;
    double Result = NoValue;
  };
  auto Run = [](bool Polish) {
    TMethodOptions o;
    o.LocalMethod = Polish ? TLocalMethod::Bobyqa : TLocalMethod::HookeJeeves;
    o.LocalSearch = 200;
    o.LocalStep = 0.02;
    o.LocalDelay = 20;
    o.LocalStop = 300;
    TLevel Level(2, BentValley, o, 3.0, 12);
    TStopRun r;
    for (int k = 1; k <= 20000; k++) {
      Level.Method.CalculateIterationPoints();
      if (Level.Method.CheckStopCondition()) {
        r.StoppedAt = k;
        break;
      }
      if (Level.Method.GetNumLocalTrials() > 0) r.LastSearchAt = k;
      Evaluate(Level.Method);
    }
    r.Result = Level.Method.GetOptimEstimation().FuncValue[0];
    return r;
  };
  const TStopRun Polished = Run(true);
  ASSERT_GT(Polished.StoppedAt, 0);
  EXPECT_EQ(Polished.LastSearchAt, Polished.StoppedAt - 1);
  EXPECT_LT(Polished.Result, 1e-12);
  // Hooke-Jeeves has no polish: its last search is the basin's own.
  const TStopRun Steps = Run(false);
  ASSERT_GT(Steps.StoppedAt, 0);
  EXPECT_LT(Steps.LastSearchAt, Steps.StoppedAt - 1);
}

// A search starts at an evaluated point and does not evaluate it again:
// not the records' searches, the restarts, the continuations nor the
// polish (BOBYQA's first point is its start).
TEST(LocalMethodChoiceTest, NoSearchEvaluatesItsStartAgain) {
  TMethodOptions o;
  o.LocalMethod = TLocalMethod::Bobyqa;
  o.LocalSearch = 12;
  o.LocalStep = 0.02;
  o.LocalDelay = 20;
  o.LocalStop = 300;
  o.LocalRestarts = 5;
  TLevel Level(2, BentValley, o, 3.0, 12);
  TMethod& Method = Level.Method;
  int Searches = 0, Stop = 0;
  for (int k = 1; k <= 20000 && Stop == 0; k++) {
    Method.CalculateIterationPoints();
    if (Method.CheckStopCondition()) Stop = k;
    const TTrial* t = Method.GetLocalTrials();
    const double* Start = Method.GetSearchStart().y;
    for (int i = 0; i < Method.GetNumLocalTrials(); i++)
      ASSERT_NE(0, std::memcmp(t[i].y, Start, 2 * sizeof(double))) << k << i;
    if (Method.GetNumLocalTrials() > 0) Searches++;
    if (Stop == 0) Evaluate(Method);
  }
  EXPECT_GT(Stop, 0);
  EXPECT_GT(Searches, 10);
}

// With a constraint the model has no single function: the search stays
// Hooke-Jeeves, trial for trial.
TEST(LocalMethodChoiceTest, WithAConstraintTheSearchIsHookeJeeves) {
  const auto Steps = FirstLocalSearch(TLocalMethod::HookeJeeves, Valley, 2);
  const auto Model = FirstLocalSearch(TLocalMethod::Bobyqa, Valley, 2);
  EXPECT_EQ(Model.first, Steps.first);
  EXPECT_EQ(Model.second, Steps.second);
}

// An exception of the objective inside BOBYQA reaches the caller as it was
// thrown (it must not unwind through NLopt's C frames).
struct TObjectiveFailure {};
int BowlCalls = 0, FailAt = -1;
double FailingBowl(const double* y) {
  if (++BowlCalls == FailAt) throw TObjectiveFailure();
  return Bowl(y);
}
TEST(LocalMethodChoiceTest, AnObjectiveExceptionInBobyqaReachesTheCaller) {
  TMethodOptions o;
  o.LocalMethod = TLocalMethod::Bobyqa;
  o.LocalSearch = 100;
  BowlCalls = 0;
  FailAt = -1;
  TLevel Level(2, FailingBowl, o, 3.0, 8);
  ASSERT_TRUE(Iterate(Level.Method));
  // The local search from the first record fails at its third evaluation.
  FailAt = BowlCalls + 3;
  EXPECT_THROW(Level.Method.CalculateIterationPoints(), TObjectiveFailure);
  EXPECT_EQ(BowlCalls, FailAt);
}

// Each record is searched from once: a local search whose end point's cell
// centre is no record leaves the record as it was, and must not run from
// it again in every later iteration.
TEST(LocalSearchTest, EachRecordIsSearchedFromOnce) {
  TMethodOptions o;
  o.LocalSearch = 60;
  o.LocalStep = 0.12;
  TLevel Level(2, Wavy2, o, 3.0, 6);
  TMethod& Method = Level.Method;
  int Records = 0, Searches = 0;
  double Best = NoValue;
  for (int k = 0; k < 3000 && Iterate(Method); k++) {
    Searches += Method.GetNumLocalTrials() > 0;
    const TTrial& t = Method.GetCurTrials()[0];
    if (t.index >= 0 && t.FuncValue[0] < Best) {
      Best = t.FuncValue[0];
      Records++;
    }
  }
  EXPECT_GT(Searches, 0);
  EXPECT_LE(Searches, Records);
}

// A search on Wavy2 with the local search, iteration by iteration: the
// iterations of the local searches, each record's iteration and point, and
// the iteration at which the stop test held (0: none).
struct TLocalRun {
  std::vector<int> LocalAt;
  std::vector<std::pair<int, std::vector<double>>> Records;
  int StoppedAt = 0;
};
TLocalRun RunLocal(const TMethodOptions& o, int Iterations) {
  TLevel Level(2, Wavy2, o, 3.0, 10);
  TMethod& Method = Level.Method;
  TLocalRun Run;
  double RecordX = -1;
  for (int k = 1; k <= Iterations; k++) {
    Method.CalculateIterationPoints();
    if (Method.CheckStopCondition()) {
      Run.StoppedAt = k;
      break;
    }
    if (!Method.IsGlobalChoice() && o.LocalEvery == 0) {
      // The record this search starts from has stood that long.
      if (!Run.Records.empty()) {
        EXPECT_GE(k - Run.Records.back().first, o.LocalDelay) << k;
      }
      Run.LocalAt.push_back(k);
    }
    Evaluate(Method);
    const TTrial Best = Method.GetOptimEstimation();
    if (Best.x != RecordX) {
      RecordX = Best.x;
      Run.Records.push_back({k, {Best.y[0], Best.y[1]}});
    }
  }
  return Run;
}

TEST(LocalSearchTest, WaitsUntilTheRecordHasStoodForLocalDelay) {
  TMethodOptions o;
  o.LocalSearch = 100;
  o.LocalStep = 0.02;
  const TLocalRun AtOnce = RunLocal(o, 400);
  o.LocalDelay = 30;
  const TLocalRun Delayed = RunLocal(o, 400);
  ASSERT_FALSE(Delayed.LocalAt.empty());
  // Without the delay searches start from records only one iteration
  // old; with it fewer start, none before its record is 30 old (checked
  // in RunLocal).
  ASSERT_FALSE(AtOnce.LocalAt.empty());
  EXPECT_LT(AtOnce.LocalAt[0], 30);
  EXPECT_LT(Delayed.LocalAt.size(), AtOnce.LocalAt.size());
  EXPECT_EQ(AtOnce.StoppedAt, 0);
  EXPECT_EQ(Delayed.StoppedAt, 0);
}

TEST(LocalSearchTest, LocalStopEndsWhenNoBetterBasinCameAfterTheLocalSearch) {
  TMethodOptions o;
  o.LocalSearch = 100;
  o.LocalStep = 0.02;
  o.LocalDelay = 20;
  o.LocalStop = 150;
  const TLocalRun Run = RunLocal(o, 20000);
  ASSERT_GT(Run.StoppedAt, 0);
  // A local search came at least LocalStop iterations before the stop, and
  // every record of those iterations lies within twice the first step
  // (0.02 of the side 2) of the final one: the basin's opening record is
  // within one step of each.
  ASSERT_FALSE(Run.LocalAt.empty());
  EXPECT_LE(Run.LocalAt.front(), Run.StoppedAt - 150);
  const std::vector<double>& Final = Run.Records.back().second;
  for (const auto& r : Run.Records)
    if (r.first > Run.StoppedAt - 150) {
      EXPECT_LE(std::fabs(r.second[0] - Final[0]), 2 * 0.04) << r.first;
      EXPECT_LE(std::fabs(r.second[1] - Final[1]), 2 * 0.04) << r.first;
    }
  // Without LocalStop the same search goes on.
  o.LocalStop = 0;
  EXPECT_EQ(RunLocal(o, Run.StoppedAt + 50).StoppedAt, 0);
  // Without the local search LocalStop ends nothing.
  o.LocalStop = 150;
  o.LocalSearch = 0;
  EXPECT_EQ(RunLocal(o, Run.StoppedAt + 50).StoppedAt, 0);
}

// A broad well that the first records fall into and a deep, narrow one
// the global choice is slow to find.
double BroadAndNarrow(const double* y) {
  const double a = (y[0] - 0.5) * (y[0] - 0.5) + (y[1] - 0.5) * (y[1] - 0.5);
  const double b = (y[0] + 0.6) * (y[0] + 0.6) + (y[1] + 0.4) * (y[1] + 0.4);
  return -1 / (a + 0.1) - 0.05 / (b + 0.004);
}
// Two copies of one well, mirrored through the centre: equal minima.
double TwinWells(const double* y) {
  const double a = (y[0] - 0.5) * (y[0] - 0.5) + (y[1] - 0.3) * (y[1] - 0.3);
  const double b = (y[0] + 0.5) * (y[0] + 0.5) + (y[1] + 0.3) * (y[1] + 0.3);
  return -1 / (a + 0.01) - 1 / (b + 0.01);
}

// Iterations of a search with the local search from records (and with
// restarts when o says so): the best value evaluated, the iterations with
// local trials and the best point of each one's trials.
struct TRestartRun {
  double Best = NoValue;
  std::vector<int> SearchAt;
  std::vector<std::vector<double>> Ends;
  // Per search: its start.
  std::vector<std::vector<double>> Firsts;
  // Per search: whether it was a restart, and its number of trials.
  std::vector<bool> Restart;
  std::vector<int> Trials;
  int StoppedAt = 0;
};
TRestartRun RunRestarts(TaskFunction F, const TMethodOptions& o, int Iterations,
                        int m = 10) {
  TLevel Level(2, F, o, 3.0, m);
  TMethod& Method = Level.Method;
  TRestartRun Run;
  int Restarts = 0;
  for (int k = 1; k <= Iterations; k++) {
    Method.CalculateIterationPoints();
    if (Method.CheckStopCondition()) {
      Run.StoppedAt = k;
      break;
    }
    const int Local = Method.GetNumLocalTrials();
    if (Local > 0) {
      Run.SearchAt.push_back(k);
      const TTrial* t = Method.GetLocalTrials();
      // The best of the start and the search's trials.
      const TTrial& Start = Method.GetSearchStart();
      const TTrial* End = &Start;
      for (int i = 0; i < Local; i++)
        if (t[i].FuncValue[0] < End->FuncValue[0]) End = &t[i];
      Run.Ends.push_back({End->y[0], End->y[1]});
      Run.Firsts.push_back({Start.y[0], Start.y[1]});
      Run.Restart.push_back(Method.GetNumOfRestarts() > Restarts);
      Run.Trials.push_back(Local);
    }
    Restarts = Method.GetNumOfRestarts();
    Evaluate(Method);
    Run.Best = std::min(Run.Best, Method.GetOptimEstimation().FuncValue[0]);
  }
  return Run;
}

TMethodOptions RestartOptions(int Restarts, int Stop) {
  TMethodOptions o;
  o.LocalSearch = 100;
  o.LocalStep = 0.02;
  o.LocalDelay = 20;
  o.LocalRestarts = Restarts;
  o.LocalStop = Stop;
  return o;
}

TEST(LocalRestartTest, ReachesTheNarrowWellTheRecordsSearchesMiss) {
  // The broad well's minimum is -10.02, the narrow one's -12.97.
  const TRestartRun Off =
      RunRestarts(BroadAndNarrow, RestartOptions(0, 0), 600);
  const TRestartRun On = RunRestarts(BroadAndNarrow, RestartOptions(5, 0), 600);
  EXPECT_GT(Off.Best, -10.1);
  EXPECT_LT(On.Best, -12.9);
  // Some ln k searches for every e-fold of the trials: at most 5 ln(600)
  // restarts and the records' own searches, never two starts in the
  // delay.
  ASSERT_GT(On.SearchAt.size(), Off.SearchAt.size());
  EXPECT_LE(On.SearchAt.size(), Off.SearchAt.size() + 5 * std::log(600.0) + 1);
}

// A curved valley: restarts from its floor lead to the one minimum.
double CurvedValley(const double* y) {
  return (1 - y[0]) * (1 - y[0]) +
         10 * (y[1] - y[0] * y[0]) * (y[1] - y[0] * y[0]);
}

TEST(LocalRestartTest, ARestartEndsWhereItJoinsASearchedBasin) {
  const TMethodOptions o = RestartOptions(5, 0);
  TLevel Level(2, CurvedValley, o, 3.0, 10);
  TMethod& Method = Level.Method;
  // The best trial of each search so far.
  std::vector<TTrial> Ends;
  int Joined = 0, Restarts = 0;
  for (int k = 0; k < 3000 && Iterate(Method); k++) {
    const int Local = Method.GetNumLocalTrials();
    if (Local == 0) continue;
    const TTrial* t = Method.GetLocalTrials();
    const bool Restart = Method.GetNumOfRestarts() > Restarts;
    Restarts = Method.GetNumOfRestarts();
    for (int i = 0; i < Local && Restart; i++) {
      bool Near = false;
      for (const TTrial& e : Ends)
        Near = Near || (t[i].FuncValue[0] >= e.FuncValue[0] &&
                        std::fabs(t[i].y[0] - e.y[0]) <= 0.02 * 2 &&
                        std::fabs(t[i].y[1] - e.y[1]) <= 0.02 * 2);
      if (!Near) continue;
      // Within the first step (of the side 2) of an end it does not beat:
      // the restart stops there.
      EXPECT_EQ(i, Local - 1) << k;
      Joined++;
      break;
    }
    const TTrial* End = t;
    for (int i = 1; i < Local; i++)
      if (t[i].FuncValue[0] < End->FuncValue[0]) End = &t[i];
    Ends.push_back(*End);
  }
  EXPECT_GT(Joined, 0);
}

TEST(LocalRestartTest, ASearchOutOfEvaluationsGoesOnAtTheNextRestart) {
  // Twelve evaluations a search are far too few for the valley's floor. A
  // search that ends by its budget at the best point so far is taken up
  // again from that point by the next restart, not from a trial of the
  // curve, and each such search gets further down the floor.
  TMethodOptions o = RestartOptions(5, 0);
  o.LocalSearch = 12;
  o.LocalMethod = TLocalMethod::Bobyqa;
  const TRestartRun Run = RunRestarts(BentValley, o, 3000);
  int Continued = 0;
  for (std::size_t i = 1; i < Run.Ends.size(); i++) {
    if (Run.Firsts[i] != Run.Ends[i - 1]) continue;
    EXPECT_TRUE(Run.Restart[i]) << Run.SearchAt[i];
    EXPECT_LT(BentValley(Run.Ends[i].data()),
              BentValley(Run.Ends[i - 1].data()))
        << Run.SearchAt[i];
    Continued++;
  }
  EXPECT_GT(Continued, 10);
}

TEST(LocalRestartTest, ASearchThatGainedNothingIsNotTakenUpAgain) {
  // Five evaluations (BOBYQA's first model in 2-D) end every search by its
  // budget. A search taken up from the best point that gets no lower is
  // not taken up once more: no restart starts where the one before did.
  TMethodOptions o = RestartOptions(5, 0);
  o.LocalSearch = 5;
  o.LocalMethod = TLocalMethod::Bobyqa;
  const TRestartRun Run = RunRestarts(TwinWells, o, 3000);
  int Restarts = 0;
  const std::vector<double>* Last = nullptr;
  for (std::size_t i = 0; i < Run.Firsts.size(); i++) {
    if (!Run.Restart[i]) continue;
    Restarts++;
    if (Last != nullptr) EXPECT_NE(Run.Firsts[i], *Last) << Run.SearchAt[i];
    Last = &Run.Firsts[i];
  }
  EXPECT_GT(Restarts, 5);
}

TEST(LocalRestartTest, ARecordsOwnSearchAfterARestartRunsItsCourse) {
  // A join ends that restart only: the records' searches after it make
  // more than their first moves.
  const TRestartRun Run = RunRestarts(TwinWells, RestartOptions(5, 0), 1000);
  bool AfterRestart = false;
  int Searches = 0;
  for (std::size_t i = 0; i < Run.Restart.size(); i++) {
    if (Run.Restart[i]) {
      AfterRestart = true;
    } else if (AfterRestart) {
      EXPECT_GT(Run.Trials[i], 4) << Run.SearchAt[i];
      Searches++;
    }
  }
  EXPECT_GT(Searches, 0);
}

TEST(LocalRestartTest, ABetterBasinARestartFoundStartsTheStopsCount) {
  // The restart that reaches the narrow well opens its basin as searched:
  // the stop comes LocalStop iterations after it.
  const int Stop = 300;
  const TRestartRun Run =
      RunRestarts(BroadAndNarrow, RestartOptions(5, Stop), 5000);
  ASSERT_GT(Run.StoppedAt, 0);
  int Reached = 0;
  for (std::size_t i = 0; i < Run.Ends.size() && Reached == 0; i++) {
    const double y[2] = {Run.Ends[i][0], Run.Ends[i][1]};
    if (BroadAndNarrow(y) < -12.9) Reached = Run.SearchAt[i];
  }
  ASSERT_GT(Reached, 0);
  EXPECT_EQ(Run.StoppedAt - Reached, Stop);
}

TEST(LocalRestartTest, ATiedWellElsewhereDoesNotPutOffTheStop) {
  // A restart reaches the second copy of the minimum; the stop still comes
  // LocalStop iterations after the search of the first. On the coarse grid
  // of m 8 the copies' cells differ in value by far more than their
  // evaluated minima do.
  const int Stop = 300;
  const TRestartRun Run =
      RunRestarts(TwinWells, RestartOptions(5, Stop), 5000, 8);
  ASSERT_GT(Run.StoppedAt, 0);
  bool Near[2] = {false, false};
  for (const std::vector<double>& e : Run.Ends)
    for (int c = 0; c < 2; c++) {
      const double s = c == 0 ? 1 : -1;
      Near[c] = Near[c] || (std::fabs(e[0] - s * 0.5) < 0.01 &&
                            std::fabs(e[1] - s * 0.3) < 0.01);
    }
  EXPECT_TRUE(Near[0] && Near[1]);
  int FirstAtMinimum = 0;
  for (std::size_t i = 0; i < Run.Ends.size() && FirstAtMinimum == 0; i++) {
    const double y[2] = {Run.Ends[i][0], Run.Ends[i][1]};
    // Within 1e-5 of the (negative) minimum.
    if (TwinWells(y) < Run.Best * (1 - 1e-5)) FirstAtMinimum = Run.SearchAt[i];
  }
  EXPECT_EQ(Run.StoppedAt - FirstAtMinimum, Stop);
}

struct TPreimageCase {
  int N;
  int m;
};

class PreimageTest : public ::testing::TestWithParam<TPreimageCase> {};

TEST_P(PreimageTest, LiesInTheStretchOfTheCellAndMapsToItsCentre) {
  const TPreimageCase c = GetParam();
  TEvolvent Curve(c.N, c.m);
  const double A[5] = {-1, -2, 0, -3, 1}, B[5] = {1, 3, 0.5, 3, 2};
  Curve.SetBox(A, B);
  const double Stretches = std::ldexp(1.0, c.N * c.m);
  for (double x : {0.0, 0.1234567, 0.5, 0.77, 0.999999}) {
    double y[5], Back[5];
    Curve.GetImage(x, y);
    const double Pre = Curve.GetPreimage(y);
    Curve.GetImage(Pre, Back);
    for (int i = 0; i < c.N; i++) EXPECT_EQ(Back[i], y[i]) << x;
    if (c.N > 1)
      EXPECT_EQ(std::floor(Pre * Stretches), std::floor(x * Stretches)) << x;
    else
      EXPECT_DOUBLE_EQ(Pre, x);
  }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, PreimageTest,
                         ::testing::Values(TPreimageCase{1, 10},
                                           TPreimageCase{2, 10},
                                           TPreimageCase{3, 8},
                                           TPreimageCase{5, 6}));

// ------------------------------------------------------- determinism

struct TTrace {
  std::vector<double> x, z;
  int Trials = 0;
};

TTrace Trace(const TMethodOptions& o, int Iterations) {
  TLevel Level(2, Wavy2, o, 3.0);
  TTrace t;
  for (int k = 0; k < Iterations && Iterate(Level.Method); k++) {
    t.x.push_back(Level.Method.GetCurTrials()[0].x);
    t.z.push_back(Level.Method.GetCurTrials()[0].FuncValue[0]);
  }
  t.Trials = Level.Method.GetNumberOfTrials();
  return t;
}

TEST(VariantsTest, AllTogetherRepeatToTheBitAndChangeTheTrials) {
  TMethodOptions All;
  All.AlternateQ = 20;
  All.AlternateR = 4.5;
  All.LocalEvery = 4;
  All.LocalSearch = 50;
  const TTrace One = Trace(All, 400), Two = Trace(All, 400);
  ASSERT_EQ(One.x.size(), 400u);
  EXPECT_EQ(0, std::memcmp(One.x.data(), Two.x.data(),
                           One.x.size() * sizeof(double)));
  EXPECT_EQ(0, std::memcmp(One.z.data(), Two.z.data(),
                           One.z.size() * sizeof(double)));
  EXPECT_EQ(One.Trials, Two.Trials);
  const TTrace Plain = Trace(TMethodOptions(), 400);
  EXPECT_NE(Plain.x, One.x);
  EXPECT_GT(One.Trials, Plain.Trials);  // the local searches' evaluations
}

// ------------------------------------------- the kept order of the walk

// The recalculations walk the intervals in a kept order; with the order
// dropped before every iteration each walk descends the tree instead. The
// two must give the same queues (the layout of the heap decides between
// equal keys) and the same trials, here over hundreds of switches of r and
// the recalculations of new records and estimates.
struct TKeptOrderCase {
  const char* Name;
  TMethodOptions Options;
};
void PrintTo(const TKeptOrderCase& c, std::ostream* os) { *os << c.Name; }

class KeptOrderTest : public ::testing::TestWithParam<TKeptOrderCase> {};

// The queue's heap array: each key and its interval's xl.
std::vector<double> QueueLayout(const TSearchData& Data) {
  std::vector<double> Layout;
  const TPriorityQueue* Queue = Data.GetQueue();
  for (int i = 0; i < Queue->GetSize(); i++) {
    Layout.push_back(Queue->GetElements()[i].Key);
    Layout.push_back(Queue->GetElements()[i].pValue->xl);
  }
  return Layout;
}

// The same for the alternation's queues of both phases.
std::vector<double> PhaseLayout(const TMethod& Method) {
  std::vector<double> Layout;
  for (int k = 0; k < 2; k++)
    for (const TOrderedQueue* Queue :
         {&Method.GetPhaseQueue(k), &Method.GetPhaseLocalQueue(k)})
      for (const TOrderedQueue::TEntry& e : Queue->GetEntries()) {
        Layout.push_back(e.Key);
        Layout.push_back(e.Tie);
      }
  return Layout;
}

TEST_P(KeptOrderTest, GivesTheQueuesAndTrialsOfTheTreeDescent) {
  TLevel Kept(2, Wavy2, GetParam().Options, 3.0);
  TLevel Descent(2, Wavy2, GetParam().Options, 3.0);
  int Recalcs = 0, Switches = 0;
  double LastR = Kept.Method.GetR();
  for (int k = 0; k < 4000; k++) {
    Descent.Data.ForgetOrder();
    if (Kept.Method.GetRecalc()) Recalcs++;
    Kept.Method.CalculateIterationPoints();
    Descent.Method.CalculateIterationPoints();
    if (Kept.Method.GetR() != LastR) Switches++;
    LastR = Kept.Method.GetR();
    ASSERT_EQ(QueueLayout(Kept.Data), QueueLayout(Descent.Data)) << k;
    ASSERT_EQ(PhaseLayout(Kept.Method), PhaseLayout(Descent.Method)) << k;
    const double a = Kept.Method.GetCurTrials()[0].x;
    const double b = Descent.Method.GetCurTrials()[0].x;
    ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << k;
    const bool StopKept = Kept.Method.CheckStopCondition();
    ASSERT_EQ(StopKept, Descent.Method.CheckStopCondition()) << k;
    if (StopKept) break;
    Evaluate(Kept.Method);
    Evaluate(Descent.Method);
  }
  EXPECT_EQ(Kept.Method.GetIterationCount(), 4001);
  // The recalculations of new records and estimates, beside the switches.
  EXPECT_GE(Recalcs, 20);
  if (GetParam().Options.AlternateQ != 0) {
    EXPECT_GE(Switches, 150);
  }
}

TMethodOptions Alternating(int LocalEvery) {
  TMethodOptions o;
  o.AlternateQ = 20;
  o.AlternateR = 2.5;
  o.LocalEvery = LocalEvery;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, KeptOrderTest,
    ::testing::Values(TKeptOrderCase{"Plain", TMethodOptions()},
                      TKeptOrderCase{"Alternating", Alternating(0)},
                      TKeptOrderCase{"AlternatingMixed", Alternating(4)}),
    [](const ::testing::TestParamInfo<TKeptOrderCase>& i) {
      return std::string(i.param.Name);
    });

}  // namespace
