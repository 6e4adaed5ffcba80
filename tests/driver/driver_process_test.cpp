// TDriverProcess on a one-process job: what its observers are told of the
// top process's search, that the trial log writes exactly that, what
// GetOutcome reports against the method, and that observers leave the
// search as it is. Every case runs as a one-process MPI job in a working
// directory of its own (the process empties "current_state.dat" there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "outputs/trial_log.h"
#include "samples/problem.h"
#include "samples/run.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::Split;

// Two doubles with the same bits (a NaN equals itself, -0 differs from 0).
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two trials alike, over N coordinates: in point, value and index, and in
// the evaluations they cost unless WithCost is false (the method's best
// estimate does not carry that count).
::testing::AssertionResult SameTrial(const TTrial& a, const TTrial& b, int N,
                                     bool WithCost = true) {
  bool Same = SameBits(a.x, b.x) && SameBits(a.FuncValue[0], b.FuncValue[0]) &&
              a.index == b.index &&
              (!WithCost || a.NumOfTrials == b.NumOfTrials);
  for (int j = 0; j < N; j++) Same = Same && SameBits(a.y[j], b.y[j]);
  if (Same) return ::testing::AssertionSuccess();
  ::testing::AssertionResult Failure = ::testing::AssertionFailure();
  auto Show = [&](const TTrial& t) {
    Failure << "{x " << t.x << ", y";
    for (int j = 0; j < N; j++) Failure << " " << t.y[j];
    Failure << ", value " << t.FuncValue[0] << ", index " << t.index
            << ", trials " << t.NumOfTrials << "}";
  };
  Show(a);
  Failure << " vs ";
  Show(b);
  return Failure;
}

// An observer that keeps what it is told.
class TRecorder : public TSearchObserver {
 public:
  struct TIteration {
    int Number;
    std::vector<TTrial> Trials;
  };
  void OnIteration(const TTrial* Trials, int Count, int Iteration) override {
    Seen.push_back({Iteration, std::vector<TTrial>(Trials, Trials + Count)});
  }
  std::vector<TIteration> Seen;
};

struct TSearchCase {
  const char* Name;
  TSearchConfig Search;
  TStopReason Stop;
};

void PrintTo(const TSearchCase& c, std::ostream* os) { *os << c.Name; }

TSearchConfig Budget50() {
  TSearchConfig s;
  s.Dimension = 2;
  s.DimInTaskLevel[0] = 2;
  s.MaxNumOfPoints[0] = 50;
  return s;
}

const TSearchCase kCases[] = {
    {"Budget", Budget50(), TStopReason::Budget},
    {"Defaults", TSearchConfig(), TStopReason::Accuracy},
};

// One solved search of the sample problem with the given observers.
class TSolved {
 public:
  TSolved(const TSearchConfig& Search,
          const std::vector<TSearchObserver*>& Observers) {
    initBounds(A, B);
    Process.reset(new TDriverProcess(Search, A, B, 1, F, false, true));
    for (TSearchObserver* Observer : Observers) Process->AddObserver(Observer);
    Process->Solve();
  }
  const TDriverProcess& Get() const { return *Process; }
  const TMethod& Method() const { return *Process->GetMethod(); }

 private:
  double A[5], B[5];
  const TaskFunction F[1] = {rastrigin};
  std::unique_ptr<TDriverProcess> Process;
};

class DriverProcessTest : public ::testing::TestWithParam<TSearchCase> {
 protected:
  const testsupport::TWorkingDirectory Here{"driver"};
};

// Both observers are told of every evaluated iteration, 1, 2, ..., in
// order, with the same trials; together they are every trial the method
// counted, the best one among them.
TEST_P(DriverProcessTest, ObserversSeeEveryIterationInOrder) {
  const TSearchCase& c = GetParam();
  const int N = c.Search.Dimension;
  TRecorder First, Second;
  const TSolved Run(c.Search, {&First, &Second});
  const TMethod& Method = Run.Method();

  ASSERT_EQ(static_cast<int>(First.Seen.size()),
            Method.GetIterationCount() - 1);
  ASSERT_EQ(Second.Seen.size(), First.Seen.size());
  long long Evaluations = 0;
  const TTrial* Best = nullptr;
  for (std::size_t k = 0; k < First.Seen.size(); k++) {
    const TRecorder::TIteration& a = First.Seen[k];
    const TRecorder::TIteration& b = Second.Seen[k];
    EXPECT_EQ(a.Number, static_cast<int>(k) + 1);
    EXPECT_EQ(b.Number, a.Number);
    ASSERT_EQ(static_cast<int>(a.Trials.size()), Method.GetNumPoints());
    ASSERT_EQ(b.Trials.size(), a.Trials.size());
    for (std::size_t i = 0; i < a.Trials.size(); i++) {
      EXPECT_TRUE(SameTrial(a.Trials[i], b.Trials[i], N)) << k << ", " << i;
      Evaluations += a.Trials[i].NumOfTrials;
      if (a.Trials[i].index >= 0 &&
          (Best == nullptr || a.Trials[i].FuncValue[0] < Best->FuncValue[0]))
        Best = &a.Trials[i];
    }
  }
  EXPECT_EQ(Evaluations, Method.GetNumberOfTrials());
  ASSERT_NE(Best, nullptr);
  EXPECT_TRUE(SameTrial(*Best, Method.GetOptimEstimation(), N, false));
}

