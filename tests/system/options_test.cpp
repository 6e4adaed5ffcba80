// pelvaro under the MPI launcher on the command lines a person mistypes or
// shortens: the warnings for unknown names on standard error with the
// search untouched, -Strict yes refusing them, the line of detail after a
// refusal of the process count or of the problem, the dimension taken from
// the problem or from a plug-in, and the warning for a plug-in without
// bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/job.h"
#include "support/test_support.h"

namespace {

using testsupport::CountReports;
using testsupport::ExceptionReport;
using testsupport::Join;
using testsupport::MpiCommand;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::Split;
using testsupport::TJobResult;
using testsupport::WithoutTime;
using testsupport::Words;

// A finished job and the state file it left.
struct TRun {
  TJobResult Job;
  std::string State;
};

// A job of Processes ranks with Args in a fresh directory under Dir.
TRun RunJob(const std::string& Dir, int Processes,
            const std::vector<std::string>& Args) {
  static int Count = 0;
  const std::string Here = Dir + "/run" + std::to_string(++Count);
  mkdir(Here.c_str(), 0755);
  testsupport::TJobOptions Options;
  Options.LimitSeconds = 120;
  TRun Run;
  Run.Job =
      RunToEnd(MpiCommand(Processes, PELVARO_BINARY, Args), Here, Options);
  Run.State = ReadFile(Here + "/current_state.dat");
  return Run;
}

// The lines of Text that begin with "pelvaro: ", pelvaro's own notes on
// standard error (the launcher adds its own lines there on an abort).
std::vector<std::string> Notes(const std::string& Text) {
  std::vector<std::string> Lines;
  for (const std::string& Line : Split(Text, '\n'))
    if (Line.rfind("pelvaro: ", 0) == 0) Lines.push_back(Line);
  return Lines;
}

const std::string Warning = "pelvaro: warning: unknown option ";

// ---------------------------------------------------------------- warnings

struct TWarningCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
  std::vector<std::string> Plain;  // the same line without the mistakes
  std::vector<std::string> Err;    // standard error, line by line
};

void PrintTo(const TWarningCase& c, std::ostream* os) { *os << c.Name; }

class WarningTest : public testsupport::TScratchParamTest<TWarningCase> {};

// The top process alone warns, once per name, and nothing else is printed
// there; the search and its report are those of the line without them.
TEST_P(WarningTest, OnStandardErrorWithTheSearchUnchanged) {
  const TWarningCase& c = GetParam();
  const TRun Mistyped = RunJob(Dir, c.Processes, c.Args);
  const TRun Plain = RunJob(Dir, c.Processes, c.Plain);
  ASSERT_EQ(Mistyped.Job.Status, 0) << Mistyped.Job.Out << Mistyped.Job.Err;
  ASSERT_EQ(Plain.Job.Status, 0) << Plain.Job.Err;
  EXPECT_TRUE(testsupport::HasReport(Plain.Job.Out)) << Plain.Job.Out;
  EXPECT_EQ(WithoutTime(Mistyped.Job.Out), WithoutTime(Plain.Job.Out));
  EXPECT_EQ(Mistyped.State, Plain.State);
  std::string Err;
  for (const std::string& Line : c.Err) Err += Line + "\n";
  EXPECT_EQ(Mistyped.Job.Err, Err);
  EXPECT_EQ(Plain.Job.Err, "");
}

const std::vector<std::string> Grishagin = {
    "-Problem", "grishagin:1", "-Dimension", "2", "-DimInTaskLevel", "2_"};
const std::vector<std::string> Tree = {
    "-Problem",        "grishagin:3", "-NumOfTaskLevels",  "2",
    "-DimInTaskLevel", "1_1_",        "-ChildInProcLevel", "3_0_",
    "-MaxNumOfPoints", "100_100_"};

INSTANTIATE_TEST_SUITE_P(
    Lines, WarningTest,
    ::testing::Values(
        TWarningCase{"WrongCase",
                     1,
                     Join(Grishagin, {"-eps", "0.001_"}),
                     Grishagin,
                     {Warning + "-eps (skipped with its value 0.001_); did "
                                "you mean -Eps?"}},
        TWarningCase{"SeveralInOrder",
                     1,
                     Join({"--Eps", "0.001_", "-n", "4"},
                          Join(Grishagin, {"-Problem=grishagin:1"})),
                     Grishagin,
                     {Warning + "--Eps (skipped with its value 0.001_); did "
                                "you mean -Eps?",
                      Warning + "-n (skipped with its value 4); the "
                                "launcher's -n goes before the program "
                                "(mpiexec -n 4 pelvaro ...)",
                      Warning + "-Problem=grishagin:1 (skipped; no value "
                                "follows it); did you mean -Problem?"}},
        // The flag swallows -Problem, and the pair after it is skipped too.
        TWarningCase{
            "OutOfStep",
            1,
            Join({"-verbose", "-Problem", "grishagin:5", "-h"}, Grishagin),
            Grishagin,
            {Warning + "-verbose (skipped with its value -Problem) "
                       "(-Problem was taken as its value: the "
                       "options after it are out of step)",
             Warning + "grishagin:5 (skipped with its value -h)"}},
        TWarningCase{"NothingClose",
                     1,
                     Join(Grishagin, {"-xyzzy", "5"}),
                     Grishagin,
                     {Warning + "-xyzzy (skipped with its value 5)"}},
        TWarningCase{"OnceOnATree",
                     4,
                     Join({"-Dimensio", "2"}, Tree),
                     Tree,
                     {Warning + "-Dimensio (skipped with its value 2); did "
                                "you mean -Dimension?"}}),
    testsupport::ByName());

