// The process tree's arithmetic (rank layout of the tree and its workers,
// queue capacity), the construction checks, the results file of a process
// built to write it, and a search ended by a stop request. Runs as a
// one-process MPI job.
#include "process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "samples/problem.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;

struct TPlaceCase {
  int Rank, Level, Parent;
  std::vector<int> Children;
};

void ExpectPlaces(int L, const int* C, const std::vector<TPlaceCase>& Cases) {
  for (const TPlaceCase& c : Cases) {
    const TTreePlace P = LocateInTree(c.Rank, L, C);
    EXPECT_EQ(P.Level, c.Level) << "rank " << c.Rank;
    EXPECT_EQ(P.Parent, c.Parent) << "rank " << c.Rank;
    std::vector<int> Children;
    for (int i = 0; i < P.NumOfChildren; i++)
      Children.push_back(P.FirstChild + i);
    EXPECT_EQ(Children, c.Children) << "rank " << c.Rank;
  }
}

TEST(TreeTest, OneLevel) {
  const int C[1] = {0};
  EXPECT_EQ(TreeSize(1, C), 1);
  ExpectPlaces(1, C, {{0, 0, -1, {}}});
}

TEST(TreeTest, TwoLevelsOfThreeChildren) {
  const int C[2] = {3, 0};
  EXPECT_EQ(TreeSize(2, C), 4);
  ExpectPlaces(
      2, C,
      {{0, 0, -1, {1, 2, 3}}, {1, 1, 0, {}}, {2, 1, 0, {}}, {3, 1, 0, {}}});
}

TEST(TreeTest, ThreeLevelsTwoThenThreeChildren) {
  const int C[3] = {2, 3, 0};
  EXPECT_EQ(TreeSize(3, C), 9);
  ExpectPlaces(3, C,
               {{0, 0, -1, {1, 2}},
                {1, 1, 0, {3, 4, 5}},
                {2, 1, 0, {6, 7, 8}},
                {3, 2, 1, {}},
                {5, 2, 1, {}},
                {6, 2, 2, {}},
                {8, 2, 2, {}}});
}

TEST(TreeTest, FourLevelsAndSaturation) {
  const int C[4] = {2, 2, 2, 0};
  EXPECT_EQ(TreeSize(4, C), 15);
  ExpectPlaces(4, C, {{4, 2, 1, {9, 10}}, {6, 2, 2, {13, 14}}, {14, 3, 6, {}}});
  const int Huge[3] = {2147483647, 2147483647, 0};
  EXPECT_EQ(TreeSize(3, Huge), 2147483648LL);  // saturated, never wraps
}

// Workers come after the tree, consecutive per last-level process in the
// order of its rank.
struct TWorkerLayoutCase {
  const char* Name;
  int Levels;
  std::vector<int> Children;
  int Workers;
  long long JobSize;
  // Rank by rank past the tree: owner and place among its workers.
  std::vector<std::pair<int, int>> Places;
};

void PrintTo(const TWorkerLayoutCase& c, std::ostream* os) { *os << c.Name; }

class WorkerLayoutTest : public ::testing::TestWithParam<TWorkerLayoutCase> {};

