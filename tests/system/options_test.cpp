// pelvaro under the MPI launcher on the command lines a person mistypes or
// shortens: the warnings for unknown names on standard error with the
// search untouched, -Strict yes refusing them, the line of detail after
// every refusal whose message says little (the value refused, its range or
// count, and where the values weighed came from), the dimension taken from
// the problem or from a plug-in, and the warning for a plug-in without
// bounds.
#include "samples/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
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
    EXPECT_EQ(Run.Job.Err.find("pelvaro: warning"), std::string::npos)
        << Run.Job.Err;
  }
}

// A refusal that comes before the parse reads -Strict: still no warning,
// since the line asks for the strict reading.
TEST_F(StrictTest, NoWarningWhenAnEarlierCheckRefuses) {
  const TRun Run = RunJob(Dir, 1, {"-m", "16", "-Strict", "yes", "-eps", "1"});
  EXPECT_EQ(Run.Job.Status, 1);
  EXPECT_EQ(
      CountReports(Run.Job.Out, ExceptionReport("options.cpp", "parseArguments",
                                                "m is out of range\n")),
      1)
      << Run.Job.Out;
  EXPECT_EQ(Run.Job.Err.find("pelvaro: warning"), std::string::npos)
      << Run.Job.Err;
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
  const char* Function = "parseArguments";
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
      Run.Job.Out, ExceptionReport("options.cpp", c.Function, c.Description));
  EXPECT_GE(Reports, 1) << Run.Job.Out;
  EXPECT_LE(Reports, c.Processes) << Run.Job.Out;
  const std::vector<std::string> Expected =
      c.Detail.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{"pelvaro: " + c.Detail};
  EXPECT_EQ(Notes(Run.Job.Err), Expected) << Run.Job.Err;
}

// The option's line of the help text, as a row's refusal ends.
const std::string DimensionLine =
    "; -Dimension N: coordinates of the problem, 1 to 20 [4]";
const std::string LevelsLine = "; -NumOfTaskLevels L: task levels, 1 to 20 [1]";
const std::string RLine = "; -r R: reliability of the method, > 2 [2.3]";
const std::string MLine = "; -m M: density of the evolvent, 2 to 15 [10]";
const std::string EpsLine =
    "; -Eps LIST: accuracy of each level, > 0 [0.01 each]";
const std::string ProblemLine =
    "; -Problem NAME: rastrigin, grishagin:K, gkls-<N>d-<simple|hard>:K, N 2 "
    "to 6, 8 or 10, K from 1 to 100, or a constrained problem (see "
    "docs/constraints.md); "
    "-Dimension must match [rastrigin]";

