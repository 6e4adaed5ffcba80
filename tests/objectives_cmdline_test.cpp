// The command-line options that choose the objective: their messages and
// their place in the order of the checks, and the original parse, which
// knows nothing of them. Runs as a one-process MPI job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/cmdline.h"
#include "cmdline_run.h"
#include "exception.h"

namespace {

struct TCase {
  std::vector<std::string> Args;
  std::string Expected;
};

class ObjectiveOptionTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ObjectiveOptionTest, ReportsExactMessage) {
  TRun Run;
  EXPECT_EQ(Run.ParseWithOptions(GetParam().Args), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ObjectiveOptionTest,
    ::testing::Values(
        // The name, checked as it is read.
        TCase{{"-Problem", "sphere"}, "parseArguments: Problem is unknown"},
        TCase{{"-Problem", ""}, "parseArguments: Problem is unknown"},
        TCase{{"-Problem", "gkls-6d-hard:1"},
              "parseArguments: Problem is unknown"},
        TCase{{"-Problem", "grishagin"},
              "parseArguments: Problem number is missing"},
        TCase{{"-Problem", "gkls-2d-hard:0"},
              "parseArguments: Problem number is out of range"},
        TCase{{"-Problem", "grishagin:101"},
              "parseArguments: Problem number is out of range"},
        TCase{{"-Problem"}, "parseArguments: Value of -Problem is missing"},
        TCase{{"-Plugin", ""}, "parseArguments: Value of -Plugin is empty"},
        TCase{{"-Dimension", "3", "-Plugin"},
              "parseArguments: Value of -Plugin is missing"},
        TCase{{"-DataDir", ""}, "parseArguments: Value of -DataDir is empty"},
        // In the order of the arguments, with the other scalars.
        TCase{{"-Problem", "sphere", "-m", "16"},
              "parseArguments: Problem is unknown"},
        TCase{{"-m", "16", "-Problem", "sphere"},
              "parseArguments: m is out of range\n"},
        TCase{{"-Problem", "grishagin:1", "-Dimension", "9"},
              "parseArguments: Dimension is out of range\n"},
        // Against the dimension, once the first pass is done.
        TCase{{"-Problem", "grishagin:1"},
              "parseArguments: Problem needs Dimension 2"},
        TCase{{"-Problem", "gkls-5d-simple:3", "-Dimension", "4"},
              "parseArguments: Problem needs Dimension 5"},
        TCase{{"-Dimension", "3", "-Problem", "gkls-2d-simple:3"},
              "parseArguments: Problem needs Dimension 2"},
        // Before any list.
        TCase{{"-Eps", "0_", "-Problem", "grishagin:1"},
              "parseArguments: Problem needs Dimension 2"},
        TCase{{"-Problem", "grishagin:1", "-Plugin", "./f.so"},
              "parseArguments: Problem and Plugin exclude each other"},
        TCase{{"-Plugin", "./f.so", "-Problem", "rastrigin"},
              "parseArguments: Problem and Plugin exclude each other"},
        // A problem that fits still needs levels that sum to its dimension.
        TCase{{"-Problem", "grishagin:1", "-Dimension", "2"},
              "parseArguments: wrong NumOfTaskLevels"},
        TCase{{"-Problem", "gkls-3d-hard:1", "-Dimension", "3",
               "-DimInTaskLevel", "3_", "-ChildInProcLevel", "2_"},
              "parseArguments: ChildInProcLevel is out of range"}));

TEST(ObjectiveOptionsTest, DefaultsAreTheSampleWhateverCameBefore) {
  TRun Run;
  Run.Options.Problem = "grishagin:3";
  Run.Options.Plugin = "x";
  Run.Options.DataDir = "y";
  ASSERT_EQ(Run.ParseWithOptions({}), "");
  EXPECT_EQ(Run.Options.Problem, "rastrigin");
  EXPECT_EQ(Run.Options.Plugin, "");
  EXPECT_EQ(Run.Options.DataDir, "");
  EXPECT_TRUE(Run.Options.IsSample());
  EXPECT_EQ(Run.dimension, 4);
}

TEST(ObjectiveOptionsTest, ReadsEveryOptionAndTheLaterValueWins) {
  TRun Run;
  ASSERT_EQ(
      Run.ParseWithOptions({"-Problem", "gkls-3d-hard:17", "-DataDir", "/a",
                            "-Dimension", "2", "-DimInTaskLevel", "2_",
                            "-Problem", "grishagin:100", "-DataDir", "/b"}),
      "");
  EXPECT_EQ(Run.Options.Problem, "grishagin:100");
  EXPECT_EQ(Run.Options.DataDir, "/b");
  EXPECT_FALSE(Run.Options.IsSample());
  EXPECT_EQ(Run.dimension, 2);

  TRun Plugin;
  ASSERT_EQ(Plugin.ParseWithOptions({"-Plugin", "libf.so", "-Dimension", "3",
                                     "-DimInTaskLevel", "3_"}),
            "");
  EXPECT_EQ(Plugin.Options.Plugin, "libf.so");
  EXPECT_EQ(Plugin.Options.Problem, "rastrigin");
  EXPECT_FALSE(Plugin.Options.IsSample());
}

// A new option's value is taken as a value, never as a name.
TEST(ObjectiveOptionsTest, ValueLikeAName) {
  TRun Run;
  ASSERT_EQ(Run.ParseWithOptions({"-DataDir", "-Dimension", "3", "-m"}), "");
  EXPECT_EQ(Run.Options.DataDir, "-Dimension");
  EXPECT_EQ(Run.dimension, 4);
}

// The original parse skips the new options as unknown pairs, whatever
// their values.
TEST(ObjectiveOptionsTest, OriginalParseSkipsThem) {
  TRun Run;
  EXPECT_EQ(Run.Parse({"-Problem", "sphere", "-Plugin", "", "-DataDir", "",
                       "-m", "12"}),
            "");
  EXPECT_EQ(Run.m, 12);
  EXPECT_EQ(Run.Parse({"-Problem", "grishagin:1"}), "");
  EXPECT_EQ(Run.Parse({"-m", "3", "-Plugin"}), "");
  EXPECT_EQ(Run.ParseWithOptions({"-Problem", "grishagin:1"}),
            "parseArguments: Problem needs Dimension 2");
}

}  // namespace