TEST_P(WorkerLayoutTest, AfterTheTreePerOwner) {
  const TWorkerLayoutCase& c = GetParam();
  const int* C = c.Children.data();
  const long long Tree = TreeSize(c.Levels, C);
  EXPECT_EQ(JobSizeWithWorkers(c.Levels, C, c.Workers), c.JobSize);
  EXPECT_EQ(JobSizeWithWorkers(c.Levels, C, 0), Tree);
  ASSERT_EQ(static_cast<long long>(c.Places.size()), c.JobSize - Tree);
  for (std::size_t k = 0; k < c.Places.size(); k++) {
    const int Rank = static_cast<int>(Tree + k);
    const TWorkerPlace P = LocateWorker(Rank, c.Levels, C, c.Workers);
    EXPECT_EQ(P.Owner, c.Places[k].first) << "rank " << Rank;
    EXPECT_EQ(P.Index, c.Places[k].second) << "rank " << Rank;
    // The owner is a last-level process, and finds its workers there.
    EXPECT_EQ(LocateInTree(P.Owner, c.Levels, C).Level, c.Levels - 1);
    EXPECT_EQ(FirstWorkerOf(P.Owner, c.Levels, C, c.Workers) + P.Index, Rank);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WorkerLayoutTest,
    ::testing::Values(
        TWorkerLayoutCase{
            "OneLevelThree", 1, {0}, 3, 4, {{0, 0}, {0, 1}, {0, 2}}},
        TWorkerLayoutCase{"ThreeLeavesTwoEach",
                          2,
                          {3, 0},
                          2,
                          10,
                          {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}},
        TWorkerLayoutCase{"SixLeavesOneEach",
                          3,
                          {2, 3, 0},
                          1,
                          15,
                          {{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}}),
    [](const ::testing::TestParamInfo<TWorkerLayoutCase>& Info) {
      return std::string(Info.param.Name);
    });

TEST(WorkerLayoutTest, JobSizeSaturates) {
  const int Huge[2] = {2147483647, 0};
  EXPECT_EQ(LastLevelSize(2, Huge), 2147483647LL);
  EXPECT_EQ(JobSizeWithWorkers(2, Huge, 2147483647), 2147483648LL);
}

TEST(QueueSizeTest, CapacityFromTheBudget) {
  struct {
    int Budget, Capacity;
  } Cases[] = {{1, 1048575},       {1000, 1048575},     {1000000, 1048575},
               {7000000, 1048575}, {16777216, 4194303}, {100000000, 16777215}};
  for (const auto& c : Cases)
    EXPECT_EQ(QueueSizeForBudget(c.Budget), c.Capacity) << c.Budget;
}

// Counts the changes of the best value as the search makes them.
class TCountingProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void DoIteration() override {
    TProcess::DoIteration();
    const TTrial Best = GetMethod()->GetOptimEstimation();
    if (Best.index >= 0 && (!HasBest || Best.FuncValue[0] != Last)) {
      Changes++;
      Last = Best.FuncValue[0];
      HasBest = true;
    }
  }
  int Changes = 0;
  double Last = 0;
  bool HasBest = false;
};

// The sample problem on its box for a process of one level, in a working
// directory of its own (every process empties current_state.dat where it
// runs).
class SampleProcessTest : public ::testing::Test {
 protected:
  SampleProcessTest() { initBounds(A, B); }
  const testsupport::TWorkingDirectory Here{"process"};
  double A[5], B[5];
  const TaskFunction F[1] = {rastrigin};
  const int Dim[1] = {4}, Children[1] = {0};
  const double Eps[2] = {0.01, 0.01};
};
using ResultsFileTest = SampleProcessTest;
using ProcessTest = SampleProcessTest;

TEST_F(ResultsFileTest, OneRecordPerChangeAndOneAtTheEnd) {
  const int Budget[1] = {500};
  {
    // Earlier runs' records are kept: the file is only appended to.
    std::ofstream Old("optim.dat");
    Old << "earlier run\n";
  }
  TCountingProcess Process(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3,
                           10, true, true);
  Process.Solve();
  const std::string Text = ReadFile("optim.dat");
  ASSERT_EQ(Text.rfind("earlier run\n", 0), 0u);
  const std::regex Record(
      "Iteration = [0-9]+\nmin = [-0-9.]+ \n(x\\[[0-3]\\] = [-0-9.]+ \n){4}\n"
      "M\\[0\\] = [0-9.]+ \nNumberOfTrials = [0-9]+\nSolve time = [0-9.]+ "
      "\n\n\n");
  const auto Records =
      std::distance(std::sregex_iterator(Text.begin(), Text.end(), Record),
                    std::sregex_iterator());
  EXPECT_GT(Process.Changes, 5);
  EXPECT_EQ(Records, Process.Changes + 1);
  // The last record is the final result.
  const TTrial Best = Process.GetMethod()->GetOptimEstimation();
  char Tail[256];
  std::snprintf(Tail, sizeof Tail,
                "Iteration = %d\nmin = %lf \nx[0] = %lf \nx[1] = %lf \nx[2] = "
                "%lf \nx[3] = %lf \n\nM[0] = %lf \nNumberOfTrials = %lld\n",
                Process.GetMethod()->GetIterationCount(), Best.FuncValue[0],
                Best.y[0], Best.y[1], Best.y[2], Best.y[3],
                Process.GetMethod()->GetM()[0],
                Process.GetMethod()->GetNumberOfTrials());
  EXPECT_NE(Text.find(Tail), std::string::npos) << Tail;
}

TEST_F(ResultsFileTest, UntouchedWithoutTheFlag) {
  const int Budget[1] = {200};
  TProcess Process(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3, 10, false,
                   true);
  Process.Solve();
  EXPECT_FALSE(std::ifstream("optim.dat").good());
  EXPECT_TRUE(std::ifstream("current_state.dat").good());
}

TEST_F(ProcessTest, ConstructionChecksRaisePlainStrings) {
  const int Budget[2] = {10, 10};
  struct {
    int Levels;
    int Dim[2];
    int Children[2];
    const char* Message;
  } Cases[] = {{0, {4, 0}, {0, 0}, "NumOfTaskLevels is out of range"},
               {21, {4, 0}, {0, 0}, "NumOfTaskLevels is out of range"},
               {1, {3, 0}, {0, 0}, "Illegal value of DimInTaskLevel"},
               {1, {4, 0}, {-1, 0}, "ChildInProcLevel is out of range"},
               {2, {2, 2}, {3, 0}, "Illegal value of ChildInProcLevel"}};
  for (const auto& c : Cases) {
    try {
      TProcess Process(4, A, B, 1, F, c.Levels, c.Dim, c.Children, Budget, Eps,
                       2.3, 10, false, true);
      ADD_FAILURE() << "accepted: " << c.Message;
    } catch (const std::string& Text) {
      EXPECT_EQ(Text, c.Message);
    }
  }
  // The state file was emptied before the first check failed.
  EXPECT_TRUE(std::ifstream("current_state.dat").good());
}

// Records every iteration's trial and the best after it; during iteration
// StopAt (after its boundary, as a signal would land) its stop request is
// set to Signal.
class TStoppedProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void DoIteration() override {
    const int Count = pMethod->GetIterationCount();
    if (Count == StopAt) Request = Signal;
    TProcess::DoIteration();
    // An iteration that found the method's stop evaluated nothing.
    if (pMethod->GetIterationCount() == Count) return;
    Trials.push_back(pMethod->GetCurTrials()[0]);
    Bests.push_back(pMethod->GetOptimEstimation());
  }
  int StopAt = 0, Signal = 0;
  volatile std::sig_atomic_t Request = 0;
  std::vector<TTrial> Trials, Bests;
};

