// What pelvaro tells a person about a command line beyond the refusal
// itself, without MPI: the unknown names of a line with the name each most
// likely meant and the warning printed for each, and the line of detail
// added to a refusal whose message says little (the value refused with the
// option's syntax and range, the process count, an unknown problem, the
// values a cross-check weighed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parse_cases.h"
#include "exception.h"
#include "samples/diagnostics.h"
#include "samples/options.h"
#include "support/test_support.h"

namespace {

// ------------------------------------------------------ unknown names

struct TWarningCase {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<std::string> Warnings;  // in the order of the names
};

void PrintTo(const TWarningCase& c, std::ostream* os) { *os << c.Name; }

class UnknownOptionTest : public ::testing::TestWithParam<TWarningCase> {};

std::vector<std::string> WarningsOf(const std::vector<std::string>& Args) {
  TArgv Line(Args);
  std::vector<std::string> Warnings;
  for (const TUnknownOption& Option :
       unknownOptions(Line.argc(), Line.argv(), AllOptions))
    Warnings.push_back(unknownOptionWarning(Option));
  return Warnings;
}

TEST_P(UnknownOptionTest, WarnsOfEachInOrder) {
  EXPECT_EQ(WarningsOf(GetParam().Args), GetParam().Warnings);
}

const std::string Skipped = "pelvaro: warning: unknown option ";

INSTANTIATE_TEST_SUITE_P(
    Lines, UnknownOptionTest,
    ::testing::Values(
        TWarningCase{"WrongCase",
                     {"-Problem", "grishagin:1", "-eps", "0.001_"},
                     {Skipped + "-eps (skipped with its value 0.001_); did "
                                "you mean -Eps?"}},
        TWarningCase{"TwoDashes",
                     {"--Eps", "0.001_"},
                     {Skipped + "--Eps (skipped with its value 0.001_); did "
                                "you mean -Eps?"}},
        // In the last place nothing follows; the '=' form is the name's.
        TWarningCase{"WithAnEqualsSignLast",
                     {"-m", "12", "-Problem=grishagin:1"},
                     {Skipped + "-Problem=grishagin:1 (skipped; no value "
                                "follows it); did you mean -Problem?"}},
        TWarningCase{"HelpAbbreviated",
                     {"-h", "1"},
                     {Skipped + "-h (skipped with its value 1); did you mean "
                                "-help?"}},
        TWarningCase{"TwoEditsAway",
                     {"-MaxNumOfPoint", "5_", "-DimInTaskLvel", "2_"},
                     {Skipped + "-MaxNumOfPoint (skipped with its value 5_); "
                                "did you mean -MaxNumOfPoints?",
                      Skipped + "-DimInTaskLvel (skipped with its value 2_); "
                                "did you mean -DimInTaskLevel?"}},
        TWarningCase{"TwoEditsAwayAtMost",
                     {"-MaxNumOfPnts", "5_", "-MaxNumOfPts", "5_"},
                     {Skipped + "-MaxNumOfPnts (skipped with its value 5_); "
                                "did you mean -MaxNumOfPoints?",
                      Skipped + "-MaxNumOfPts (skipped with its value 5_)"}},
        TWarningCase{"TheOnlyNameItBegins",
                     {"-Tri", "t.csv"},
                     {Skipped + "-Tri (skipped with its value t.csv); did you "
                                "mean -TrialLog?"}},
        // The launcher's count written after the program: no suggestion,
        // a note on where it goes.
        TWarningCase{"LauncherCount",
                     {"-n", "4"},
                     {Skipped + "-n (skipped with its value 4); the "
                                "launcher's -n goes before the program "
                                "(mpiexec -n 4 pelvaro ...)"}},
        TWarningCase{"LauncherCountLong",
                     {"-np", "2"},
                     {Skipped + "-np (skipped with its value 2); the "
                                "launcher's -np goes before the program "
                                "(mpiexec -n 2 pelvaro ...)"}},
        TWarningCase{"LauncherCountLast",
                     {"-n"},
                     {Skipped + "-n (skipped; no value follows it); the "
                                "launcher's -n goes before the program "
                                "(mpiexec -n N pelvaro ...)"}},
        // A flag without a value swallows the next name: every later pair
        // is shifted, and the warnings say so.
        TWarningCase{"OutOfStep",
                     {"-verbose", "-Problem", "grishagin:1", "-m", "12"},
                     {Skipped + "-verbose (skipped with its value -Problem) "
                                "(-Problem was taken as its value: the "
                                "options after it are out of step)",
                      Skipped + "grishagin:1 (skipped with its value -m) (-m "
                                "was taken as its value: the options after "
                                "it are out of step)",
                      Skipped + "12 (skipped; no value follows it)"}},
        TWarningCase{"OutOfStepOnAnAlias",
                     {"-quiet", "--help"},
                     {Skipped + "-quiet (skipped with its value --help) "
                                "(--help was taken as its value: the options "
                                "after it are out of step)"}},
        TWarningCase{"NothingClose",
                     {"-xyzzy", "5", "-", "1"},
                     {Skipped + "-xyzzy (skipped with its value 5)",
                      Skipped + "- (skipped with its value 1)"}},
        // Beginning two names is beginning none.
        TWarningCase{"AmbiguousBeginning",
                     {"-Max", "5", "-Dim", "2"},
                     {Skipped + "-Max (skipped with its value 5)",
                      Skipped + "-Dim (skipped with its value 2)"}},
        // Known names, in any group, and whatever stands in the values'
        // places, are not reported.
        TWarningCase{
            "KnownNames",
            {"-Dimension",      "-eps",   "-Problem",     "grishagin:1",
             "-Result",         "r.json", "-Strict",      "no",
             "-MaxEvaluations", "9",      "-StatePeriod", "0",
             "-ProgressLines",  "no",     "-Progress",    "yes",
             "-help",           "x",      "--help",       "-n"},
            {}},
        TWarningCase{"Empty", {}, {}}),
    testsupport::ByName());

// The fields behind the warning: the value taken with the name and the
// suggestion, and a name without a value.
TEST(UnknownOptionFieldsTest, HoldTheNameItsValueAndTheSuggestion) {
  TArgv Line({"-Eps=0.1", "x", "-m", "12", "-dimension"});
  const std::vector<TUnknownOption> Unknown =
      unknownOptions(Line.argc(), Line.argv(), AllOptions);
  ASSERT_EQ(Unknown.size(), 2u);
  EXPECT_EQ(Unknown[0].Name, "-Eps=0.1");
  EXPECT_TRUE(Unknown[0].HasValue);
  EXPECT_EQ(Unknown[0].Value, "x");
  EXPECT_EQ(Unknown[0].Suggestion, "-Eps");
  EXPECT_EQ(Unknown[1].Name, "-dimension");
  EXPECT_FALSE(Unknown[1].HasValue);
  EXPECT_EQ(Unknown[1].Value, "");
  EXPECT_EQ(Unknown[1].Suggestion, "-Dimension");
}

// The names of the groups not asked for are unknown to a parse of the
// others, as the parse skips them.
TEST(UnknownOptionFieldsTest, FollowTheGroups) {
  TArgv Line({"-Problem", "grishagin:1", "-m", "12", "-Result", "r.json"});
  std::vector<std::string> Names;
  for (const TUnknownOption& Option :
       unknownOptions(Line.argc(), Line.argv(), SearchOptions))
    Names.push_back(Option.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"-Problem", "-Result"}));
  EXPECT_TRUE(unknownOptions(Line.argc(), Line.argv(), AllOptions).empty());
}

