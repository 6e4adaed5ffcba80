// The sequential nested search's own behaviour: the refusals of its
// constructor, the observer that is told of every top-level iteration and
// may end the search there, an objective that throws, and a second Solve.
// Its trajectories are pinned by the golden tests and compared with the
// process tree by the system tests.
#include "nested.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "samples/problem.h"
#include "support/expect_exception.h"

namespace {

TNestedRun OneLevel() {
  TNestedRun Run;
  Run.DimInTaskLevel = {4};
  Run.ChildInProcLevel = {0};
  Run.MaxNumOfPoints = {7000000};
  Run.Eps = {0.01};
  return Run;
}

TNestedRun TwoLevels() {
  TNestedRun Run;
  Run.DimInTaskLevel = {2, 2};
  Run.ChildInProcLevel = {1, 0};
  Run.MaxNumOfPoints = {7000000, 1000000};
  Run.Eps = {0.01, 0.01};
  return Run;
}

struct TRefusal {
  const char* Name;
  TNestedRun Run;
  const char* Description;
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.Name; }

std::vector<TRefusal> Refusals() {
  std::vector<TRefusal> Cases;
  TNestedRun r = OneLevel();
  r.DimInTaskLevel.clear();
  r.ChildInProcLevel.clear();
  r.MaxNumOfPoints.clear();
  r.Eps.clear();
  Cases.push_back({"NoLevel", r, "NumOfTaskLevels is out of range"});
  r = TwoLevels();
  r.DimInTaskLevel = {2, 0};
  Cases.push_back({"EmptyLevel", r, "Illegal value of DimInTaskLevel"});
  r = TwoLevels();
  r.DimInTaskLevel = {11, 10};
  Cases.push_back(
      {"TwentyOneCoordinates", r, "Illegal value of DimInTaskLevel"});
  r = TwoLevels();
  r.Eps = {0.01};
  Cases.push_back({"ShortEps", r, "Sizes of the per-level lists differ"});
  r = TwoLevels();
  r.MaxNumOfPoints = {1, 1, 1};
  Cases.push_back({"LongBudgets", r, "Sizes of the per-level lists differ"});
  r = TwoLevels();
  r.ChildInProcLevel = {0, 0};
  Cases.push_back({"NoChild", r, "ChildInProcLevel is out of range"});
  return Cases;
}

class NestedRefusalTest : public ::testing::TestWithParam<TRefusal> {};

TEST_P(NestedRefusalTest, RefusesTheLevels) {
  double A[MaxDimension], B[MaxDimension];
  initBounds(A, B);
  ExpectException(
      [&] { TNestedSearch Search(A, B, rastrigin, GetParam().Run); },
      "TNestedSearch::TNestedSearch", GetParam().Description);
}

INSTANTIATE_TEST_SUITE_P(Nested, NestedRefusalTest,
                         ::testing::ValuesIn(Refusals()));

TEST(NestedSearchTest, MethodRefusalsPassThrough) {
  double A[MaxDimension], B[MaxDimension];
  initBounds(A, B);
  TNestedRun Run = TwoLevels();
  Run.MaxNumOfPoints = {7000000, 0};
  ExpectException([&] { TNestedSearch Search(A, B, rastrigin, Run); },
                  "TMethod::TMethod", "MaxNumOfTrials is out of range");
}

class NestedObserverTest : public ::testing::TestWithParam<TNestedRun> {};

TEST_P(NestedObserverTest, SeesEveryTopIterationAndStopsAtItsBoundary) {
  double A[MaxDimension], B[MaxDimension];
  initBounds(A, B);
  TNestedSearch Full(A, B, rastrigin, GetParam());
  std::vector<double> FullTrials;
  Full.SetObserver([&](const TMethod& Top) {
    FullTrials.push_back(Top.GetCurTrials()[0].x);
    return false;
  });
  const TNestedResult All = Full.Solve(nullptr, false);
  EXPECT_FALSE(Full.StoppedByObserver());
  // Every evaluated iteration, one trial each.
  ASSERT_EQ(static_cast<int>(FullTrials.size()), All.IterationCount - 1);

  TNestedSearch Cut(A, B, rastrigin, GetParam());
  std::vector<double> CutTrials;
  const std::size_t Stop = FullTrials.size() / 2;
  Cut.SetObserver([&](const TMethod& Top) {
    CutTrials.push_back(Top.GetCurTrials()[0].x);
    return CutTrials.size() == Stop;
  });
  const TNestedResult Part = Cut.Solve(nullptr, false);
  EXPECT_TRUE(Cut.StoppedByObserver());
  EXPECT_EQ(Part.IterationCount, static_cast<int>(Stop) + 1);
  EXPECT_EQ(CutTrials,
            std::vector<double>(FullTrials.begin(), FullTrials.begin() + Stop));

  // A second Solve of the same object is the whole search again.
  Cut.SetObserver(nullptr);
  const TNestedResult Again = Cut.Solve(nullptr, false);
  EXPECT_FALSE(Cut.StoppedByObserver());
  EXPECT_EQ(Again.IterationCount, All.IterationCount);
  EXPECT_EQ(Again.NumberOfTrials, All.NumberOfTrials);
  EXPECT_EQ(Again.Best.FuncValue[0], All.Best.FuncValue[0]);
}

INSTANTIATE_TEST_SUITE_P(Nested, NestedObserverTest,
                         ::testing::Values(OneLevel(), TwoLevels()),
                         [](const ::testing::TestParamInfo<TNestedRun>& Info) {
                           return Info.param.DimInTaskLevel.size() == 1
                                      ? "OneLevel"
                                      : "TwoLevels";
                         });

int Calls = 0;
double ThrowingOnTheTenth(const double* y) {
  if (++Calls == 10) throw std::runtime_error("objective failed");
  return rastrigin(y);
}

TEST(NestedSearchTest, AnObjectiveErrorEndsTheSearchAndTheNextSolveIsWhole) {
  double A[MaxDimension], B[MaxDimension];
  initBounds(A, B);
  TNestedSearch Reference(A, B, rastrigin, TwoLevels());
  const TNestedResult Expected = Reference.Solve(nullptr, false);
  Calls = 0;
  TNestedSearch Search(A, B, ThrowingOnTheTenth, TwoLevels());
  EXPECT_THROW(Search.Solve(nullptr, false), std::runtime_error);
  EXPECT_EQ(Calls, 10);
  const TNestedResult R = Search.Solve(nullptr, false);
  EXPECT_EQ(R.IterationCount, Expected.IterationCount);
  EXPECT_EQ(R.NumberOfTrials, Expected.NumberOfTrials);
  EXPECT_EQ(R.Best.FuncValue[0], Expected.Best.FuncValue[0]);
}

}  // namespace