std::vector<TDetailCase> DetailCases() {
  const std::string Plugin = EXAMPLE_PLUGIN;
  return {
      // The process count and the problem's name.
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
                  "grishagin:K and gkls-<N>d-<simple|hard>:K with N 2, 3, "
                  "4, 5, 6, 8 or 10 and K from 1 to 100, and the constrained "
                  "problems "
                  "rosenbrock-disk, mishra-bird, g06, g08, g24, g12, spring "
                  "and vessel"},
      // A message that says it all has no detail.
      TDetailCase{"TheWorkersCountsSayIt",
                  1,
                  {"-Workers", "1"},
                  "Wrong number of processes: the tree needs 1, its workers "
                  "1, 2 in all; the job has 1",
                  ""},

      // A row's value: which value, and the option's syntax, range and
      // default.
      TDetailCase{"Dimension",
                  1,
                  {"-Dimension", "21"},
                  "Dimension is out of range\n",
                  "-Dimension 21 is refused" + DimensionLine},
      TDetailCase{"Levels",
                  1,
                  {"-NumOfTaskLevels", "21"},
                  "NumOfTaskLevels is out of range\n",
                  "-NumOfTaskLevels 21 is refused" + LevelsLine},
      TDetailCase{"R",
                  1,
                  {"-r", "2"},
                  "r is out of range\n",
                  "-r 2 is refused" + RLine},
      TDetailCase{"M",
                  1,
                  {"-m", "16"},
                  "m is out of range\n",
                  "-m 16 is refused" + MLine},
      TDetailCase{"NotAnInteger",
                  1,
                  {"-m", "12.5"},
                  "Wrong format!\n",
                  "-m 12.5 is refused" + MLine,
                  "parseInteger"},
      TDetailCase{"NotANumber",
                  1,
                  {"-Eps", "0.01_x_"},
                  "Wrong format!\n",
                  "-Eps 0.01_x_ is refused" + EpsLine,
                  "parseDouble"},
      TDetailCase{"Method",
                  1,
                  {"-Method", "fast"},
                  "Method is unknown",
                  "-Method fast is refused; -Method NAME: plain, or adaptive: "
                  "r, m and the variants below as measured best, each "
                  "yielding to its own option [plain]"},
      TDetailCase{"AlternateQ",
                  1,
                  {"-AlternateQ", "-2"},
                  "AlternateQ is out of range",
                  "-AlternateQ -2 is refused; -AlternateQ Q: alternating "
                  "reliability: Q iterations with r, then Q with -AlternateR, "
                  "...; 0: off; -1: Q from the level's dimension [0]"},
      TDetailCase{"AlternateR",
                  1,
                  {"-AlternateR", "1.5"},
                  "AlternateR is out of range",
                  "-AlternateR 1.5 is refused; -AlternateR R: reliability of "
                  "every second phase, > 2 [3]"},
      TDetailCase{"LocalEvery",
                  1,
                  {"-LocalEvery", "-1"},
                  "LocalEvery is out of range",
                  "-LocalEvery -1 is refused; -LocalEvery S: every S-th "
                  "iteration chooses by the local characteristic; 0: off [0]"},
      TDetailCase{"LocalSearch",
                  1,
                  {"-LocalSearch", "-1"},
                  "LocalSearch is out of range",
                  "-LocalSearch -1 is refused; -LocalSearch K: a local search "
                  "(-LocalMethod) from each new record on the last level, at "
                  "most K "
                  "evaluations; 0: off [0]"},
      TDetailCase{"LocalStep",
                  1,
                  {"-LocalStep", "0.6"},
                  "LocalStep is out of range",
                  "-LocalStep 0.6 is refused; -LocalStep H: its first step, a "
                  "fraction of each side of the box, (0, 0.5] [0.05]"},
      TDetailCase{"LocalDelay",
                  1,
                  {"-LocalDelay", "-1"},
                  "LocalDelay is out of range",
                  "-LocalDelay -1 is refused; -LocalDelay D: the local search "
                  "starts once the record has stood for D iterations; 0: at "
                  "once [0]"},
      TDetailCase{"LocalStop",
                  1,
                  {"-LocalStop", "-1"},
                  "LocalStop is out of range",
                  "-LocalStop -1 is refused; -LocalStop W: end the search W "
                  "iterations after the first local search in the record's "
                  "basin when none found a better basin; 0: off [0]"},
      TDetailCase{"LocalRestarts",
                  1,
                  {"-LocalRestarts", "-1"},
                  "LocalRestarts is out of range",
                  "-LocalRestarts -1 is refused; -LocalRestarts C: local "
                  "searches also from the best trial of its neighbourhood "
                  "away from the earlier searches, at most C for each e-fold "
                  "of trials; 0: off [0]"},
      TDetailCase{"LocalTuning",
                  1,
                  {"-LocalTuning", "2"},
                  "LocalTuning is out of range",
                  "-LocalTuning 2 is refused; -LocalTuning T: 1: local tuning, "
                  "a Hoelder constant of each interval's own from its and its "
                  "neighbours' slopes; 0: off [0]"},
      TDetailCase{"Reserve",
                  1,
                  {"-Reserve", "0.5"},
                  "Reserve is out of range",
                  "-Reserve 0.5 is refused; -Reserve E: reserve of the "
                  "constraints' reference values, [0, 0.01] [0.01]"},
      TDetailCase{"EpsItem",
                  1,
                  {"-Eps", "0_"},
                  "Epsilon is out of range",
                  "-Eps 0_ is refused" + EpsLine},
      // A list of another count than the levels': its count and the
      // levels' with where they came from.
      TDetailCase{"EpsCount",
                  1,
                  {"-NumOfTaskLevels", "2", "-Eps", "0.1_"},
                  "wrong epsilon",
                  "-Eps 0.1_ is refused: 1 value, and -NumOfTaskLevels 2 asks "
                  "for one a level" +
                      EpsLine},
      TDetailCase{"DimListCount",
                  1,
                  {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "4_"},
                  "wrong DimInTaskLevel",
                  "-DimInTaskLevel 4_ is refused: 1 value, and "
                  "-NumOfTaskLevels 2 asks for one a level; -DimInTaskLevel "
                  "LIST: coordinates of each level, each >= 1, summing to N "
                  "[4_]"},
      TDetailCase{"ChildListCount",
                  1,
                  {"-ChildInProcLevel", "1_0_"},
                  "wrong ChildInProcLevel",
                  "-ChildInProcLevel 1_0_ is refused: 2 values, and "
                  "-NumOfTaskLevels 1 (its default) asks for one a level; "
                  "-ChildInProcLevel LIST: children of every process of a "
                  "level, >= 1 above the last level, 0 on it [0_]"},
      TDetailCase{"PointsListCount",
                  1,
                  {"-MaxNumOfPoints", "100_10_"},
                  "wrong MaxNumOfPoints",
                  "-MaxNumOfPoints 100_10_ is refused: 2 values, and "
                  "-NumOfTaskLevels 1 (its default) asks for one a level; "
                  "-MaxNumOfPoints LIST: iteration budget of each level, >= 1 "
                  "[7000000 on level 0, 1000000 below]"},
      TDetailCase{"ProblemNumberMissing",
                  1,
                  {"-Problem", "grishagin"},
                  "Problem number is missing",
                  "-Problem grishagin is refused" + ProblemLine},
      TDetailCase{"ProblemNumberOutOfRange",
                  1,
                  {"-Problem", "gkls-2d-hard:101"},
                  "Problem number is out of range",
                  "-Problem gkls-2d-hard:101 is refused" + ProblemLine},
      TDetailCase{"EmptyPlugin",
                  1,
                  {"-Plugin", ""},
                  "Value of -Plugin is empty",
                  "-Plugin '' is refused; -Plugin PATH: objective from a "
                  "shared library instead of -Problem [none]"},
      TDetailCase{"EmptyDataDir",
                  1,
                  {"-DataDir", ""},
                  "Value of -DataDir is empty",
                  "-DataDir '' is refused; -DataDir DIR: test-class data "
                  "[beside the program, else the build's source tree]"},
      TDetailCase{"EmptyResult",
                  1,
                  {"-Result", ""},
                  "Value of -Result is empty",
                  "-Result '' is refused; -Result FILE: write the result as a "
                  "JSON document at the end, replacing FILE at once [not "
                  "written]"},
      TDetailCase{"EmptyTrialLog",
                  1,
                  {"-TrialLog", ""},
                  "Value of -TrialLog is empty",
                  "-TrialLog '' is refused; -TrialLog FILE: write every trial "
                  "of the top level as CSV [not written]"},
      TDetailCase{"EmptyResume",
                  1,
                  {"-Resume", ""},
                  "Value of -Resume is empty",
                  "-Resume '' is refused; -Resume LOG: continue the run whose "
                  "trial log is LOG, given its options again [a new run]"},
      TDetailCase{"Strict",
                  1,
                  {"-Strict", "on"},
                  "Strict is out of range",
                  "-Strict on is refused; -Strict yes|no: refuse an unknown "
                  "option name instead of skipping it with a warning [no]"},
      TDetailCase{"Progress",
                  1,
                  {"-Progress", "1"},
                  "Progress is out of range",
                  "-Progress 1 is refused; -Progress yes|no: a live status of "
                  "the search on standard error [no]"},
      TDetailCase{"ProgressLines",
                  1,
                  {"-ProgressLines", "off"},
                  "ProgressLines is out of range",
                  "-ProgressLines off is refused; -ProgressLines yes|no: the "
                  "lines \"process 0, iteration K\" on standard output "
                  "[yes]"},
      TDetailCase{"KeepStateOpen",
                  1,
                  {"-KeepStateOpen", "Yes"},
                  "KeepStateOpen is out of range",
                  "-KeepStateOpen Yes is refused; -KeepStateOpen yes|no: keep "
                  "current_state.dat open for the whole search, a write per "
                  "block (removed during the run, it is not made anew) [no]"},
      TDetailCase{"StatePeriod",
                  1,
                  {"-StatePeriod", "-1"},
                  "StatePeriod is out of range",
                  "-StatePeriod -1 is refused; -StatePeriod K: a "
                  "current_state.dat block every K iterations, 0 for none "
                  "[10]"},
      TDetailCase{"MaxEvaluations",
                  1,
                  {"-MaxEvaluations", "-5"},
                  "MaxEvaluations is out of range",
                  "-MaxEvaluations -5 is refused; -MaxEvaluations N: "
                  "objective evaluations of the whole run, 0 for no limit "
                  "[0]"},
      TDetailCase{"Workers",
                  1,
                  {"-Workers", "-1"},
                  "Workers is out of range",
                  "-Workers -1 is refused; -Workers W: worker ranks of every "
                  "last-level process, each evaluating one more point of its "
                  "iterations [0]"},
      TDetailCase{"PointChoice",
                  1,
                  {"-PointChoice", "worst"},
                  "PointChoice is unknown",
                  "-PointChoice worst is refused; -PointChoice NAME: how a "
                  "last level with workers chooses its iteration's points: "
                  "best (the largest characteristics) or virtual (each "
                  "point's interval split as if tried at an estimated value "
                  "before the next) [best]"},
      TDetailCase{"LocalMethod",
                  1,
                  {"-LocalMethod", "newton"},
                  "LocalMethod is unknown",
                  "-LocalMethod newton is refused; -LocalMethod NAME: how the "
                  "local search moves: hooke-jeeves (steps along the "
                  "coordinates) or bobyqa (a quadratic model in a trust "
                  "region) [hooke-jeeves]"},
      // A known name in the last place.
      TDetailCase{"ValueMissing",
                  1,
                  {"-Problem", "grishagin:1", "-r"},
                  "Value of -r is missing",
                  "-r stands last, with no value after it" + RLine},

      // The cross-checks: the values they weighed and where they came from.
      TDetailCase{"StrictUnknown",
                  1,
                  {"-Strict", "yes", "-eps", "0.001_"},
                  "Option -eps is unknown",
                  "-eps is not an option of pelvaro, and -Strict yes refuses "
                  "such a name; did you mean -Eps?"},
      TDetailCase{"StrictUnknownFarOff",
                  1,
                  {"-xyzzy", "1", "-Strict", "yes"},
                  "Option -xyzzy is unknown",
                  "-xyzzy is not an option of pelvaro, and -Strict yes "
                  "refuses such a name; -help lists the options"},
      TDetailCase{"SameFile",
                  1,
                  {"-Result", "out.txt", "-TrialLog", "out.txt"},
                  "Result and TrialLog name the same file",
                  "-Result out.txt and -TrialLog out.txt are one file"},
      TDetailCase{"SameFileAsTheResumedLog",
                  1,
                  {"-Resume", "t.csv", "-Result", "t.csv"},
                  "Result and TrialLog name the same file",
                  "-Result t.csv and -Resume t.csv are one file (a resumed "
                  "run goes on writing the log it continues)"},
      TDetailCase{"ProblemAndPlugin",
                  1,
                  {"-Problem", "grishagin:1", "-Plugin", Plugin},
                  "Problem and Plugin exclude each other",
                  "-Problem grishagin:1 and -Plugin " + Plugin +
                      " are both given; a run searches one objective"},
      TDetailCase{"ProblemDimension",
                  1,
                  {"-Problem", "g06", "-Dimension", "3"},
                  "Problem needs Dimension 2",
                  "the problem g06 has 2 coordinates, and the dimension is 3 "
                  "(-Dimension 3); without -Dimension the problem's own is "
                  "taken"},
      TDetailCase{"LevelWithoutCoordinates",
                  1,
                  {"-NumOfTaskLevels", "2", "-ChildInProcLevel", "1_0_"},
                  "DimInTaskLevel is out of range",
                  "-DimInTaskLevel 4_0_ (its default): entry 2 is 0, and "
                  "every level searches at least 1 coordinate"},
      // The sample's line is read as it is: no level is filled in.
      TDetailCase{"SampleDimensionAlone",
                  1,
                  {"-Dimension", "3"},
                  "wrong NumOfTaskLevels",
                  "-DimInTaskLevel 4_ (its default) gives the levels 4 "
                  "coordinates in all, and the dimension is 3 (-Dimension 3); "
                  "the levels' coordinates add up to the dimension"},
      TDetailCase{"PluginsDimensionAgainstTheLevels",
                  2,
                  {"-Plugin", Plugin, "-NumOfTaskLevels", "2",
                   "-DimInTaskLevel", "2_2_", "-ChildInProcLevel", "1_0_"},
                  "wrong NumOfTaskLevels",
                  "-DimInTaskLevel 2_2_ gives the levels 4 coordinates in "
                  "all, and the dimension is 3 (from the plug-in " +
                      Plugin + "); the levels' coordinates add up to the " +
                      "dimension"},
      TDetailCase{"ProblemsDimensionAgainstTheLevels",
                  2,
                  {"-Problem", "grishagin:3", "-NumOfTaskLevels", "2",
                   "-DimInTaskLevel", "1_2_", "-ChildInProcLevel", "1_0_"},
                  "wrong NumOfTaskLevels",
                  "-DimInTaskLevel 1_2_ gives the levels 3 coordinates in "
                  "all, and the dimension is 2 (from the problem "
                  "grishagin:3); the levels' coordinates add up to the "
                  "dimension"},
      // One m on every level: a level of more than five coordinates
      // takes it only up to 52 / N.
      TDetailCase{"DensityOfAWideLevel",
                  1,
                  {"-Dimension", "6", "-DimInTaskLevel", "6_"},
                  "m is out of range for a level's coordinates",
                  "level 1 of -DimInTaskLevel 6_ searches 6 coordinates, and "
                  "-m 10 (its default); a level of 6 coordinates takes m up "
                  "to 8 (its curve's 2^(N*m) cells are exact in a double "
                  "while N*m <= 52)"},
      TDetailCase{
          "DensityOfTheWideLevelBelow",
          2,
          {"-Dimension", "12", "-NumOfTaskLevels", "2", "-DimInTaskLevel",
           "5_7_", "-ChildInProcLevel", "1_0_", "-m", "8"},
          "m is out of range for a level's coordinates",
          "level 2 of -DimInTaskLevel 5_7_ searches 7 coordinates, "
          "and -m 8; a level of 7 coordinates takes m up to 7 (its "
          "curve's 2^(N*m) cells are exact in a double while N*m <= "
          "52)"},
      TDetailCase{"DensityOfTwentyOnOneLevel",
                  1,
                  {"-Dimension", "20", "-DimInTaskLevel", "20_", "-m", "3"},
                  "m is out of range for a level's coordinates",
                  "level 1 of -DimInTaskLevel 20_ searches 20 coordinates, "
                  "and -m 3; a level of 20 coordinates takes m up to 2 (its "
                  "curve's 2^(N*m) cells are exact in a double while N*m <= "
                  "52)"},
      TDetailCase{"NoChildAboveTheLast",
                  1,
                  {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                   "-ChildInProcLevel", "0_0_"},
                  "ChildInProcLevel is out of range",
                  "-ChildInProcLevel 0_0_: entry 1 is 0, and every level "
                  "above the last has at least 1 child"},
      TDetailCase{"ChildrenOnTheLast",
                  1,
                  {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                   "-ChildInProcLevel", "2_1_"},
                  "ChildInProcLevel is out of range",
                  "-ChildInProcLevel 2_1_: entry 2 is 1, and the last level "
                  "has no children (0)"},
      TDetailCase{"Budget",
                  1,
                  {"-MaxNumOfPoints", "0_"},
                  "MaxNumOfPoints is out of range",
                  "-MaxNumOfPoints 0_: entry 1 is 0, and every level's budget "
                  "is at least 1 iteration"},
  };  // namespace
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusalDetailTest,
                         ::testing::ValuesIn(DetailCases()),
                         testsupport::ByName());