// The trial log as an observer writes exactly what an observer beside it is
// told: a row per trial, in order, every number reading back as its bits.
TEST_P(DriverProcessTest, TrialLogWritesWhatTheObserversSee) {
  const TSearchCase& c = GetParam();
  const int N = c.Search.Dimension;
  const std::string Path = Here.Path() + "/t.csv";
  TRecorder Recorder;
  {
    TTrialLog Log(Path, N);
    TTrialLogObserver LogObserver(&Log);
    const TSolved Run(c.Search, {&LogObserver, &Recorder});
    Log.Close();
  }
  std::vector<std::string> Lines = Split(ReadFile(Path), '\n');
  ASSERT_GE(Lines.size(), 2u);
  EXPECT_EQ(Lines.back(), "");
  Lines.pop_back();
  std::size_t Row = 1;
  long long Evaluations = 0;
  for (const TRecorder::TIteration& Iteration : Recorder.Seen)
    for (const TTrial& t : Iteration.Trials) {
      ASSERT_LT(Row, Lines.size());
      const std::vector<std::string> f = Split(Lines[Row], ',');
      ASSERT_EQ(f.size(), static_cast<std::size_t>(N + 5)) << Lines[Row];
      Evaluations += t.NumOfTrials;
      EXPECT_EQ(f[0], std::to_string(Row));
      EXPECT_EQ(f[1], std::to_string(Iteration.Number));
      EXPECT_TRUE(SameBits(std::strtod(f[2].c_str(), nullptr), t.x)) << Row;
      for (int j = 0; j < N; j++)
        EXPECT_TRUE(SameBits(std::strtod(f[3 + j].c_str(), nullptr), t.y[j]))
            << Row << ", y" << j + 1;
      if (t.index >= 0) {
        EXPECT_TRUE(
            SameBits(std::strtod(f[3 + N].c_str(), nullptr), t.FuncValue[0]))
            << Row;
      } else {
        EXPECT_EQ(f[3 + N], "nan") << Row;
      }
      EXPECT_EQ(f[4 + N], std::to_string(Evaluations));
      Row++;
    }
  EXPECT_EQ(Row, Lines.size());
}

// The outcome is the method's: best trial, counts, accuracy, solve time,
// and the reason the search stopped.
TEST_P(DriverProcessTest, OutcomeAgreesWithTheMethod) {
  const TSearchCase& c = GetParam();
  TRecorder Recorder;
  const TSolved Run(c.Search, {&Recorder});
  const TMethod& Method = Run.Method();
  const TSearchOutcome o = Run.Get().GetOutcome();
  EXPECT_TRUE(
      SameTrial(o.Best, Method.GetOptimEstimation(), c.Search.Dimension));
  EXPECT_EQ(o.IterationCount, Method.GetIterationCount());
  EXPECT_EQ(o.NumPoints, Method.GetNumPoints());
  EXPECT_EQ(o.NumberOfTrials, Method.GetNumberOfTrials());
  EXPECT_TRUE(SameBits(o.AchievedAccuracy, Method.GetAchievedAccuracy()));
  EXPECT_TRUE(SameBits(o.SolveTime, Run.Get().GetSolveTime()));
  EXPECT_EQ(o.Stop, c.Stop);
  EXPECT_EQ(stopReasonOf(Method), c.Stop);
  if (c.Stop == TStopReason::Budget) {
    EXPECT_EQ(o.IterationCount, c.Search.MaxNumOfPoints[0]);
    EXPECT_GE(o.AchievedAccuracy, c.Search.Eps[0]);
  } else {
    EXPECT_LT(o.AchievedAccuracy, c.Search.Eps[0]);
    EXPECT_LT(o.IterationCount, c.Search.MaxNumOfPoints[0]);
  }
}

// Observers never change the search: the same best point, to the last bit,
// and the same counts as a search without any.
TEST_P(DriverProcessTest, ObserversLeaveTheTrajectoryAsItIs) {
  const TSearchCase& c = GetParam();
  TRecorder First, Second;
  const TSolved Observed(c.Search, {&First, &Second});
  const TSolved Plain(c.Search, {});
  const TMethod& a = Observed.Method();
  const TMethod& b = Plain.Method();
  EXPECT_TRUE(SameTrial(a.GetOptimEstimation(), b.GetOptimEstimation(),
                        c.Search.Dimension));
  EXPECT_EQ(a.GetNumberOfTrials(), b.GetNumberOfTrials());
  EXPECT_EQ(a.GetIterationCount(), b.GetIterationCount());
  EXPECT_GT(First.Seen.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Searches, DriverProcessTest,
                         ::testing::ValuesIn(kCases), testsupport::ByName());

}  // namespace