// ------------------------------------------------------------------ strict

using StrictTest = testsupport::TScratchTest;

// The unknown name is a refusal like any other: the report, status 1, and
// no warning, on every process of the job.
TEST_F(StrictTest, RefusesAnUnknownName) {
  for (int Processes : {1, 2}) {
    SCOPED_TRACE(Processes);
    const TRun Run = RunJob(
        Dir, Processes,
        Join(Grishagin, {"-Strict", "yes", "-eps", "0.001_", "-xyzzy", "1"}));
    EXPECT_EQ(Run.Job.Status, 1);
    const int Reports = CountReports(
        Run.Job.Out, ExceptionReport("options.cpp", "parseArguments",
                                     "Option -eps is unknown"));
    EXPECT_GE(Reports, 1) << Run.Job.Out;
    EXPECT_LE(Reports, Processes) << Run.Job.Out;
    EXPECT_EQ(Run.Job.Err.find("pelvaro:"), std::string::npos) << Run.Job.Err;
  }
}

// A refusal that comes before the parse reads -Strict: still no warning,
// since the line asks for the strict reading.
TEST_F(StrictTest, NoWarningWhenAnEarlierCheckRefuses) {
  const TRun Run = RunJob(Dir, 1, {"-m", "16", "-Strict", "yes", "-eps", "1"});
  EXPECT_EQ(Run.Job.Status, 1);
  EXPECT_EQ(CountReports(Run.Job.Out,
                         ExceptionReport("options.cpp", "parseArguments",
                                         "m is out of range\n")),
            1)
      << Run.Job.Out;
  EXPECT_EQ(Run.Job.Err.find("pelvaro:"), std::string::npos) << Run.Job.Err;
}

TEST_F(StrictTest, LetsAKnownLineRunAsItIs) {
  const TRun Strict = RunJob(Dir, 1, Join(Grishagin, {"-Strict", "yes"}));
  const TRun Plain = RunJob(Dir, 1, Grishagin);
  ASSERT_EQ(Strict.Job.Status, 0) << Strict.Job.Out;
  EXPECT_EQ(WithoutTime(Strict.Job.Out), WithoutTime(Plain.Job.Out));
  EXPECT_EQ(Strict.Job.Err, "");
}

// ----------------------------------------------------------------- details

struct TDetailCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
  std::string Description;
  std::string Detail;  // "" for none
};

void PrintTo(const TDetailCase& c, std::ostream* os) { *os << c.Name; }

class RefusalDetailTest : public testsupport::TScratchParamTest<TDetailCase> {};

// The report on standard output, and the top process's one line of detail
// on standard error.
TEST_P(RefusalDetailTest, FollowsTheReportOnStandardError) {
  const TDetailCase& c = GetParam();
  const TRun Run = RunJob(Dir, c.Processes, c.Args);
  EXPECT_EQ(Run.Job.Status, 1);
  const int Reports = CountReports(
      Run.Job.Out,
      ExceptionReport("options.cpp", "parseArguments", c.Description));
  EXPECT_GE(Reports, 1) << Run.Job.Out;
  EXPECT_LE(Reports, c.Processes) << Run.Job.Out;
  const std::vector<std::string> Expected =
      c.Detail.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{"pelvaro: " + c.Detail};
  EXPECT_EQ(Notes(Run.Job.Err), Expected) << Run.Job.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalDetailTest,
    ::testing::Values(
        TDetailCase{"OneProcessOnTwo",
                    2,
                    {"-MaxNumOfPoints", "5_"},
                    "Wrong number of process\n",
                    "the tree of -ChildInProcLevel 0_ needs 1 process; the "
                    "job has 2"},
        TDetailCase{"FourProcessesOnOne",
                    1,
                    {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                     "-ChildInProcLevel", "3_0_"},
                    "Wrong number of process\n",
                    "the tree of -ChildInProcLevel 3_0_ needs 4 processes; "
                    "the job has 1"},
        TDetailCase{"FourProcessesOnThree",
                    3,
                    {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                     "-ChildInProcLevel", "3_0_"},
                    "Wrong number of process\n",
                    "the tree of -ChildInProcLevel 3_0_ needs 4 processes; "
                    "the job has 3"},
        TDetailCase{"UnknownProblem",
                    1,
                    {"-Problem", "sphere"},
                    "Problem is unknown",
                    "unknown problem 'sphere'; the problems are rastrigin, "
                    "grishagin:K and gkls-<N>d-<simple|hard>:K with N from 2 "
                    "to 5 and K from 1 to 100"},
        TDetailCase{
            "NoneForAClearMessage", 1, {"-m", "16"}, "m is out of range\n", ""},
        // The sample's line is read as it is: no level is filled in.
        TDetailCase{"SampleDimensionAlone",
                    1,
                    {"-Dimension", "3"},
                    "wrong NumOfTaskLevels",
                    ""}),
    testsupport::ByName());

