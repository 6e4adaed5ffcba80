// pelvaro's failures under the launcher: every command-line error ends the
// job on one and on four processes with its exact report and status 1;
// faults injected inside a child's search or a worker's evaluation (an
// error, a failed allocation, a process that vanishes or crashes) and a
// rank killed from outside (a worker or its owner too) end the whole job in
// bounded time, leaving no process behind.
//
// Borrows the job runner, the program and the fault driver.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/console.h"
#include "support/job.h"

namespace {

using namespace testsupport;

// -------------------------------------------------------------------------
// Command-line errors: the report text of every check, on 1 and 4 ranks.

struct TCommandLineCase {
  const char* Name;
  std::vector<std::string> Args;  // the arguments on one process
  // The arguments on four processes when they must differ: a check that
  // comes after the process count needs a valid tree of four around it.
  std::vector<std::string> ArgsOnFour;
  const char* Function;  // raising function; nullptr for the plain string
  const char* Description;
};

void PrintTo(const TCommandLineCase& c, std::ostream* os) { *os << c.Name; }

// The pieces of one process's report for a case.
std::vector<std::string> ReportPieces(const TCommandLineCase& c) {
  if (c.Function == nullptr) return UnknownReport();
  // The command line is read through the option table.
  return ExceptionReport("samples/options.cpp", c.Function, c.Description);
}

using TCommandLineParam = std::tuple<TCommandLineCase, int>;
class CommandLineErrorTest
    : public testsupport::TScratchParamTest<TCommandLineParam> {};

// Every process parses the same line and reports. One process prints
// exactly its report; of four, each prints it once if the first abort has
// not ended it before, their lines interleaved, and nothing else.
TEST_P(CommandLineErrorTest, EndsWithTheExactReportAndStatusOne) {
  const TCommandLineCase& c = std::get<0>(GetParam());
  const int Processes = std::get<1>(GetParam());
  const std::vector<std::string>& Args =
      Processes == 4 && !c.ArgsOnFour.empty() ? c.ArgsOnFour : c.Args;
  TJobOptions Options;
  Options.LimitSeconds = 60;
  const TJobResult Result =
      RunToEnd(MpiCommand(Processes, PELVARO_BINARY, Args), Dir, Options);
  EXPECT_EQ(Result.Status, 1) << Result.Out << Result.Err;
  const std::vector<std::string> Pieces = ReportPieces(c);
  if (Processes == 1) {
    std::string Whole = "\n";
    for (const std::string& Piece : Pieces) Whole += Piece;
    EXPECT_TRUE(std::regex_match(Result.Out, std::regex(Whole)))
        << "[" << Result.Out << "]";
  } else {
    const int Copies = CountReports(Result.Out, Pieces);
    EXPECT_GE(Copies, 1) << "[" << Result.Out << "]";
    EXPECT_LE(Copies, Processes);
  }
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
}

const std::vector<std::string> kTwoLevels = {"-NumOfTaskLevels", "2",
                                             "-DimInTaskLevel", "2_2_"};
const std::vector<std::string> kTreeOfFour = {"-NumOfTaskLevels",  "2",
                                              "-DimInTaskLevel",   "2_2_",
                                              "-ChildInProcLevel", "3_0_"};

const char* const kParse = "parseArguments";

const TCommandLineCase kCommandLineCases[] = {
    // The scalars, checked as they are read.
    {"DimensionZero",
     {"-Dimension", "0"},
     {},
     kParse,
     "Dimension is out of range\n"},
    {"DimensionTwentyOne",
     {"-Dimension", "21"},
     {},
     kParse,
     "Dimension is out of range\n"},
    {"DimensionEmpty",
     {"-Dimension", ""},
     {},
     kParse,
     "Dimension is out of range\n"},
    {"DimensionNotANumber",
     {"-Dimension", "4x"},
     {},
     "parseInteger",
     "Wrong format!\n"},
    {"DimensionTrailingBlank",
     {"-Dimension", "4 "},
     {},
     "parseInteger",
     "Wrong format!\n"},
    {"NoLevels", {"-NumOfTaskLevels", "0"}, {}, nullptr, nullptr},
    {"NegativeLevels", {"-NumOfTaskLevels", "-3"}, {}, nullptr, nullptr},
    {"TwentyOneLevels",
     {"-NumOfTaskLevels", "21"},
     {},
     kParse,
     "NumOfTaskLevels is out of range\n"},
    {"RTwo", {"-r", "2"}, {}, kParse, "r is out of range\n"},
    {"RNan", {"-r", "nan"}, {}, kParse, "r is out of range\n"},
    {"RNotANumber", {"-r", "2.5.1"}, {}, "parseDouble", "Wrong format!\n"},
    {"MOne", {"-m", "1"}, {}, kParse, "m is out of range\n"},
    {"MSixteen", {"-m", "16"}, {}, kParse, "m is out of range\n"},
    {"FirstFailureWins",
     {"-m", "16", "-Dimension", "9"},
     {},
     kParse,
     "m is out of range\n"},
    {"ScalarsBeforeLists",
     {"-Eps", "0_", "-r", "1"},
     {},
     kParse,
     "r is out of range\n"},
    // A known name with no value after it.
    {"MissingScalarValue", {"-r"}, {}, kParse, "Value of -r is missing"},
    {"MissingListValue",
     {"-Dimension", "4", "-Eps"},
     {},
     kParse,
     "Value of -Eps is missing"},
    // The lists and their counts.
    {"EpsZero",
     Join(kTwoLevels, {"-Eps", "0.01_0_"}),
     {},
     kParse,
     "Epsilon is out of range"},
    {"EpsEmptyItem",
     Join(kTwoLevels, {"-Eps", "0.01__"}),
     {},
     kParse,
     "Epsilon is out of range"},
    {"EpsCount",
     Join(kTwoLevels, {"-Eps", "0.01_"}),
     {},
     kParse,
     "wrong epsilon"},
    {"EpsNotANumber",
     Join(kTwoLevels, {"-Eps", "x_"}),
     {},
     "parseDouble",
     "Wrong format!\n"},
    {"DimCount",
     {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2"},
     {},
     kParse,
     "wrong DimInTaskLevel"},
    {"DimListTooLong",
     {"-DimInTaskLevel", "4_4_4_4_4_4_4_"},
     {},
     kParse,
     "wrong DimInTaskLevel"},
    {"ChildCount",
     Join(kTwoLevels, {"-ChildInProcLevel", "3_"}),
     {},
     kParse,
     "wrong ChildInProcLevel"},
    {"PointsCount",
     {"-MaxNumOfPoints", "5_5_"},
     {},
     kParse,
     "wrong MaxNumOfPoints"},
    // The final checks, in their order.
    {"DimDefaultsForTwoLevels",
     {"-NumOfTaskLevels", "2"},
     {},
     kParse,
     "DimInTaskLevel is out of range"},
    {"DimEmptyItem",
     {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "4__"},
     {},
     kParse,
     "DimInTaskLevel is out of range"},
    {"DimSum",
     {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "3_2_"},
     {},
     kParse,
     "wrong NumOfTaskLevels"},
    {"DimensionAndLevelsDisagree",
     {"-Dimension", "3"},
     {},
     kParse,
     "wrong NumOfTaskLevels"},
    {"ChildAboveLastLevel",
     Join(kTwoLevels, {"-ChildInProcLevel", "0_0_"}),
     {},
     kParse,
     "ChildInProcLevel is out of range"},
    {"ChildOnLastLevel",
     Join(kTwoLevels, {"-ChildInProcLevel", "3_1_"}),
     {},
     kParse,
     "ChildInProcLevel is out of range"},
    {"TreeOfTwo",
     Join(kTwoLevels, {"-ChildInProcLevel", "1_0_"}),
     {},
     kParse,
     "Wrong number of process\n"},
    {"HugeTree",
     {"-Dimension", "3", "-NumOfTaskLevels", "3", "-DimInTaskLevel", "1_1_1_",
      "-ChildInProcLevel", "2147483647_2147483647_0_"},
     {},
     kParse,
     "Wrong number of process\n"},
    {"PointsZero",
     {"-MaxNumOfPoints", "0_"},
     Join(kTreeOfFour, {"-MaxNumOfPoints", "100_0_"}),
     kParse,
     "MaxNumOfPoints is out of range"},
    {"PointsNegative",
     {"-MaxNumOfPoints", "-5_"},
     Join(kTreeOfFour, {"-MaxNumOfPoints", "-5_100_"}),
     kParse,
     "MaxNumOfPoints is out of range"},
};

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrorTest,
    ::testing::Combine(::testing::ValuesIn(kCommandLineCases),
                       ::testing::Values(1, 4)),
    [](const ::testing::TestParamInfo<TCommandLineParam>& Info) {
      return std::string(std::get<0>(Info.param).Name) + "_On" +
             std::to_string(std::get<1>(Info.param));
    });

// -------------------------------------------------------------------------
// Faults inside a child's search, and ranks killed from outside.

// The pids the fault driver's ranks wrote, rank by rank.
std::vector<pid_t> RankPids(const std::string& Dir, int Processes) {
  std::vector<pid_t> Pids;
  for (int Rank = 0; Rank < Processes; Rank++) {
    const std::string Text =
        ReadFile(Dir + "/rank" + std::to_string(Rank) + ".pid");
    Pids.push_back(Text.empty() ? -1 : static_cast<pid_t>(std::stol(Text)));
  }
  return Pids;
}

// Whether every rank of the job has gone, waiting a moment for the
// launcher's last clean-up.
bool AllRanksGone(const std::vector<pid_t>& Pids) {
  for (int Try = 0; Try < 100; Try++) {
    bool AnyAlive = false;
    for (pid_t Pid : Pids)
      if (Pid > 0 && IsAlive(Pid, "fault_driver")) AnyAlive = true;
    if (!AnyAlive) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The tree of four with a worker for each of its three leaves.
const std::vector<std::string> kTreeOfFourWithWorkers =
    testsupport::Join(kTreeOfFour, {"-Workers", "1"});

const std::vector<std::string> kThreeLevels = {"-NumOfTaskLevels",  "3",
                                               "-DimInTaskLevel",   "2_1_1_",
                                               "-ChildInProcLevel", "2_3_0_"};

// The fault driver's settings for a fault of Mode on rank Rank at its
// objective's call After (in slow mode, the pause of every call in
// microseconds).
std::vector<std::string> Fault(const std::string& Mode, int Rank, int After) {
  return {"PELVARO_FAULT=" + Mode, "PELVARO_FAULT_RANK=" + std::to_string(Rank),
          "PELVARO_FAULT_AFTER=" + std::to_string(After)};
}

struct TFaultCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
  std::vector<std::string> Fault;   // the fault driver's settings
  int ExpectedStatus;               // 0: any non-zero status
  std::vector<std::string> Report;  // pieces of the failing rank's report
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.Name; }

class FaultTest : public testsupport::TScratchParamTest<TFaultCase> {};

// The whole job ends, every rank with it, with the failing rank's report
// and the status of its abort.
TEST_P(FaultTest, EndsTheWholeJob) {
  const TFaultCase& c = GetParam();
  TJobOptions Options;
  Options.LimitSeconds = 90;
  Options.Env = c.Fault;
  const TJobResult Result =
      RunToEnd(MpiCommand(c.Processes, FAULT_DRIVER, c.Args), Dir, Options);
  ASSERT_NE(Result.Status, 124) << "the job hung";
  if (c.ExpectedStatus != 0)
    EXPECT_EQ(Result.Status, c.ExpectedStatus) << Result.Out << Result.Err;
  else
    EXPECT_NE(Result.Status, 0) << Result.Out << Result.Err;
  // The failing rank's report once, if it reports; the rest of the console
  // is the top process's progress, as far as it got before the end.
  EXPECT_EQ(
      CountReports(Result.Out, c.Report, "process 0, iteration [0-9]+ \n"),
      c.Report.empty() ? 0 : 1)
      << "[" << Result.Out << "]";
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  EXPECT_TRUE(AllRanksGone(RankPids(Dir, c.Processes)));
}

const std::vector<std::string> kInjectedReport = ExceptionReport(
    "fault_driver.cpp", "injectedObjective", "Injected failure");

INSTANTIATE_TEST_SUITE_P(
    Injected, FaultTest,
    ::testing::Values(
        // An error deep in a three-level tree, after a while of searching.
        TFaultCase{"ErrorInALeafOfThreeLevels", 9, kThreeLevels,
                   Fault("throw", 7, 200), 1, kInjectedReport},
        // The same at the first evaluation of the first leaf.
        TFaultCase{"ErrorAtTheFirstEvaluation", 9, kThreeLevels,
                   Fault("throw", 3, 1), 1, kInjectedReport},
        TFaultCase{"ErrorInALeafOfTwoLevels", 4, kTreeOfFour,
                   Fault("throw", 2, 500), 1, kInjectedReport},
        // Anything else thrown is reported as unknown.
        TFaultCase{"FailedAllocationInALeaf", 9, kThreeLevels,
                   Fault("alloc", 5, 100), 1, UnknownReport()},
        // A rank that ends without MPI (its exit status becomes the
        // job's), and one that crashes.
        TFaultCase{"LeafExitsWithoutMpi",
                   9,
                   kThreeLevels,
                   Fault("exit", 8, 100),
                   7,
                   {}},
        TFaultCase{
            "LeafAborts", 9, kThreeLevels, Fault("abort", 6, 100), 128 + 6, {}},
        // A worker fails as its owner would: the same report, status 1.
        TFaultCase{"ErrorInAWorker",
                   3,
                   {"-Workers", "2"},
                   Fault("throw", 2, 100),
                   1,
                   kInjectedReport},
        TFaultCase{"ErrorInAWorkerAtItsFirstEvaluation",
                   3,
                   {"-Workers", "2"},
                   Fault("throw", 1, 1),
                   1,
                   kInjectedReport},
        // The last worker of the last leaf: ranks 4 to 6 follow the tree.
        TFaultCase{"ErrorInAWorkerOfATree", 7, kTreeOfFourWithWorkers,
                   Fault("throw", 6, 200), 1, kInjectedReport},
        TFaultCase{"WorkerExitsWithoutMpi",
                   7,
                   kTreeOfFourWithWorkers,
                   Fault("exit", 5, 100),
                   7,
                   {}}),
    testsupport::ByName());

struct TKillCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Tree;
  int Victim;  // rank killed with SIGKILL
};

void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.Name; }

