// pelvaro -Resume LOG under the launcher: a run cut short anywhere in its
// trial log (as a kill leaves it, a torn line included) and resumed ends
// exactly as the uninterrupted run, on one process and on trees, twice in
// a row too, and after a real SIGKILL; a log that is not this run's is
// refused with its reason and every file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "outputs/trial_log.h"
#include "support/console.h"
#include "support/job.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;
using testsupport::Join;
using testsupport::MpiCommand;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::TJobResult;
using testsupport::WithoutTime;
using testsupport::Words;
using testsupport::WriteFile;

const std::vector<std::string> Outputs =
    Words("-TrialLog t.csv -Result r.json");
const std::vector<std::string> Resume = Words("-Resume t.csv");

// What a run leaves that a resumed one must give again: the console (its
// solve time aside), the state file, the log, the result document (its
// time aside).
struct TRunFiles {
  int Status = -1;
  // Out: standard output without its solve time, then standard error.
  std::string Raw, Out, State, Log;
  json Result;
};

TRunFiles RunPelvaro(const std::string& Dir, int Processes,
                     const std::vector<std::string>& Args,
                     const std::vector<std::string>& Env = {}) {
  testsupport::TJobOptions Options;
  Options.LimitSeconds = 120;
  Options.Env = Env;
  const TJobResult Job =
      RunToEnd(MpiCommand(Processes, PELVARO_BINARY, Args), Dir, Options);
  TRunFiles Files;
  Files.Status = Job.Status;
  Files.Raw = Job.Out;
  Files.Out = WithoutTime(Job.Out) + Job.Err;
  Files.State = ReadFile(Dir + "/current_state.dat");
  Files.Log = ReadFile(Dir + "/t.csv");
  const std::string Document = ReadFile(Dir + "/r.json");
  if (!Document.empty()) {
    Files.Result = json::parse(Document);
    Files.Result.erase("solve_time");
  }
  return Files;
}

void ExpectSame(const TRunFiles& Resumed, const TRunFiles& Whole,
                const std::string& Label) {
  EXPECT_EQ(Resumed.Status, 0) << Label << "\n" << Resumed.Out;
  EXPECT_EQ(Resumed.Out, Whole.Out) << Label;
  EXPECT_TRUE(Resumed.State == Whole.State) << Label << ": state differs";
  EXPECT_TRUE(Resumed.Log == Whole.Log)
      << Label << ": log of " << Resumed.Log.size() << " bytes, expected "
      << Whole.Log.size();
  EXPECT_EQ(Resumed.Result, Whole.Result) << Label;
}

std::string NewDir(const std::string& Base, const std::string& Name) {
  const std::string Dir = Base + "/" + Name;
  mkdir(Dir.c_str(), 0755);
  return Dir;
}

// Where the log's first row begins.
std::size_t FirstRowStart(const std::string& Log) {
  return Log.find("\n", Log.find("trial,iteration")) + 1;
}