// ------------------------------------------------------ refusal detail

struct TDetailCase {
  const char* Name;
  std::vector<std::string> Args;
  int JobSize;
  std::string Refusal;  // the parse's outcome, as ParseOutcome gives it
  std::string Detail;
};

void PrintTo(const TDetailCase& c, std::ostream* os) { *os << c.Name; }

class RefusalDetailTest : public ::testing::TestWithParam<TDetailCase> {};

// As the program does: the parse of the whole line on a job of JobSize
// processes, then the detail from the refusal's message and what the parse
// wrote.
TEST_P(RefusalDetailTest, TellsWhatTheMessageLeavesOut) {
  const TDetailCase& c = GetParam();
  TRunConfig Config;
  std::string Description;
  const std::string Outcome = ParseOutcome(c.Args, [&](int argc, char** argv) {
    try {
      parseRunConfig(argc, argv, AllOptions, &Config,
                     [&c] { return c.JobSize; });
    } catch (const TException& e) {
      Description = e.GetDescription();
      throw;
    } catch (const std::string& Text) {
      Description = Text;
      throw;
    }
  });
  ASSERT_EQ(Outcome, c.Refusal);
  TArgv Line(c.Args);
  EXPECT_EQ(
      refusalDetail(Line.argc(), Line.argv(), Config, Description, c.JobSize),
      c.Detail);
}