// ------------------------------------------------ dimension from the problem

struct TSameCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Short;  // the dimension left out
  std::vector<std::string> Full;   // the same search spelt out
  std::size_t N;
};

void PrintTo(const TSameCase& c, std::ostream* os) { *os << c.Name; }

class DimensionFromTheProblemTest
    : public testsupport::TScratchParamTest<TSameCase> {};

// The same search: report and state file, nothing on standard error.
TEST_P(DimensionFromTheProblemTest, SearchesAsIfItWereGiven) {
  const TSameCase& c = GetParam();
  const TRun Short = RunJob(Dir, c.Processes, c.Short);
  const TRun Full = RunJob(Dir, c.Processes, c.Full);
  ASSERT_EQ(Short.Job.Status, 0) << Short.Job.Out << Short.Job.Err;
  ASSERT_EQ(Full.Job.Status, 0) << Full.Job.Out << Full.Job.Err;
  EXPECT_EQ(testsupport::ParseReport(Full.Job.Out).X.size(), c.N);
  EXPECT_EQ(WithoutTime(Short.Job.Out), WithoutTime(Full.Job.Out));
  EXPECT_GT(Full.State.size(), 100u);
  EXPECT_EQ(Short.State, Full.State);
  EXPECT_EQ(Short.Job.Err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DimensionFromTheProblemTest,
    ::testing::Values(
        TSameCase{"Grishagin",
                  1,
                  {"-Problem", "grishagin:1"},
                  {"-Problem", "grishagin:1", "-Dimension", "2",
                   "-DimInTaskLevel", "2_"},
                  2},
        TSameCase{"Gkls",
                  1,
                  {"-Problem", "gkls-3d-hard:4", "-Eps", "0.05_"},
                  {"-Problem", "gkls-3d-hard:4", "-Eps", "0.05_", "-Dimension",
                   "3", "-DimInTaskLevel", "3_"},
                  3},
        TSameCase{"PluginsOwn",
                  1,
                  {"-Plugin", EXAMPLE_PLUGIN},
                  {"-Plugin", EXAMPLE_PLUGIN, "-Dimension", "3",
                   "-DimInTaskLevel", "3_"},
                  3},
        // The levels given stand; only the dimension is filled in.
        TSameCase{
            "PluginsOwnOnATree",
            4,
            {"-Plugin", EXAMPLE_PLUGIN, "-NumOfTaskLevels", "2",
             "-DimInTaskLevel", "1_2_", "-ChildInProcLevel", "3_0_"},
            {"-Plugin", EXAMPLE_PLUGIN, "-Dimension", "3", "-NumOfTaskLevels",
             "2", "-DimInTaskLevel", "1_2_", "-ChildInProcLevel", "3_0_"},
            3}),
    testsupport::ByName());

// ---------------------------------------------------- plug-in without bounds

struct TBoundsCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
  bool Warned;
};

void PrintTo(const TBoundsCase& c, std::ostream* os) { *os << c.Name; }

class PluginBoundsTest : public testsupport::TScratchParamTest<TBoundsCase> {};

// Once, from the top process, whatever the size of the job.
TEST_P(PluginBoundsTest, WarnsOnlyWithoutBounds) {
  const TBoundsCase& c = GetParam();
  const TRun Run = RunJob(Dir, c.Processes, c.Args);
  ASSERT_EQ(Run.Job.Status, 0) << Run.Job.Out << Run.Job.Err;
  EXPECT_TRUE(testsupport::HasReport(Run.Job.Out)) << Run.Job.Out;
  EXPECT_EQ(Run.Job.Err,
            c.Warned ? "pelvaro: warning: plug-in " SAMPLE_PLUGIN
                       " exports no bounds; it is searched on the sample box "
                       "[-2.2, 1.8] in every coordinate\n"
                     : "");
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginBoundsTest,
    ::testing::Values(
        TBoundsCase{"NoBounds",
                    1,
                    {"-Plugin", SAMPLE_PLUGIN, "-MaxNumOfPoints", "200_"},
                    true},
        TBoundsCase{"NoBoundsOnATree",
                    4,
                    {"-Plugin", SAMPLE_PLUGIN, "-NumOfTaskLevels", "2",
                     "-DimInTaskLevel", "2_2_", "-ChildInProcLevel", "3_0_",
                     "-MaxNumOfPoints", "20_20_"},
                    true},
        TBoundsCase{"Bounds", 1, {"-Plugin", EXAMPLE_PLUGIN}, false},
        TBoundsCase{"BoundsOfOneCoordinate",
                    1,
                    {"-Plugin", SHORT_BOX_PLUGIN, "-Dimension", "1"},
                    false}),
    testsupport::ByName());

}  // namespace