bool SameTrial(const TTrial& a, const TTrial& b) {
  bool Same = a.index == b.index && a.x == b.x &&
              (a.index < 0 || a.FuncValue[0] == b.FuncValue[0]);
  for (int j = 0; j < 4; j++) Same = Same && a.y[j] == b.y[j];
  return Same;
}

struct TStopCase {
  int StopAt, Signal;
};

// On one level a request during an iteration lets that iteration finish
// (its objective call completes) and ends the search at the next
// boundary: the trials are the first of the uninterrupted search, the best
// is its best after as many iterations, and the process tells the signal.
// A request that stays 0 changes nothing.
TEST_F(ProcessTest, AStopRequestEndsTheSearchAtTheNextBoundary) {
  const int Budget[1] = {300};
  TStoppedProcess Whole(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3, 10,
                        false, true);
  Whole.SetStopRequest(&Whole.Request);
  Whole.Solve();
  ASSERT_EQ(Whole.GetInterruptSignal(), 0);
  ASSERT_EQ(Whole.Trials.size(), 299u);
  const TStopCase Cases[] = {{1, SIGINT}, {10, SIGTERM}, {123, SIGTERM}};
  for (const TStopCase& c : Cases) {
    TStoppedProcess Stopped(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3,
                            10, false, true);
    Stopped.StopAt = c.StopAt;
    Stopped.Signal = c.Signal;
    Stopped.SetStopRequest(&Stopped.Request);
    Stopped.Solve();
    EXPECT_EQ(Stopped.GetInterruptSignal(), c.Signal);
    const TMethod* Method = Stopped.GetMethod();
    EXPECT_EQ(Method->GetIterationCount(), c.StopAt + 1);
    EXPECT_EQ(Method->GetNumberOfTrials(), c.StopAt);
    ASSERT_EQ(Stopped.Trials.size(), static_cast<std::size_t>(c.StopAt));
    for (int i = 0; i < c.StopAt; i++)
      EXPECT_TRUE(SameTrial(Stopped.Trials[i], Whole.Trials[i]))
          << "stop at " << c.StopAt << ", trial " << i + 1;
    EXPECT_TRUE(
        SameTrial(Method->GetOptimEstimation(), Whole.Bests[c.StopAt - 1]))
        << "stop at " << c.StopAt;
  }
}

// On a job of one process: workers that are not there, or a count below 0.
TEST_F(ProcessTest, WorkerChecksRaisePlainStrings) {
  const int Budget[1] = {10};
  const int Dim[1] = {4};
  const int Children[1] = {0};
  const std::pair<int, const char*> Cases[] = {{1, "Illegal value of Workers"},
                                               {-1, "Workers is out of range"}};
  for (const auto& c : Cases) {
    try {
      TProcess Process(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3, 10,
                       false, true, c.first);
      ADD_FAILURE() << "accepted: " << c.second;
    } catch (const std::string& Text) {
      EXPECT_EQ(Text, c.second);
    }
  }
  TProcess Plain(4, A, B, 1, F, 1, Dim, Children, Budget, Eps, 2.3, 10, false,
                 true, 0);
  EXPECT_FALSE(Plain.IsWorker());
  EXPECT_EQ(Plain.GetNumOfWorkers(), 0);
  EXPECT_EQ(Plain.GetMethod()->GetNumPoints(), 1);
}

TEST(TimerTest, MeasuresForwardInSeconds) {
  TTimer Timer;
  Timer.Start();
  const double First = Timer.GetTime();
  usleep(20000);
  const double Second = Timer.GetTime();
  EXPECT_GE(First, 0.0);
  EXPECT_GT(Second, First);
  EXPECT_GT(Second, 0.015);
  EXPECT_LT(Second, 5.0);
}

}  // namespace