const std::string Problems =
    "; the problems are rastrigin, grishagin:K and gkls-<N>d-<simple|hard>:K "
    "with N 2, 3, 4, 5, 6, 8 or 10 and K from 1 to 100, and the constrained "
    "problems "
    "rosenbrock-disk, mishra-bird, g06, g08, g24, g12, spring and vessel";

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalDetailTest,
    ::testing::Values(
        TDetailCase{"OneProcessNeeded",
                    {},
                    2,
                    "parseArguments: Wrong number of process\n",
                    "the tree of -ChildInProcLevel 0_ needs 1 process; the "
                    "job has 2"},
        TDetailCase{"SeveralNeeded", TwoLevels({"-ChildInProcLevel", "3_0_"}),
                    1, "parseArguments: Wrong number of process\n",
                    "the tree of -ChildInProcLevel 3_0_ needs 4 processes; "
                    "the job has 1"},
        TDetailCase{
            "ThreeLevels",
            {"-Dimension", "3", "-NumOfTaskLevels", "3", "-DimInTaskLevel",
             "1_1_1_", "-ChildInProcLevel", "2_3_0_"},
            4,
            "parseArguments: Wrong number of process\n",
            "the tree of -ChildInProcLevel 2_3_0_ needs 9 processes; "
            "the job has 4"},
        // Too many processes to count in an int, and a child count beyond
        // the int range: the list as written, no false count.
        TDetailCase{
            "HugeTree",
            {"-Dimension", "3", "-NumOfTaskLevels", "3", "-DimInTaskLevel",
             "1_1_1_", "-ChildInProcLevel", "2147483647_2147483647_0_"},
            1,
            "parseArguments: Wrong number of process\n",
            "the tree of -ChildInProcLevel 2147483647_2147483647_0_ needs "
            "more than 2147483647 processes; the job has 1"},
        TDetailCase{"ChildCountBeyondInt",
                    TwoLevels({"-ChildInProcLevel", "3000000000_0_"}), 1,
                    "parseArguments: Wrong number of process\n",
                    "the tree of -ChildInProcLevel 3000000000_0_ needs more "
                    "than 2147483647 processes; the job has 1"},
        TDetailCase{"UnknownProblem",
                    {"-Problem", "sphere"},
                    1,
                    "parseArguments: Problem is unknown",
                    "unknown problem 'sphere'" + Problems},
        // The first -Problem that is not known is the one refused.
        TDetailCase{"FirstUnknownProblem",
                    {"-Problem", "grishagin:1", "-Problem", "sphere",
                     "-Problem", "cube"},
                    1,
                    "parseArguments: Problem is unknown",
                    "unknown problem 'sphere'" + Problems},
        TDetailCase{"ProblemAfterAValueLikeIt",
                    {"-DataDir", "-Problem", "-Problem", "gkls-7d-hard:1"},
                    1,
                    "parseArguments: Problem is unknown",
                    "unknown problem 'gkls-7d-hard:1'" + Problems},
        TDetailCase{"EmptyProblem",
                    {"-Problem", ""},
                    1,
                    "parseArguments: Problem is unknown",
                    "unknown problem ''" + Problems},
        // The other refusals: the value, its range or count, and where
        // the values weighed came from (every message through the program
        // in tests/system/options_test.cpp).
        TDetailCase{"ProblemNumberMissing",
                    {"-Problem", "grishagin"},
                    1,
                    "parseArguments: Problem number is missing",
                    "-Problem grishagin is refused; -Problem NAME: rastrigin, "
                    "grishagin:K, gkls-<N>d-<simple|hard>:K, N 2 to 6, 8 or "
                    "10, K from 1 to 100, or a constrained problem (see "
                    "docs/constraints.md); "
                    "-Dimension must match [rastrigin]"},
        // The first value the row refuses, not a later one it would.
        TDetailCase{"Scalar",
                    {"-m", "12", "-m", "16", "-m", "1"},
                    1,
                    "parseArguments: m is out of range\n",
                    "-m 16 is refused; -m M: density of the evolvent, 2 to 15 "
                    "[10]"},
        // A list refused in the second pass, after the level count.
        TDetailCase{"ListAfterTheLevels",
                    {"-Eps", "0.1_", "-NumOfTaskLevels", "2"},
                    1,
                    "parseArguments: wrong epsilon",
                    "-Eps 0.1_ is refused: 1 value, and -NumOfTaskLevels 2 "
                    "asks for one a level; -Eps LIST: accuracy of each level, "
                    "> 0 [0.01 each]"},
        // Six values are counted where the dimension has room for six
        // levels, and not on a run of up to five variables.
        TDetailCase{"SixValuesOnFourVariables",
                    {"-Eps", "1_1_1_1_1_1_"},
                    1,
                    "parseArguments: wrong epsilon",
                    "-Eps 1_1_1_1_1_1_ is refused; -Eps LIST: accuracy of "
                    "each level, > 0 [0.01 each]"},
        TDetailCase{"SixValuesOnSixVariables",
                    {"-Dimension", "6", "-Eps", "1_1_1_1_1_1_"},
                    1,
                    "parseArguments: wrong epsilon",
                    "-Eps 1_1_1_1_1_1_ is refused: 6 values, and "
                    "-NumOfTaskLevels 1 (its default) asks for one a level; "
                    "-Eps LIST: accuracy of each level, > 0 [0.01 each]"},
        TDetailCase{"Levels",
                    {"-Dimension", "3"},
                    1,
                    "parseArguments: wrong NumOfTaskLevels",
                    "-DimInTaskLevel 4_ (its default) gives the levels 4 "
                    "coordinates in all, and the dimension is 3 (-Dimension "
                    "3); the levels' coordinates add up to the dimension"},
        TDetailCase{"Strict",
                    {"-Strict", "yes", "-eps", "1"},
                    1,
                    "parseArguments: Option -eps is unknown",
                    "-eps is not an option of pelvaro, and -Strict yes "
                    "refuses such a name; did you mean -Eps?"},
        // Fewer than one level: a plain string, detailed all the same.
        TDetailCase{"NoLevel",
                    {"-NumOfTaskLevels", "0"},
                    1,
                    "string: NumOfTaskLevels is out of range\n",
                    "-NumOfTaskLevels 0 is refused; -NumOfTaskLevels L: task "
                    "levels, 1 to 20 [1]"},
        // Nothing the parse refused: no detail.
        TDetailCase{"NotARefusal", {"-m", "12"}, 1, "", ""}),
    testsupport::ByName());

