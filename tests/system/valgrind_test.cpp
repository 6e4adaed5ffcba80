// The one-process program under valgrind's memcheck: a search and an
// error path find nothing. Built only without the sanitizers, which
// valgrind cannot run beside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/job.h"

namespace {

using namespace testsupport;

struct TValgrindCase {
  const char* Name;
  std::vector<std::string> Args;
  int ExpectedStatus;
  // The abort of an error path ends the process with its objects alive by
  // design: no leak check there.
  bool CheckLeaks;
};

void PrintTo(const TValgrindCase& c, std::ostream* os) { *os << c.Name; }

class ValgrindTest : public testsupport::TScratchParamTest<TValgrindCase> {};

// Run as an MPI singleton without the launcher, so that valgrind sees the
// program itself; isolated, so that OpenMPI starts no helper daemon.
TEST_P(ValgrindTest, FindsNothing) {
  const TValgrindCase& c = GetParam();
  std::vector<std::string> Command = {
      VALGRIND,
      "--tool=memcheck",
      "--error-exitcode=99",
      "--track-origins=yes",
      "--num-callers=50",
      "--suppressions=" VALGRIND_SUPPRESSIONS,
      c.CheckLeaks ? "--leak-check=full" : "--leak-check=no",
      PELVARO_BINARY};
  Command.insert(Command.end(), c.Args.begin(), c.Args.end());
  TJobOptions Options;
  Options.LimitSeconds = 280;
  Options.Env = {"OMPI_MCA_ess_singleton_isolated=1"};
  const TJobResult Result = RunToEnd(Command, Dir, Options);
  EXPECT_EQ(Result.Status, c.ExpectedStatus) << Result.Err;
  EXPECT_NE(Result.Err.find("ERROR SUMMARY: 0 errors"), std::string::npos)
      << Result.Err;
  if (c.ExpectedStatus == 0) {
    EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Memcheck, ValgrindTest,
    ::testing::Values(
        TValgrindCase{"Search", {"-MaxNumOfPoints", "2000_"}, 0, true},
        TValgrindCase{"SearchFiveCoordinates",
                      {"-Dimension", "5", "-DimInTaskLevel", "5_",
                       "-MaxNumOfPoints", "1000_", "-m", "12"},
                      0,
                      true},
        TValgrindCase{"CommandLineError", {"-m", "16"}, 1, false}),
    testsupport::ByName());

}  // namespace
