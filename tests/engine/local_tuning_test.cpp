// Local tuning of the Hölder constant: the per-interval constants of a
// five-point example worked out by hand, the characteristic and new point
// with such a constant, the constants, characteristics and choices kept
// right over whole searches (checked against the definition recomputed
// from scratch), and the determinism of a tuned search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data.h"
#include "engine/intervals.h"
#include "engine/level.h"
#include "method.h"
#include "task.h"

namespace {

double Zero(const double*) { return 0; }
double Wavy2(const double* y) {
  return std::sin(4 * y[0]) * std::cos(3 * y[1]) + 0.2 * (y[0] + y[1]);
}
// A negative value at y[0] < -0.3 is a violated constraint (index 0).
double Band(const double* y) { return -0.3 - y[0]; }
double Sines3(const double* y) {
  return std::sin(3 * y[0] + 1) * std::sin(2 * y[1]) +
         0.5 * std::cos(5 * y[2]) + 0.1 * y[0] * y[1];
}

TMethodOptions Tuning(int LocalEvery = 0, int AlternateQ = 0) {
  TMethodOptions o;
  o.LocalTuning = 1;
  o.LocalEvery = LocalEvery;
  o.AlternateQ = AlternateQ;
  return o;
}

TMethodOptions Virtual(TMethodOptions o) {
  o.PointChoice = TPointChoice::Virtual;
  return o;
}

// One level of NumOfFunc functions on [-1, 1]^N, r 3, m 10.
struct TLevel : TOneLevel {
  TLevel(int N, int NumOfFunc, const TaskFunction* F,
         const TMethodOptions& Options, int NumPoints = 1)
      : TOneLevel(N, N, NumOfFunc, F, 100000, 1e-9, 3, 10, NumPoints) {
    Method.SetOptions(Options);
    Method.SetBounds();
  }
};

// ------------------------------------------------- the five-point example

// Trials at 1/8, 1/4, 3/8, 5/8 and 11/16 of a one-dimensional level (delta
// is the length), with the values 1, 1/2, 5/8, 3/8 and 13/32, and M = 6:
//
//   interval      length  |dz|  H    lambda              gamma      mu
//   [0, 1/8]      1/8     -     -    (an end of [0, 1]: M)          6
//   [1/8, 1/4]    1/8     1/2   4    max(4, 1) = 4       3          4
//   [1/4, 3/8]    1/8     1/8   1    max(4, 1, 1) = 4    3          4
//   [3/8, 5/8]    1/4     1/4   1    max(1, 1, 1/2) = 1  6          6
//   [5/8, 11/16]  1/16    1/32  1/2  max(1, 1/2) = 1     3/2        3/2
//   [11/16, 1]    5/16    -     -    (an end of [0, 1]: M)          6
//
// with gamma = M d / (1/4). The longest interval of the index is [3/8, 5/8]:
// [11/16, 1] is longer but has an end without a value, so it counts neither for
// the longest length nor as a neighbour. Every number is a binary fraction, so
// every step is exact. The first interval's constant comes from its own slope,
// the second's from its left neighbour's, the last two from gamma.
struct FivePoints : public ::testing::Test {
  FivePoints() : Level(1, 1, F, Tuning()) {
    const double x[7] = {0, 0.125, 0.25, 0.375, 0.625, 0.6875, 1};
    const double z[7] = {NoValue, 1, 0.5, 0.625, 0.375, 0.40625, NoValue};
    const int iz[7] = {NoIndex, 0, 0, 0, 0, 0, NoIndex};
    for (int i = 0; i < 6; i++)
      Level.Data.InsertInterval(
          MakeInterval(x[i], x[i + 1], iz[i], z[i], iz[i + 1], z[i + 1], 1));
    Level.Data.M[0] = 6;
    Level.Method.RecalculateCharacteristics();
    for (TSearchInterval* p = Level.Data.GetFirst(); !Level.Data.IsEnd();
         p = Level.Data.GetNext())
      Intervals.push_back(p);
  }
  const TaskFunction F[1] = {Zero};
  TLevel Level;
  std::vector<TSearchInterval*> Intervals;
};

TEST_F(FivePoints, ConstantsAreTheLargestOfNeighbourSlopesGammaAndTheFloor) {
  ASSERT_EQ(Intervals.size(), 6u);
  const double Expected[6] = {6, 4, 4, 6, 1.5, 6};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(Level.Method.IntervalConstant(Intervals[i]), Expected[i]) << i;
  // Off, every interval has the index's M.
  Level.Method.SetOptions(TMethodOptions());
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(Level.Method.IntervalConstant(Intervals[i]), 6) << i;
}

TEST_F(FivePoints, CharacteristicAndNewPointUseTheIntervalsConstant) {
  // [5/8, 11/16] with mu = 3/2, r = 3 and the record 3/8 (at 5/8):
  // R = d + dz^2 / (d mu^2 r^2) - 2 (zr + zl - 2 Z) / (r mu)
  //   = 1/16 + (1/1024) / (1/16 * 9/4 * 9) - 2 (1/32) / (9/2)
  //   = 1/16 + 1/1296 - 1/72 = (81 + 1 - 18) / 1296 = 4/81;
  // new point = midpoint - sign(dz) (|dz| / mu)^N / (2 r)
  //   = 21/32 - (1/48) / 6 = 21/32 - 1/288.
  // With M = 6 instead: 1/16 + 1/20736 - 1/288 and 21/32 - 1/1152.
  Level.Data.Z[0] = 0.375;
  const TSearchInterval* p = Intervals[4];
  EXPECT_DOUBLE_EQ(Level.Method.CalculateGlobalR(p), 4.0 / 81);
  EXPECT_DOUBLE_EQ(Level.Method.CalculateNewPoint(p), 21.0 / 32 - 1.0 / 288);
  Level.Method.SetOptions(TMethodOptions());
  EXPECT_DOUBLE_EQ(Level.Method.CalculateGlobalR(p),
                   1.0 / 16 + 1.0 / 20736 - 1.0 / 288);
  EXPECT_DOUBLE_EQ(Level.Method.CalculateNewPoint(p), 21.0 / 32 - 1.0 / 1152);
}

TEST_F(FivePoints, FlatValuesGetTheFloor) {
  // Equal values everywhere and an estimate M far below the lengths' ratio:
  // lambda = 0 and gamma = 1e-9 * d / (1/4) < xi.
  for (TSearchInterval* p : Intervals) {
    if (p->izl >= 0) p->zl = 0.5;
    if (p->izr >= 0) p->zr = 0.5;
  }
  Level.Data.M[0] = 1e-9;
  for (int i = 1; i < 5; i++)
    EXPECT_EQ(Level.Method.IntervalConstant(Intervals[i]), LocalTuningFloor)
        << i;
}

TEST(LocalTuningOptionTest, AcceptsZeroAndOneOnly) {
  for (int Value : {-1, 0, 1, 2}) {
    TMethodOptions o;
    o.LocalTuning = Value;
    if (Value == 0 || Value == 1)
      EXPECT_EQ(o.Check(), nullptr) << Value;
    else
      EXPECT_STREQ(o.Check(), "LocalTuning is out of range") << Value;
  }
}

// ---------------------------------------------- over a whole search

// mu of every stored interval from the definition, in one pass of its own:
// the longest interval of each index first, then each interval between its
// neighbours.
std::vector<double> ExpectedConstants(TSearchData& Data) {
  std::vector<TSearchInterval*> All;
  for (TSearchInterval* p = Data.GetFirst(); !Data.IsEnd(); p = Data.GetNext())
    All.push_back(p);
  auto Same = [](const TSearchInterval* p) {
    return p->izl == p->izr && p->izl >= 0;
  };
  double Longest[MaxNumOfFunc] = {};
  for (const TSearchInterval* p : All)
    if (Same(p)) Longest[p->izl] = std::max(Longest[p->izl], p->delta);
  std::vector<double> Mu;
  for (std::size_t i = 0; i < All.size(); i++) {
    const TSearchInterval* p = All[i];
    const int v = std::max(p->izl, p->izr);
    if (v < 0) {
      Mu.push_back(0);
      continue;
    }
    if (!Same(p)) {
      Mu.push_back(Data.M[v]);
      continue;
    }
    auto H = [&](const TSearchInterval* q) {
      return Same(q) && q->izl == v ? std::fabs(q->zr - q->zl) / q->delta : 0;
    };
    double Lambda = H(p);
    if (i > 0) Lambda = std::max(Lambda, H(All[i - 1]));
    if (i + 1 < All.size()) Lambda = std::max(Lambda, H(All[i + 1]));
    const double Gamma = Data.M[v] * p->delta / Longest[v];
    Mu.push_back(std::max(std::max(Lambda, Gamma), LocalTuningFloor));
  }
  return Mu;
}

struct TSearchCase {
  const char* Name;
  int N;
  int NumOfFunc;
  TaskFunction F[2];
  TMethodOptions Options;
  int NumPoints;
};
void PrintTo(const TSearchCase& c, std::ostream* os) { *os << c.Name; }

class TunedSearchTest : public ::testing::TestWithParam<TSearchCase> {};

// After every choice: each interval's constant is the one the definition
// gives for the search data of now (the neighbours renewed after each cut,
// the longest length followed), its stored R is the R of that constant,
// and the global choice took the largest R there is.
TEST_P(TunedSearchTest, ConstantsAndChoicesFollowEveryCut) {
  const TSearchCase& c = GetParam();
  TLevel Level(c.N, c.NumOfFunc, c.F, c.Options, c.NumPoints);
  TMethod& Method = Level.Method;
  Method.FirstIteration();
  int Checked = 0, Renewed = 0, Recalcs = 0;
  for (int k = 1; k <= 1500; k++) {
    if (Method.GetRecalc()) Recalcs++;
    Method.CalculateIterationPoints();
    if (k > 1) {
      const std::vector<double> Mu = ExpectedConstants(Level.Data);
      double Largest = -HUGE_VAL;
      std::size_t i = 0;
      for (TSearchInterval* p = Level.Data.GetFirst(); !Level.Data.IsEnd();
           p = Level.Data.GetNext(), i++) {
        ASSERT_EQ(Method.IntervalConstant(p), Mu[i]) << k << " " << p->xl;
        // With the alternation p->R may hold the other phase's key.
        const double R = Method.GetCharacteristic(p);
        ASSERT_EQ(R, Method.CalculateGlobalR(p)) << k << " " << p->xl;
        Largest = std::max(Largest, R);
      }
      if (Method.IsGlobalChoice()) {
        ASSERT_EQ(Method.GetCurIntervals()[0]->R, Largest) << k;
        Checked++;
      }
    }
    ASSERT_FALSE(Method.CheckStopCondition()) << k;
    Method.CalculateFunctionals();
    Method.EstimateOptimum();
    Method.RenewSearchData();
    if (!Method.GetRecalc()) Renewed++;
    Method.FinalizeIteration();
  }
  EXPECT_GT(Checked, 1000);
  // Most iterations keep the characteristics without a full pass.
  EXPECT_GT(Renewed, 750);
  EXPECT_GT(Recalcs, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, TunedSearchTest,
    ::testing::Values(
        TSearchCase{"TwoCoordinates", 2, 1, {Wavy2, nullptr}, Tuning(), 1},
        TSearchCase{"ThreeCoordinates", 3, 1, {Sines3, nullptr}, Tuning(), 1},
        TSearchCase{"Mixed", 2, 1, {Wavy2, nullptr}, Tuning(4), 1},
        TSearchCase{"Alternating", 2, 1, {Wavy2, nullptr}, Tuning(0, 25), 1},
        TSearchCase{"Constrained", 2, 2, {Band, Wavy2}, Tuning(), 1},
        TSearchCase{"ThreePoints", 2, 1, {Wavy2, nullptr}, Tuning(), 3},
        TSearchCase{"ThreePointsVirtual",
                    2,
                    1,
                    {Wavy2, nullptr},
                    Virtual(Tuning()),
                    3}),
    [](const ::testing::TestParamInfo<TSearchCase>& i) {
      return std::string(i.param.Name);
    });

// ------------------------------------------------------- determinism

std::vector<double> Trials(const TMethodOptions& o, int Iterations) {
  const TaskFunction F[1] = {Wavy2};
  TLevel Level(2, 1, F, o);
  Level.Method.FirstIteration();
  std::vector<double> t;
  for (int k = 0; k < Iterations; k++) {
    Level.Method.CalculateIterationPoints();
    if (Level.Method.CheckStopCondition()) break;
    Level.Method.CalculateFunctionals();
    Level.Method.EstimateOptimum();
    Level.Method.RenewSearchData();
    Level.Method.FinalizeIteration();
    t.push_back(Level.Method.GetCurTrials()[0].x);
    t.push_back(Level.Method.GetCurTrials()[0].FuncValue[0]);
  }
  return t;
}

TEST(LocalTuningTest, RepeatsToTheBitAndChangesTheTrials) {
  const std::vector<double> One = Trials(Tuning(4), 600);
  const std::vector<double> Two = Trials(Tuning(4), 600);
  ASSERT_EQ(One.size(), 1200u);
  ASSERT_EQ(Two.size(), One.size());
  EXPECT_EQ(0,
            std::memcmp(One.data(), Two.data(), One.size() * sizeof(double)));
  EXPECT_NE(Trials(Tuning(4), 600), Trials(TMethodOptions(), 600));
  EXPECT_NE(Trials(Tuning(), 600), Trials(TMethodOptions(), 600));
}

}  // namespace