// A class name that gives more coordinates than a run takes, without
// -Dimension: the detail names the problem's coordinates and the range; a
// name a run takes has no such detail.
TEST(RefusalDetailOfAClassDimension, NamesTheCoordinatesAndTheRange) {
  for (const int N : {2, 5, 6, 8, 10}) {
    const std::string Name = "gkls-" + std::to_string(N) + "d-hard:1";
    SCOPED_TRACE(Name);
    TArgv Line({"-Problem", Name});
    TRunConfig Config;
    Config.Objective.Problem = Name;
    const std::string Detail = refusalDetail(Line.argc(), Line.argv(), Config,
                                             "Dimension is out of range\n", 1);
    EXPECT_EQ(Detail, N > MaxDimension
                          ? "the problem " + Name + " has " +
                                std::to_string(N) +
                                " coordinates, and a run takes 1 to " +
                                std::to_string(MaxDimension)
                          : "");
  }
}

// Each option with a value, standing last: its name, and its line of the
// help text.
TEST(RefusalDetailOfAMissingValue, NamesTheOptionAndItsSyntax) {
  for (const TRunOption& Row : runOptions()) {
    if (Row.Read == nullptr) continue;
    SCOPED_TRACE(Row.Name);
    TArgv Line({"-m", "12", Row.Name});
    TRunConfig Config;
    const std::string Detail =
        refusalDetail(Line.argc(), Line.argv(), Config,
                      std::string("Value of ") + Row.Name + " is missing", 1);
    EXPECT_EQ(Detail.rfind(std::string(Row.Name) +
                               " stands last, with no "
                               "value after it; " +
                               Row.Name + " " + Row.Placeholder + ": ",
                           0),
              0u)
        << Detail;
  }
}

}  // namespace