namespace {

// Nothing to value where the first coordinate is below 0.
double ValuedRightOfZero(const double* y) {
  return y[0] < 0 ? std::numeric_limits<double>::infinity() : rastrigin(y);
}

TEST(NestedSearchTest, AChildThatValuedNothingAnswersWithItsCoordinates) {
  double A[MaxDimension], B[MaxDimension];
  initBounds(A, B);
  TNestedRun Run = TwoLevels();
  Run.DimInTaskLevel = {1, 3};
  // A child that values nothing runs to its budget (its Eps is on the
  // Hölder length of a 3-D level): a small one keeps the test quick.
  Run.MaxNumOfPoints = {7000000, 5000};
  TNestedSearch Search(A, B, ValuedRightOfZero, Run);
  int Unvalued = 0, Valued = 0;
  Search.SetObserver([&](const TMethod& Top) {
    const TTrial& t = Top.GetCurTrials()[0];
    if (t.index < 0) {
      Unvalued++;
      EXPECT_LT(t.y[0], 0);
      for (int j = 1; j < 4; j++) EXPECT_EQ(t.y[j], 0) << j;
      EXPECT_EQ(t.FuncValue[0], NoValue);
    } else {
      Valued++;
      EXPECT_GE(t.y[0], 0);
      EXPECT_EQ(t.FuncValue[0], ValuedRightOfZero(t.y));
    }
    return false;
  });
  Search.Solve(nullptr, false);
  EXPECT_GT(Unvalued, 0);
  EXPECT_GT(Valued, 0);
}

}  // namespace