class KillTest : public testsupport::TScratchParamTest<TKillCase> {};

// A rank killed in the middle of a long search: the launcher must notice
// and end the job, every rank with it, with a failure status, well before
// the search could have ended by itself.
TEST_P(KillTest, EndsTheJobInBoundedTime) {
  const TKillCase& c = GetParam();
  // 200 microseconds per evaluation: the search would run for minutes.
  TJob Job(MpiCommand(c.Processes, FAULT_DRIVER, c.Tree), Dir,
           Dir + "/stdout.txt", Dir + "/stderr.txt", 240,
           Fault("slow", 0, 200));
  ASSERT_TRUE(Job.Started());

  // Mid-search: the top process has dumped its state at iteration 10.
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadFile(Dir + "/current_state.dat").find("IterationCount = 10\n") ==
         std::string::npos) {
    ASSERT_FALSE(Job.Finished())
        << ReadFile(Dir + "/stdout.txt") << ReadFile(Dir + "/stderr.txt");
    ASSERT_LT(std::chrono::steady_clock::now(), Deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::vector<pid_t> Pids = RankPids(Dir, c.Processes);
  const pid_t Victim = Pids[c.Victim];
  ASSERT_GT(Victim, 0);
  ASSERT_TRUE(IsAlive(Victim, "fault_driver"));
  ASSERT_EQ(kill(Victim, SIGKILL), 0);

  ASSERT_TRUE(Job.WaitFor(60)) << "the job still runs a minute after the kill";
  EXPECT_NE(Job.GetStatus(), 0);
  // The launcher passes on the killed rank's end: 128 + SIGKILL. (Its own
  // words on the error output are not checked: OpenMPI may lose them.)
  EXPECT_EQ(Job.GetStatus(), 128 + SIGKILL) << ReadFile(Dir + "/stderr.txt");
  EXPECT_TRUE(AllRanksGone(Pids));
}

INSTANTIATE_TEST_SUITE_P(
    SigKill, KillTest,
    ::testing::Values(TKillCase{"LeafOfTwoLevels", 4, kTreeOfFour, 3},
                      TKillCase{"MiddleOfThreeLevels", 9, kThreeLevels, 2},
                      TKillCase{"LeafOfThreeLevels", 9, kThreeLevels, 4},
                      TKillCase{"Top", 4, kTreeOfFour, 0},
                      TKillCase{"WorkerOfOneLevel", 3, {"-Workers", "2"}, 2},
                      TKillCase{"WorkerOfALeaf", 7, kTreeOfFourWithWorkers, 5},
                      TKillCase{"OwnerOfWorkers", 7, kTreeOfFourWithWorkers,
                                2}),
    testsupport::ByName());

}  // namespace
