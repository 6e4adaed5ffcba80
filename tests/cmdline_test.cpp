// The command line: every check in its order with its exact message, the
// list syntax, and the test problem. Runs as a one-process MPI job.
#include "samples/cmdline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmdline_run.h"
#include "exception.h"
#include "samples/problem.h"

namespace {

// Args omits the program's name, which TRun puts first. Expected is the text TRun builds: the
// throwing function, a colon and the description, or "string: " before a thrown std::string. A
// newline at the end of a message is part of the comparison.
struct TErrorCase {
  std::vector<std::string> Args;
  std::string Expected;
};

class CommandLineErrorTest : public ::testing::TestWithParam<TErrorCase> {};

// Each case parses into a fresh TRun, so no value carries over from another case. An argument list
// that is wrongly accepted gives "" and fails the comparison.
TEST_P(CommandLineErrorTest, ReportsExactMessage) {
  TRun Run;
  EXPECT_EQ(Run.Parse(GetParam().Args), GetParam().Expected);
}

// Two levels of two coordinates add up to the default dimension of 4, so cases built on this
// prefix get past the level checks and reach the list they are about. The last underscore is
// needed: "2_2" closes only one entry and is refused.
const char* const kTwoLevels[] = {"-NumOfTaskLevels", "2", "-DimInTaskLevel",
                                  "2_2_"};

std::vector<std::string> TwoLevels(std::vector<std::string> More) {
  std::vector<std::string> Args(std::begin(kTwoLevels), std::end(kTwoLevels));
  Args.insert(Args.end(), More.begin(), More.end());
  return Args;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CommandLineErrorTest,
    ::testing::Values(
        // The scalars, checked as they are read.
        TErrorCase{{"-Dimension", "0"},
                   "parseArguments: Dimension is out of range\n"},
        TErrorCase{{"-Dimension", "6"},
                   "parseArguments: Dimension is out of range\n"},
        TErrorCase{{"-Dimension", ""},
                   "parseArguments: Dimension is out of range\n"},
        TErrorCase{{"-Dimension", "4x"}, "parseInteger: Wrong format!\n"},
        TErrorCase{{"-Dimension", "4 "}, "parseInteger: Wrong format!\n"},
        TErrorCase{{"-NumOfTaskLevels", "0"},
                   "string: NumOfTaskLevels is out of range\n"},
        TErrorCase{{"-NumOfTaskLevels", "6"},
                   "parseArguments: NumOfTaskLevels is out of range\n"},
        TErrorCase{{"-r", "2"}, "parseArguments: r is out of range\n"},
        TErrorCase{{"-r", "nan"}, "parseArguments: r is out of range\n"},
        TErrorCase{{"-r", "2.5.1"}, "parseDouble: Wrong format!\n"},
        TErrorCase{{"-m", "1"}, "parseArguments: m is out of range\n"},
        TErrorCase{{"-m", "16"}, "parseArguments: m is out of range\n"},
        // First failure wins, in the order of the arguments.
        TErrorCase{{"-m", "16", "-Dimension", "9"},
                   "parseArguments: m is out of range\n"},
        // Scalars are all checked before any list.
        TErrorCase{{"-Eps", "0_", "-r", "1"},
                   "parseArguments: r is out of range\n"},
        // A known option with no value after it.
        TErrorCase{{"-r"}, "parseArguments: Value of -r is missing"},
        TErrorCase{{"-Dimension", "4", "-Eps"},
                   "parseArguments: Value of -Eps is missing"},
        // Lists.
        TErrorCase{{"-NumOfTaskLevels", "2"},
                   "parseArguments: DimInTaskLevel is out of range"},
        TErrorCase{{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2"},
                   "parseArguments: wrong DimInTaskLevel"},
        TErrorCase{{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "3_2_"},
                   "parseArguments: wrong NumOfTaskLevels"},
        TErrorCase{{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "4__"},
                   "parseArguments: DimInTaskLevel is out of range"},
        TErrorCase{{"-DimInTaskLevel", "4_4_4_4_4_4_4_"},
                   "parseArguments: wrong DimInTaskLevel"},
        TErrorCase{TwoLevels({"-Eps", "0.01_0_"}),
                   "parseArguments: Epsilon is out of range"},
        TErrorCase{TwoLevels({"-Eps", "0.01_"}),
                   "parseArguments: wrong epsilon"},
        TErrorCase{TwoLevels({"-Eps", "0.01__"}),
                   "parseArguments: Epsilon is out of range"},
        TErrorCase{TwoLevels({"-Eps", "x_"}), "parseDouble: Wrong format!\n"},
        TErrorCase{TwoLevels({"-ChildInProcLevel", "3_"}),
                   "parseArguments: wrong ChildInProcLevel"},
        TErrorCase{TwoLevels({"-ChildInProcLevel", "0_0_"}),
                   "parseArguments: ChildInProcLevel is out of range"},
        TErrorCase{TwoLevels({"-ChildInProcLevel", "_0_"}),
                   "parseArguments: ChildInProcLevel is out of range"},
        TErrorCase{TwoLevels({"-ChildInProcLevel", "3_1_"}),
                   "parseArguments: ChildInProcLevel is out of range"},
        // Valid tree of four processes; this job has one.
        TErrorCase{TwoLevels({"-ChildInProcLevel", "3_0_"}),
                   "parseArguments: Wrong number of process\n"},
        TErrorCase{{"-ChildInProcLevel", "3_"},
                   "parseArguments: ChildInProcLevel is out of range"},
        TErrorCase{{"-MaxNumOfPoints", "5_5_"},
                   "parseArguments: wrong MaxNumOfPoints"},
        TErrorCase{{"-MaxNumOfPoints", "0_"},
                   "parseArguments: MaxNumOfPoints is out of range"},
        TErrorCase{{"-MaxNumOfPoints", "_"},
                   "parseArguments: MaxNumOfPoints is out of range"},
        // Dimension and levels disagree.
        TErrorCase{{"-Dimension", "3"},
                   "parseArguments: wrong NumOfTaskLevels"},
        // Huge child counts must not overflow the process count.
        TErrorCase{
            {"-Dimension", "3", "-NumOfTaskLevels", "3", "-DimInTaskLevel",
             "1_1_1_", "-ChildInProcLevel", "2147483647_2147483647_0_"},
            "parseArguments: Wrong number of process\n"}));

// The scalars of TRun start at 0, so 4, 2.3, 10 and 1 can only come from the parse. The list
// entries already hold these values before it, so those two checks show that the parse leaves them
// in place.
TEST(CommandLineTest, NoArgumentsGiveTheDefaults) {
  TRun Run;
  ASSERT_EQ(Run.Parse({}), "");
  EXPECT_EQ(Run.dimension, 4);
  EXPECT_EQ(Run.r, 2.3);
  EXPECT_EQ(Run.m, 10);
  EXPECT_EQ(Run.NumOfTaskLevels, 1);
  EXPECT_EQ(Run.DimInTaskLevel[0], 4);
  EXPECT_EQ(Run.MaxNumOfPoints[0], 7000000);
}

// -r and -MaxNumOfPoints are each given twice, and 2.5 and 200 replace 3.5 and 100. -Dimension 5
// needs "5_" beside it, as the default level of 4 coordinates would not add up to 5.
TEST(CommandLineTest, ReadsEveryOptionAndTheLaterValueWins) {
  TRun Run;
  ASSERT_EQ(Run.Parse({"-MaxNumOfPoints", "100_", "-Dimension", "5", "-r",
                       "3.5", "-m", "12", "-Eps", "0.001_", "-DimInTaskLevel",
                       "5_", "-r", "2.5", "-MaxNumOfPoints", "200_"}),
            "");
  EXPECT_EQ(Run.dimension, 5);
  EXPECT_EQ(Run.r, 2.5);
  EXPECT_EQ(Run.m, 12);
  EXPECT_EQ(Run.Eps[0], 0.001);
  EXPECT_EQ(Run.DimInTaskLevel[0], 5);
  EXPECT_EQ(Run.MaxNumOfPoints[0], 200);
}

// An underscore closes an entry, so "50_7" holds the single entry 50, which is enough for one
// level. The rest is not even converted: "junk" would otherwise be refused as a wrong format.
TEST(CommandLineTest, TextAfterTheLastUnderscoreIsIgnored) {
  TRun Run;
  ASSERT_EQ(Run.Parse({"-MaxNumOfPoints", "50_7", "-Eps", "0.5_junk"}), "");
  EXPECT_EQ(Run.MaxNumOfPoints[0], 50);
  EXPECT_EQ(Run.Eps[0], 0.5);
}

// The final "-m" is taken as the value of "3", so it raises no missing-value error and m keeps its
// default.
TEST(CommandLineTest, UnknownNameTakesTheNextArgumentAsItsValue) {
  TRun Run;
  // "-Dimension" is the value of "-Foo"; "3" then stands in a name position
  // and is skipped with what follows it.
  ASSERT_EQ(Run.Parse({"-Foo", "-Dimension", "3", "-m"}), "");
  EXPECT_EQ(Run.dimension, 4);
  EXPECT_EQ(Run.m, 10);
}

// The parse is refused because the tree needs four processes and the job has one. The variables
// can still be read afterwards, since parseArguments writes through pointers into Run and the
// lists are stored before the process count is refused.
TEST(CommandLineTest, ListsKeepTheirDefaultsForLaterLevels) {
  TRun Run;
  EXPECT_EQ(Run.Parse({"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                       "-ChildInProcLevel", "3_0_"}),
            "parseArguments: Wrong number of process\n");
  EXPECT_EQ(Run.MaxNumOfPoints[0], 7000000);
  EXPECT_EQ(Run.MaxNumOfPoints[1], 1000000);
  EXPECT_EQ(Run.Eps[1], 0.01);
  EXPECT_EQ(Run.ChildInProcLevel[0], 3);
}

// Leading blanks and a sign are accepted, but the number must run to the end of the text. Empty
// text gives 0 without an error, so callers depend on their range checks to refuse it.
TEST(NumberTest, ConvertersAcceptWholeNumbersOnly) {
  EXPECT_EQ(parseInteger(" -12"), -12);
  EXPECT_EQ(parseInteger("+7"), 7);
  EXPECT_EQ(parseInteger(""), 0);
  // Values beyond int stop at its limits and do not throw, so a huge count reaches the range
  // checks as 2147483647.
  EXPECT_EQ(parseInteger("99999999999"), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int literal.
  EXPECT_EQ(parseInteger("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(parseDouble("1e-3"), 0.001);
  EXPECT_EQ(parseDouble(""), 0.0);
  EXPECT_EQ(parseDouble(" 2.5"), 2.5);
  // Each text leaves characters that are not part of a number: the blank after 12 is refused
  // although one before it is allowed, and "0x" stops after the 0.
  for (const char* Bad : {"1.5", "12 ", "0x", "--1"})
    EXPECT_THROW(parseInteger(Bad), TException) << Bad;
  // "1e" has an exponent mark without digits, so only the 1 is a number and the "e" is left over.
  for (const char* Bad : {"1.5.", "2,5", "1e", "3 "})
    EXPECT_THROW(parseDouble(Bad), TException) << Bad;
}

// The fifth coordinate of Origin is 7 and the value is still 0, so only the first four count; the
// other two arrays have no fifth entry at all. Each coordinate adds x*x - 10*cos(2*pi*x) + 10,
// which is 1 at x = 1, giving 4 in total, and 0.25 + 10 + 10 = 20.25 at x = 0.5, giving 81.
TEST(ProblemTest, RastriginValuesAndBox) {
  const double Origin[5] = {0, 0, 0, 0, 7};
  const double Ones[4] = {1, 1, 1, 1};
  const double Halves[4] = {0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(rastrigin(Origin), 0.0);
  EXPECT_EQ(rastrigin(Ones), 4.0);
  EXPECT_EQ(rastrigin(Halves), 81.0);
  double A[5], B[5];
  // Five bounds are filled although rastrigin uses four coordinates, so callers must pass arrays
  // of at least five entries. The box is not centred on the minimum: its middle is -0.2 in each
  // coordinate.
  initBounds(A, B);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(A[i], -2.2);
    EXPECT_EQ(B[i], 1.8);
  }
}

}  // namespace
