// parseArguments, the program's command line over the search's variables
// under MPI: every refusal in its order with its exact message, the values
// it leaves in the caller's variables, the list syntax, and the names it
// skips. Every case runs as a one-process MPI job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parse_cases.h"
#include "samples/cmdline.h"

namespace {

// The ten variables parseArguments writes, with the program's defaults of
// the lists (the scalars are written by every parse), and one parse of
// them.
struct TSearchVariables {
  int dimension = 0, m = 0, NumOfTaskLevels = 0;
  double r = 0;
  double Eps[5] = {0.01, 0.01, 0.01, 0.01, 0.01};
  int DimInTaskLevel[5] = {4, 0, 0, 0, 0};
  int ChildInProcLevel[5] = {0, 0, 0, 0, 0};
  int MaxNumOfPoints[5] = {7000000, 1000000, 1000000, 1000000, 1000000};

  // The outcome of parseArguments on Args, as ParseOutcome gives it.
  std::string Parse(const std::vector<std::string>& Args) {
    return ParseOutcome(Args, [this](int argc, char** argv) {
      parseArguments(argc, argv, &dimension, &r, &m, &NumOfTaskLevels, Eps,
                     DimInTaskLevel, ChildInProcLevel, MaxNumOfPoints);
    });
  }
};

class CommandLineErrorTest : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(CommandLineErrorTest, ReportsExactMessage) {
  TSearchVariables Run;
  EXPECT_EQ(Run.Parse(GetParam().Args), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, CommandLineErrorTest,
                         ::testing::ValuesIn(SearchRefusals()));

TEST(CommandLineTest, NoArgumentsGiveTheDefaults) {
  TSearchVariables Run;
  ASSERT_EQ(Run.Parse({}), "");
  EXPECT_EQ(Run.dimension, 4);
  EXPECT_EQ(Run.r, 2.3);
  EXPECT_EQ(Run.m, 10);
  EXPECT_EQ(Run.NumOfTaskLevels, 1);
  EXPECT_EQ(Run.DimInTaskLevel[0], 4);
  EXPECT_EQ(Run.MaxNumOfPoints[0], 7000000);
}

TEST(CommandLineTest, ReadsEveryOptionAndTheLaterValueWins) {
  TSearchVariables Run;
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

TEST(CommandLineTest, TextAfterTheLastUnderscoreIsIgnored) {
  TSearchVariables Run;
  ASSERT_EQ(Run.Parse({"-MaxNumOfPoints", "50_7", "-Eps", "0.5_junk"}), "");
  EXPECT_EQ(Run.MaxNumOfPoints[0], 50);
  EXPECT_EQ(Run.Eps[0], 0.5);
}

TEST(CommandLineTest, UnknownNameTakesTheNextArgumentAsItsValue) {
  TSearchVariables Run;
  // "-Dimension" is the value of "-Foo"; "3" then stands in a name position
  // and is skipped with what follows it.
  ASSERT_EQ(Run.Parse({"-Foo", "-Dimension", "3", "-m"}), "");
  EXPECT_EQ(Run.dimension, 4);
  EXPECT_EQ(Run.m, 10);
}

TEST(CommandLineTest, ListsKeepTheirDefaultsForLaterLevels) {
  TSearchVariables Run;
  EXPECT_EQ(Run.Parse({"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                       "-ChildInProcLevel", "3_0_"}),
            "parseArguments: Wrong number of process\n");
  EXPECT_EQ(Run.MaxNumOfPoints[0], 7000000);
  EXPECT_EQ(Run.MaxNumOfPoints[1], 1000000);
  EXPECT_EQ(Run.Eps[1], 0.01);
  EXPECT_EQ(Run.ChildInProcLevel[0], 3);
}

// The objective's and the outputs' options are skipped as unknown pairs,
// whatever their values.
TEST(CommandLineTest, SkipsTheOtherGroupsOptions) {
  TSearchVariables Run;
  EXPECT_EQ(Run.Parse({"-Problem", "sphere", "-Plugin", "", "-DataDir", "",
                       "-Result", "", "-TrialLog", "", "-m", "12"}),
            "");
  EXPECT_EQ(Run.m, 12);
  EXPECT_EQ(Run.Parse({"-Problem", "grishagin:1"}), "");
  EXPECT_EQ(Run.dimension, 4);
  EXPECT_EQ(Run.Parse({"-m", "3", "-Plugin"}), "");
  EXPECT_EQ(Run.m, 3);
}

}  // namespace