// Waits (40 s at most) until the running job's log at Path has its row of
// trial Trial, or the job has ended.
void WaitForRow(testsupport::TJob* Job, const std::string& Path, int Trial) {
  const std::string Row = "\n" + std::to_string(Trial) + ",";
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (ReadFile(Path).find(Row) == std::string::npos && !Job->Finished() &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Where the field FromEnd places before the end of the log's Kth row (0:
// its last row) begins and ends.
std::pair<std::size_t, std::size_t> FieldAt(const std::string& Log, int K,
                                            int FromEnd) {
  std::size_t Line = FirstRowStart(Log);
  if (K == 0) Line = Log.rfind('\n', Log.size() - 2) + 1;
  for (int i = 1; i < K; i++) Line = Log.find('\n', Line) + 1;
  std::size_t End = Log.find('\n', Line);
  for (int i = 0; i < FromEnd; i++) End = Log.rfind(',', End - 1);
  return {Log.rfind(',', End - 1) + 1, End};
}

std::string FieldOf(const std::string& Log, int K, int FromEnd) {
  const auto [Begin, End] = FieldAt(Log, K, FromEnd);
  return Log.substr(Begin, End - Begin);
}

// The log with that field replaced by Text.
std::string WithField(const std::string& Log, int K, int FromEnd,
                      const std::string& Text) {
  const auto [Begin, End] = FieldAt(Log, K, FromEnd);
  return Log.substr(0, Begin) + Text + Log.substr(End);
}

// The value of the Kth row (its field before the evaluations) -100.
std::string Lowest(const std::string& Log, int K) {
  return WithField(Log, K, 1, "-100");
}

const std::vector<std::string> Tree = Words(
    "-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ -ChildInProcLevel 3_0_ "
    "-MaxNumOfPoints 100_100_");

struct TResumeCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
};

void PrintTo(const TResumeCase& c, std::ostream* os) { *os << c.Name; }

class ResumeTest : public testsupport::TScratchParamTest<TResumeCase> {};

// The log cut at the end of its header (no trial), inside a row (a torn
// line), at random places and after its last row (a finished run resumed):
// each resumed run is the whole run; a resumed log cut and resumed again
// gives it once more.
TEST_P(ResumeTest, EndsAsTheWholeRun) {
  const TResumeCase& c = GetParam();
  const std::vector<std::string> Args = Join(c.Args, Outputs);
  const TRunFiles Whole = RunPelvaro(NewDir(Dir, "whole"), c.Processes, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  ASSERT_NE(Whole.Raw.find("\nSolve time = "), std::string::npos) << Whole.Raw;
  const std::size_t Rows = FirstRowStart(Whole.Log);
  ASSERT_GT(Whole.Log.size(), Rows + 1000);

  std::mt19937 Random(std::hash<std::string>()(c.Name));
  std::uniform_int_distribution<std::size_t> Anywhere(Rows, Whole.Log.size());
  const std::vector<std::size_t> Cuts = {Rows, Rows + 7, Anywhere(Random),
                                         Anywhere(Random), Whole.Log.size()};
  for (std::size_t k = 0; k < Cuts.size(); k++) {
    const std::string Label = "cut at byte " + std::to_string(Cuts[k]);
    const std::string Here = NewDir(Dir, "cut" + std::to_string(k));
    WriteFile(Here + "/t.csv", Whole.Log.substr(0, Cuts[k]));
    const TRunFiles Resumed = RunPelvaro(Here, c.Processes, Join(Args, Resume));
    ExpectSame(Resumed, Whole, Label);
    if (k == 2) {
      // Its log, cut again further on, resumed again.
      const std::size_t Again = (Cuts[k] + Whole.Log.size()) / 2;
      WriteFile(Here + "/t.csv", Resumed.Log.substr(0, Again));
      ExpectSame(RunPelvaro(Here, c.Processes, Join(Args, Resume)), Whole,
                 Label + ", then at " + std::to_string(Again));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResumeTest,
    ::testing::Values(
        TResumeCase{"Defaults", 1, {}},
        TResumeCase{"FineEps", 1, Words("-Eps 0.001_")},
        TResumeCase{"TestClass", 1, Words("-Problem gkls-3d-hard:7")},
        TResumeCase{"Plugin", 1, {"-Plugin", EXAMPLE_PLUGIN}},
        // The log's index column replayed: trials stopped at each of the
        // constraints and feasible ones.
        TResumeCase{"Constrained", 1,
                    Words("-Problem g24 -Eps 0.001_ -Reserve 0.005")},
        TResumeCase{"ConstrainedTwoLevels", 4,
                    Words("-Problem g08 -NumOfTaskLevels 2 -DimInTaskLevel "
                          "1_1_ -ChildInProcLevel 3_0_ -MaxNumOfPoints "
                          "300_200_ -Eps 0.001_0.001_")},
        // The replayed trials carry the local searches' evaluations.
        TResumeCase{"Variants", 1,
                    Words("-Problem gkls-2d-simple:3 -r 4 -AlternateQ 30 "
                          "-LocalEvery 4 -LocalSearch 40 -Eps 1e-6_ "
                          "-MaxNumOfPoints 400_")},
        // The same with BOBYQA's local searches, whose points depend on
        // every value before them.
        TResumeCase{"VariantsBobyqa", 1,
                    Words("-Problem gkls-2d-simple:3 -r 4 -LocalEvery 4 "
                          "-LocalSearch 40 -LocalMethod bobyqa -Eps 1e-6_ "
                          "-MaxNumOfPoints 400_")},
        // The adaptive setting's restarts, chosen from the replayed trials.
        TResumeCase{"AdaptiveRestarts", 1,
                    Words("-Problem gkls-2d-hard:4 -Method adaptive -LocalStop "
                          "0 -Eps 1e-9_ -MaxNumOfPoints 700_")},
        // To its own stop, the iteration before which polishes the result.
        TResumeCase{"AdaptiveOwnStop", 1,
                    Words("-Problem gkls-2d-hard:4 -Method adaptive")},
        // Eight coordinates on one level at the m they resolve, and ten on
        // a tree of two levels of five: the log's rows hold every one.
        TResumeCase{"EightVariables", 1,
                    Words("-Dimension 8 -DimInTaskLevel 8_ -Problem "
                          "gkls-8d-simple:2 -m 6 -Method adaptive -Eps 1e-6_ "
                          "-MaxNumOfPoints 600_")},
        TResumeCase{"TenVariablesTwoLevels", 3,
                    Words("-Dimension 10 -NumOfTaskLevels 2 -DimInTaskLevel "
                          "5_5_ -ChildInProcLevel 2_0_ -Problem "
                          "gkls-10d-hard:3 -MaxNumOfPoints 60_80_")},
        // Tuned constants rebuilt from the replayed trials, with workers.
        TResumeCase{"LocalTuningWorkers", 3,
                    Words("-Problem gkls-2d-simple:3 -r 7 -LocalTuning 1 "
                          "-Workers 2 -Eps 1e-6_ -MaxNumOfPoints 300_")},
        TResumeCase{"TwoLevelsVariants", 4,
                    Words("-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ "
                          "-ChildInProcLevel 3_0_ -MaxNumOfPoints 200_150_ "
                          "-LocalEvery 4 -LocalSearch 30")},
        TResumeCase{"TwoLevels", 4,
                    Words("-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ "
                          "-ChildInProcLevel 3_0_ -MaxNumOfPoints 400_300_")},
        // Children whose searches value nothing: every trial of the top
        // level is one without a value.
        TResumeCase{"ChildrenValuingNothing", 3,
                    Words("-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ "
                          "-ChildInProcLevel 2_0_ -MaxNumOfPoints 300_1_")},
        // The owner's rows replayed without its workers, then the workers
        // asked for the rest.
        TResumeCase{"OneLevelWorkers", 3, Words("-Workers 2")},
        TResumeCase{"OneLevelWorkersVirtualChoice", 4,
                    Words("-Workers 3 -PointChoice virtual")},
        TResumeCase{"TwoLevelsWorkers", 7,
                    Words("-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ "
                          "-ChildInProcLevel 3_0_ -MaxNumOfPoints 400_300_ "
                          "-Workers 1")},
        TResumeCase{
            "ThreeLevels", 7,
            Words("-NumOfTaskLevels 3 -DimInTaskLevel 2_1_1_ "
                  "-ChildInProcLevel 2_2_0_ -MaxNumOfPoints 150_40_40_")}),
    testsupport::ByName());

// A log cut after whole lines in the middle of an iteration's local search
// rows (a kill during the iteration's write): that iteration is made again,
// and the run ends as the whole run. The cut leaves as many rows of the
// iteration as it makes trials on the curve, so only the rows' x tells
// that it is not whole.
using LocalRowsTest = testsupport::TScratchTest;

TEST_F(LocalRowsTest, ACutInsideTheLocalSearchRowsResumesToTheWholeRun) {
  const std::vector<std::string> Args =
      Join(Words("-Problem gkls-2d-simple:3 -r 4 -LocalEvery 4 -LocalSearch 40 "
                 "-Eps 1e-6_ -MaxNumOfPoints 400_"),
           Outputs);
  const TRunFiles Whole = RunPelvaro(NewDir(Dir, "whole"), 1, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  const TTrialLogContents Log = readTrialLog(Dir + "/whole/t.csv");
  std::size_t Cut = 0;
  for (std::size_t i = 1; i + 1 < Log.Rows.size() && Cut == 0; i++)
    if (std::isnan(Log.Rows[i].x) && std::isnan(Log.Rows[i + 1].x) &&
        !std::isnan(Log.Rows[i - 1].x))
      Cut = Log.Rows[i].EndOffset;
  ASSERT_GT(Cut, 0u) << "no local search of two rows or more";
  const std::string Here = NewDir(Dir, "cut");
  WriteFile(Here + "/t.csv", Whole.Log.substr(0, Cut));
  ExpectSame(RunPelvaro(Here, 1, Join(Args, Resume)), Whole,
             "cut after one local row");
}

// A real kill: the run is killed (SIGKILL to the whole job) while its
// objective holds it in the middle of the search; resumed, it ends as the
// whole run.
using KilledRunTest = testsupport::TScratchTest;

TEST_F(KilledRunTest, ResumesToTheWholeRun) {
  const std::vector<std::string> Args = Join({"-Plugin", HELD_PLUGIN}, Outputs);
  const std::string WholeDir = NewDir(Dir, "whole");
  WriteFile(WholeDir + "/release", "");
  const TRunFiles Whole = RunPelvaro(WholeDir, 1, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;

  const std::string Here = NewDir(Dir, "killed");
  {
    testsupport::TJob Job(MpiCommand(1, PELVARO_BINARY, Args), Here,
                          Here + "/stdout.txt", Here + "/stderr.txt", 120);
    ASSERT_TRUE(Job.Started());
    // Held at its 300th evaluation: 299 rows are out by then.
    WaitForRow(&Job, Here + "/t.csv", 299);
    ASSERT_FALSE(Job.Finished());
  }  // the job's destructor kills its process group with SIGKILL
  // The rank, in a process group of its own, outlives the launcher for a
  // moment; it must be gone before the log is read and resumed.
  const pid_t Rank =
      static_cast<pid_t>(std::stol(ReadFile(Here + "/held.pid")));
  for (int Wait = 0; Wait < 300 && testsupport::IsAlive(Rank, "pelvaro");
       Wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(testsupport::IsAlive(Rank, "pelvaro"));
  const std::string Killed = ReadFile(Here + "/t.csv");
  ASSERT_EQ(Killed, Whole.Log.substr(0, Killed.size()));
  ASSERT_LT(Killed.size(), Whole.Log.size());
  WriteFile(Here + "/release", "");
  ExpectSame(RunPelvaro(Here, 1, Join(Args, Resume)), Whole, "after SIGKILL");
}

// A plug-in that crashes the process at its 50th call: the run ends by the
// signal with 49 trials in its log; once the cause is fixed (here: the
// crash switched off), the resumed run ends as the whole run.
TEST_F(KilledRunTest, ResumesAfterTheObjectiveCrashed) {
  const std::vector<std::string> Args =
      Join({"-Plugin", CRASHING_PLUGIN}, Outputs);
  const std::vector<std::string> Fixed = {"PELVARO_PLUGIN_CRASH_AT=0"};
  const TRunFiles Whole = RunPelvaro(NewDir(Dir, "whole"), 1, Args, Fixed);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  const std::string Here = NewDir(Dir, "crashed");
  const TRunFiles Crashed = RunPelvaro(Here, 1, Args);
  ASSERT_EQ(Crashed.Status, 128 + SIGSEGV) << Crashed.Out;
  ASSERT_EQ(readTrialLog(Here + "/t.csv").Rows.size(), 49u);
  ExpectSame(RunPelvaro(Here, 1, Join(Args, Resume), Fixed), Whole,
             "after the crash");
}

// A two-level run stopped by SIGTERM to the launcher in the middle of its
// search ("interrupted", the log ending at an iteration boundary) and
// resumed ends as the whole run.
TEST_F(KilledRunTest, ResumesAfterAStopBySigterm) {
  const std::vector<std::string> Args = Join(
      Join({"-Plugin", CRASHING_PLUGIN},
           Words("-NumOfTaskLevels 2 -DimInTaskLevel 1_1_ -ChildInProcLevel "
                 "2_0_ -MaxNumOfPoints 120_30_ -Eps 0.000001_0.01_")),
      Outputs);
  const std::vector<std::string> Slow = {"PELVARO_PLUGIN_CRASH_AT=0"};
  const TRunFiles Whole = RunPelvaro(NewDir(Dir, "whole"), 3, Args, Slow);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  const std::string Here = NewDir(Dir, "stopped");
  {
    testsupport::TJob Job(MpiCommand(3, PELVARO_BINARY, Args), Here,
                          Here + "/stdout.txt", Here + "/stderr.txt", 120,
                          Slow);
    ASSERT_TRUE(Job.Started());
    WaitForRow(&Job, Here + "/t.csv", 20);
    const std::vector<pid_t> Launcher = testsupport::ChildPids(Job.GetPid());
    ASSERT_EQ(Launcher.size(), 1u);
    ASSERT_EQ(kill(Launcher[0], SIGTERM), 0);
    ASSERT_TRUE(Job.WaitFor(60));
  }
  ASSERT_EQ(json::parse(ReadFile(Here + "/r.json"))["status"], "interrupted");
  const std::size_t Stopped = readTrialLog(Here + "/t.csv").Rows.size();
  ASSERT_LT(Stopped, readTrialLog(Dir + "/whole/t.csv").Rows.size());
  ExpectSame(RunPelvaro(Here, 3, Join(Args, Resume), Slow), Whole,
             "after SIGTERM at trial " + std::to_string(Stopped));
}

// A log whose last row's value is not the objective's (-100, far below the
// minimum): the last iteration is made again, not replayed, so the resumed
// run ends as the whole run, never reporting the logged value; on one
// level and on a tree, where the value is a child search's.
class ResumeLastTest : public ResumeTest {};

TEST_P(ResumeLastTest, MakesTheLastIterationAgain) {
  const TResumeCase& c = GetParam();
  const std::vector<std::string> Args = Join(c.Args, Outputs);
  const TRunFiles Whole = RunPelvaro(NewDir(Dir, "whole"), c.Processes, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  const std::string Here = NewDir(Dir, "lowered");
  WriteFile(Here + "/t.csv", Lowest(Whole.Log, 0));
  ExpectSame(RunPelvaro(Here, c.Processes, Join(Args, Resume)), Whole,
             "last value lowered");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResumeLastTest,
    ::testing::Values(TResumeCase{"OneLevel", 1, Words("-Problem grishagin:5")},
                      TResumeCase{"Tree", 4, Tree}),
    testsupport::ByName());

// Counts past 2^32 in a tree's log, each one a child search can make (with
// local searches of 1000 evaluations, up to 3 * 10^9): the resumed run
// counts them in 64 bits, in the report, the result document and the log.
TEST_F(KilledRunTest, CountsEvaluationsIn64Bits) {
  const std::vector<std::string> Args =
      Join(Words("-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ -ChildInProcLevel "
                 "3_0_ -MaxNumOfPoints 60_3000000_ -Eps 0.01_0.01_ "
                 "-LocalEvery 4 -LocalSearch 1000"),
           Outputs);
  const TRunFiles Whole = RunPelvaro(Dir, 4, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  // Trial 1 costs 2.9e9 more, trial 2 as much again: every later count is
  // 5.8e9 above the whole run's.
  const long long More = 2900000000;
  std::string Log = Whole.Log;
  const std::size_t Rows = readTrialLog(Dir + "/t.csv").Rows.size();
  for (std::size_t k = 1; k <= Rows; k++) {
    const int K = static_cast<int>(k);
    const long long Count = std::stoll(FieldOf(Log, K, 0));
    Log = WithField(Log, K, 0, std::to_string(Count + (k == 1 ? 1 : 2) * More));
  }
  WriteFile(Dir + "/t.csv", Log);
  const TRunFiles Resumed = RunPelvaro(Dir, 4, Join(Args, Resume));
  ASSERT_EQ(Resumed.Status, 0) << Resumed.Out;
  const long long Trials = Whole.Result["trials"].get<long long>() + 2 * More;
  EXPECT_EQ(Resumed.Result["trials"].get<long long>(), Trials);
  EXPECT_NE(
      Resumed.Raw.find("\nNumberOfTrials = " + std::to_string(Trials) + "\n"),
      std::string::npos)
      << Resumed.Raw;
  EXPECT_EQ(std::stoll(FieldOf(Resumed.Log, 0, 0)),
            std::stoll(FieldOf(Whole.Log, 0, 0)) + 2 * More);
}

// ------------------------------------------------------------- refusals

struct TRefusalCase {
  const char* Name;
  // The log as the refused run finds it, from the whole run's.
  std::string (*Damage)(const std::string& Log);
  // Options added to the resumed run's (another run's).
  std::vector<std::string> More;
  std::string Message;
  // Refused before any process is built: the state file is untouched too.
  // A point or a value that differs is found during the replay, after the
  // processes have emptied it.
  bool StateKept = true;
  // The run, when not the one-level run of grishagin:5.
  int Processes = 1;
  std::vector<std::string> Run =
      Words("-Problem grishagin:5 -MaxNumOfPoints 300_");
};

void PrintTo(const TRefusalCase& c, std::ostream* os) { *os << c.Name; }

// The log with its Kth row's x (the third field) replaced by Text.
std::string WithX(const std::string& Log, int K, const std::string& Text) {
  std::size_t Line = FirstRowStart(Log);
  for (int i = 1; i < K; i++) Line = Log.find('\n', Line) + 1;
  const std::size_t Begin = Log.find(',', Log.find(',', Line) + 1) + 1;
  const std::size_t End = Log.find(',', Begin);
  return Log.substr(0, Begin) + Text + Log.substr(End);
}

class ResumeRefusalTest : public testsupport::TScratchParamTest<TRefusalCase> {
};

// The job ends with the error report naming the reason; the log and an
// earlier result document are untouched, and so is the state file.
TEST_P(ResumeRefusalTest, NamesTheReasonAndTouchesNothing) {
  const TRefusalCase& c = GetParam();
  const std::vector<std::string> Args = Join(c.Run, Outputs);
  const TRunFiles Whole = RunPelvaro(Dir, c.Processes, Args);
  ASSERT_EQ(Whole.Status, 0) << Whole.Out;
  const std::string Log = c.Damage(Whole.Log);
  WriteFile(Dir + "/t.csv", Log);
  const std::string Document = ReadFile(Dir + "/r.json");
  const TRunFiles Refused =
      RunPelvaro(Dir, c.Processes, Join(Join(Args, c.More), Resume));
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Out.find("function: resumeRun\nDESCRIPTION: " + c.Message),
            std::string::npos)
      << Refused.Out;
  EXPECT_TRUE(Refused.Log == Log) << "the log changed";
  EXPECT_EQ(ReadFile(Dir + "/r.json"), Document);
  if (c.StateKept) {
    EXPECT_TRUE(Refused.State == Whole.State) << "the state file changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, ResumeRefusalTest,
    ::testing::Values(
        TRefusalCase{"AnotherRun", [](const std::string& Log) { return Log; },
                     Words("-r 3"),
                     "Cannot resume from t.csv: the log was made with r = "
                     "2.3, this run has r = 3"},
        TRefusalCase{"AnotherMethod",
                     [](const std::string& Log) { return Log; },
                     Words("-Method adaptive -r 2.3 -m 10"),
                     "Cannot resume from t.csv: the log was made without "
                     "Method, this run has Method = adaptive"},
        TRefusalCase{"AnotherObjective",
                     [](const std::string& Log) { return Log; },
                     Words("-Problem grishagin:6"),
                     "Cannot resume from t.csv: the log was made with "
                     "Objective = grishagin:5, this run has Objective = "
                     "grishagin:6"},
        TRefusalCase{"AnotherFormat",
                     [](const std::string& Log) {
                       return "# pelvaro trial log 3" +
                              Log.substr(Log.find('\n'));
                     },
                     {},
                     "Cannot resume from t.csv: t.csv is of trial log format "
                     "3; this program reads formats 1 and 2"},
        TRefusalCase{
            "NotATrialLog",
            [](const std::string&) { return std::string("x,y\n1,2\n"); },
            {},
            "Cannot resume from t.csv: t.csv is not a trial log "
            "(line 1: x,y)"},
        TRefusalCase{"NoHeader",
                     [](const std::string& Log) {
                       return Log.substr(Log.find("trial,iteration"));
                     },
                     {},
                     "Cannot resume from t.csv: the log names no run (it has "
                     "no header)"},
        TRefusalCase{
            "DamagedLineBeforeTheEnd",
            [](const std::string& Log) { return WithX(Log, 4, "0.5x"); },
            {},
            "Cannot resume from t.csv: t.csv, line 16: x is not a "
            "number ('0.5x')"},
        TRefusalCase{
            "PointsThisSearchDoesNotPlace",
            [](const std::string& Log) { return WithX(Log, 7, "0.25"); },
            {},
            "Cannot resume from t.csv: trial 7 (iteration 7) has x = "
            "0.25 in the log, this search places ",
            false},
        // A value the objective does not give, where it would be the best
        // so far: evaluated again and refused, on one level and above it
        // (the child's best point valued by the top process).
        TRefusalCase{"ValueTheObjectiveDoesNotGive",
                     [](const std::string& Log) { return Lowest(Log, 20); },
                     {},
                     "Cannot resume from t.csv: trial 20 (iteration 20) has "
                     "value -100 in the log, the objective gives ",
                     false},
        TRefusalCase{"ChildValueTheObjectiveDoesNotGive",
                     [](const std::string& Log) { return Lowest(Log, 20); },
                     {},
                     "Cannot resume from t.csv: trial 20 (iteration 7) has "
                     "value -100 in the log, the objective gives ",
                     false,
                     4,
                     Tree},
        // A value of the last iteration but one (the run's 298th of 299)
        // that the objective does not give and that is not a best (raised
        // to 100): it steers the search elsewhere in the iteration made
        // again, whose points are checked before anything is evaluated or
        // written.
        TRefusalCase{"ValueThatSteersTheLastIteration",
                     [](const std::string& Log) {
                       const auto Rows = std::count(
                           Log.begin() + FirstRowStart(Log), Log.end(), '\n');
                       return WithField(Log, static_cast<int>(Rows) - 1, 1,
                                        "100");
                     },
                     {},
                     "Cannot resume from t.csv: trial 299 (iteration 299) has "
                     "x = ",
                     false},
        // A count no child search can make (a count below the row before
        // is the reader's refusal, with the line named).
        TRefusalCase{
            "ChildCountTooLarge",
            [](const std::string& Log) {
              // Cut after iteration 4, whose last row costs 10^12.
              const std::string Upto =
                  Log.substr(0, FieldAt(Log, 12, 0).second + 1);
              const long long Before = std::stoll(FieldOf(Log, 11, 0));
              return WithField(Upto, 12, 0,
                               std::to_string(Before + 1000000000000));
            },
            {},
            "Cannot resume from t.csv, line 24: trial 12 (iteration 4) costs "
            "1000000000000 evaluations in the log, a search of the "
            "level below makes 0 to 101; the log is not this run's",
            true,
            4,
            Tree}),
    testsupport::ByName());

}  // namespace