// Every message the option table and its cross-checks may give is in the
// table above with a detail, but for the one that says it all and those
// of a missing value (one of them above; each name's in the parse's own
// tests).
TEST(RefusalDetailTable, HoldsEveryMessage) {
  const std::vector<TDetailCase> Cases = DetailCases();
  for (const std::string& Message : runOptionMessages(AllOptions)) {
    if (Message.rfind("Value of -", 0) == 0 &&
        Message.find(" is missing") != std::string::npos)
      continue;
    // "%d" and "%s" stand for a number and a name.
    std::string Pattern;
    for (std::size_t i = 0; i < Message.size(); i++) {
      const std::string Next = Message.substr(i, 2);
      if (Next == "%d" || Next == "%s") {
        Pattern += Next == "%d" ? "[0-9]+" : "[^ ]+";
        i++;
        continue;
      }
      if (std::string(".()[]*+?^$|\\{}").find(Message[i]) != std::string::npos)
        Pattern += '\\';
      Pattern += Message[i];
    }
    const std::regex Re(Pattern);
    bool Found = false;
    for (const TDetailCase& c : Cases)
      Found = Found || (std::regex_match(c.Description, Re) &&
                        (!c.Detail.empty() ||
                         Message.rfind("Wrong number of processes:", 0) == 0));
    EXPECT_TRUE(Found) << Message;
  }
}

// Fewer than one level is refused with a plain string, which the report
// does not show; the detail says which value it was.
TEST(RefusalDetailOfAPlainString, SaysWhichValue) {
  const testsupport::TScratch Scratch("options");
  const TRun Run = RunJob(Scratch.Path, 1, {"-NumOfTaskLevels", "0"});
  EXPECT_EQ(Run.Job.Status, 1);
  EXPECT_NE(Run.Job.Out.find("\nUNKNOWN EXCEPTION !!!"), std::string::npos)
      << Run.Job.Out;
  EXPECT_EQ(Notes(Run.Job.Err),
            std::vector<std::string>{"pelvaro: -NumOfTaskLevels 0 is refused" +
                                     LevelsLine})
      << Run.Job.Err;
}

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
