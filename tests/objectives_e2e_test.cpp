// The real programs with objectives chosen at run time: pelvaro under the
// MPI launcher with -Problem and -Plugin (equal to the built-in sample where
// the plug-in is the sample, the test classes and the example plug-in
// searched on one level and on a tree, the failure modes ending the whole
// job with their report and status 1), and pelvaro-eval on points read from
// standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "objectives/catalogue.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;

struct TRunResult {
  int Status = -1;
  std::string Out, Err;
  std::string State;  // current_state.dat of the working directory
};

// Runs Command in a fresh directory with Input on its standard input,
// bounded in time so that a hang fails the test instead of blocking; the
// directory is removed once its files are read (kept when the test has
// failed). Status -1 when no directory
// could be made.
TRunResult RunCommand(const std::string& Command,
                      const std::string& Input = "") {
  TRunResult Result;
  const testsupport::TScratch Scratch("objectives");
  const std::string& Dir = Scratch.Path;
  if (Dir.empty()) return Result;
  std::ofstream(Dir + "/stdin.txt", std::ios::binary) << Input;
  const std::string Line = "cd " + Dir + " && timeout -k 5 120 " + Command +
                           " < stdin.txt > stdout.txt 2> stderr.txt";
  const int Raw = std::system(Line.c_str());
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = ReadFile(Dir + "/stdout.txt");
  Result.Err = ReadFile(Dir + "/stderr.txt");
  Result.State = ReadFile(Dir + "/current_state.dat");
  return Result;
}

TRunResult RunJob(int Processes, const std::string& Args) {
  return RunCommand(std::string(MPIEXEC) + " -n " + std::to_string(Processes) +
                    " " + PELVARO_BINARY + " " + Args);
}

// The solve time is the only figure that differs between runs.
std::string WithoutTime(const std::string& Text) {
  return std::regex_replace(Text, std::regex("Solve time = [0-9.]+"),
                            "Solve time = T");
}

const char* const TwoLevels =
    "-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ -ChildInProcLevel 3_0_";

// ------------------------------------------------ same as the sample

struct TSameCase {
  const char* Name;
  int Processes;
  std::string Args;       // the built-in sample
  std::string OtherArgs;  // the same search chosen another way
};

void PrintTo(const TSameCase& c, std::ostream* os) { *os << c.Name; }

class SameAsSampleTest : public ::testing::TestWithParam<TSameCase> {};

// Console report and rank 0's state file, byte for byte but the time.
TEST_P(SameAsSampleTest, ReportAndStateFileAreEqual) {
  const TSameCase& c = GetParam();
  const TRunResult Sample = RunJob(c.Processes, c.Args);
  const TRunResult Other = RunJob(c.Processes, c.OtherArgs);
  ASSERT_EQ(Sample.Status, 0) << Sample.Out << Sample.Err;
  ASSERT_EQ(Other.Status, 0) << Other.Out << Other.Err;
  EXPECT_NE(Sample.Out.find("NumberOfTrials = "), std::string::npos);
  EXPECT_EQ(WithoutTime(Other.Out), WithoutTime(Sample.Out));
  EXPECT_GT(Sample.State.size(), 1000u);
  EXPECT_EQ(Other.State, Sample.State);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SameAsSampleTest,
    ::testing::Values(
        TSameCase{"ProblemRastrigin", 1, "", "-Problem rastrigin"},
        TSameCase{"DataDirUnused", 1, "", "-DataDir /nonexistent"},
        TSameCase{"SamplePlugin", 1, "",
                  std::string("-Plugin ") + SAMPLE_PLUGIN},
        TSameCase{"SamplePluginTwoLevels", 4, TwoLevels,
                  std::string(TwoLevels) + " -Plugin " + SAMPLE_PLUGIN}),
    [](const ::testing::TestParamInfo<TSameCase>& Info) {
      return std::string(Info.param.Name);
    });

// ------------------------------------------------ other objectives

// The final report's value and point.
struct TReport {
  bool Found = false;
  double Min = 0;
  std::vector<double> x;
};

TReport ReadReport(const std::string& Out) {
  TReport R;
  std::smatch Match;
  if (!std::regex_search(Out, Match, std::regex("\nmin = ([-0-9.]+) \n")))
    return R;
  R.Min = std::stod(Match[1]);
  const std::regex Coordinate("x\\[[0-9]\\] = ([-0-9.]+) \n");
  for (auto It = std::sregex_iterator(Out.begin(), Out.end(), Coordinate);
       It != std::sregex_iterator(); ++It)
    R.x.push_back(std::stod((*It)[1]));
  R.Found = true;
  return R;
}

struct TSearchCase {
  const char* Name;
  int Processes;
  std::string Args;
  std::string Problem;  // the problem name, or "" for the example plug-in
  bool Solved;          // the final point lies in the class's vicinity
};

void PrintTo(const TSearchCase& c, std::ostream* os) { *os << c.Name; }

class SearchTest : public ::testing::TestWithParam<TSearchCase> {};

// The report's point lies in the problem's box, its value is the problem's
// value there (up to the six decimals printed), and the search ends where
// the class's success test says it does.
TEST_P(SearchTest, ReportsAPointOfTheProblem) {
  const TSearchCase& c = GetParam();
  const TRunResult Result = RunJob(c.Processes, c.Args);
  ASSERT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  const TReport R = ReadReport(Result.Out);
  ASSERT_TRUE(R.Found) << Result.Out;

  if (c.Problem.empty()) {
    // The example plug-in: Hartmann's function of three variables.
    ASSERT_EQ(R.x.size(), 3u);
    EXPECT_NEAR(R.Min, -3.86278, 2e-3);
    const double Star[3] = {0.114614, 0.555649, 0.852547};
    for (int j = 0; j < 3; j++) EXPECT_NEAR(R.x[j], Star[j], 0.02);
    return;
  }
  TObjectiveChoice Options;
  Options.Problem = c.Problem;
  Options.DataDir = DATA_DIR;
  const std::unique_ptr<TProblem> P = makeProblem(Options, 0);
  ASSERT_EQ(R.x.size(), static_cast<std::size_t>(P->GetN()));
  double A[5], B[5], y[5] = {0, 0, 0, 0, 0};
  P->GetBounds(A, B);
  for (int j = 0; j < P->GetN(); j++) {
    EXPECT_GE(R.x[j], A[j]);
    EXPECT_LE(R.x[j], B[j]);
    y[j] = R.x[j];
  }
  // Half a unit of the sixth decimal in each coordinate, times a slope
  // bound of these functions (below 100), plus the value's own rounding.
  EXPECT_NEAR(R.Min, P->Evaluate(y), 1e-4 * P->GetN());
  EXPECT_EQ(P->IsSolved(y), c.Solved);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SearchTest,
    ::testing::Values(
        TSearchCase{"Grishagin", 1,
                    "-Problem grishagin:1 -Dimension 2 -DimInTaskLevel 2_",
                    "grishagin:1", true},
        TSearchCase{"GklsTwoLevels", 3,
                    "-Problem gkls-3d-simple:5 -Dimension 3 -NumOfTaskLevels "
                    "2 -DimInTaskLevel 1_2_ -ChildInProcLevel 2_0_",
                    "gkls-3d-simple:5", true},
        // A trap of the class: the search settles in the paraboloid's
        // vertex, away from the global minimizer.
        TSearchCase{"GklsVertex", 1,
                    "-Problem gkls-2d-simple:1 -Dimension 2 -DimInTaskLevel 2_",
                    "gkls-2d-simple:1", false},
        TSearchCase{"ExamplePlugin", 1,
                    std::string("-Plugin ") + EXAMPLE_PLUGIN +
                        " -Dimension 3 -DimInTaskLevel 3_",
                    "", true},
        TSearchCase{"ExamplePluginTwoLevels", 4,
                    std::string("-Plugin ") + EXAMPLE_PLUGIN +
                        " -Dimension 3 -NumOfTaskLevels 2 -DimInTaskLevel "
                        "1_2_ -ChildInProcLevel 3_0_",
                    "", true}),
    [](const ::testing::TestParamInfo<TSearchCase>& Info) {
      return std::string(Info.param.Name);
    });

// ------------------------------------------------ failures

struct TFailureCase {
  std::string Name;
  int Processes;
  std::string Args;
  std::string Expected;  // the report's function and description lines
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class FailureTest : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(FailureTest, EndsTheWholeJobWithTheReport) {
  const TFailureCase& c = GetParam();
  const TRunResult Result = RunJob(c.Processes, c.Args);
  EXPECT_EQ(Result.Status, 1) << Result.Out << Result.Err;
  EXPECT_NE(Result.Out.find("\nEXCEPTION in file: "), std::string::npos)
      << Result.Out;
  EXPECT_NE(Result.Out.find(c.Expected), std::string::npos) << Result.Out;
  // Nothing was searched.
  EXPECT_EQ(Result.Out.find("iteration"), std::string::npos) << Result.Out;
}

const std::string FromLoader =
    "function: TPluginProblem::TPluginProblem\nDESCRIPTION: ";
const char* const OneLevelTwo = "-Dimension 2 -DimInTaskLevel 2_";
const char* const TreeOfTwo =
    "-Dimension 2 -NumOfTaskLevels 2 -DimInTaskLevel 1_1_ -ChildInProcLevel "
    "3_0_";

std::vector<TFailureCase> FailureCases() {
  std::vector<TFailureCase> Cases;
  for (int Processes : {1, 4}) {
    const std::string Levels = Processes == 1 ? OneLevelTwo : TreeOfTwo;
    const std::string Suffix = Processes == 1 ? "" : "OnATree";
    auto Add = [&](const std::string& Name, const std::string& Args,
                   const std::string& Expected) {
      Cases.push_back(
          {Name + Suffix, Processes, Args + " " + Levels, Expected});
    };
    Add("PluginMissing", "-Plugin /nonexistent/libf.so",
        FromLoader +
            "Plugin cannot be loaded: /nonexistent/libf.so: cannot open "
            "shared object file: No such file or directory");
    Add("PluginWithoutObjective", std::string("-Plugin ") + NO_OBJECTIVE_PLUGIN,
        FromLoader + "Plugin " + NO_OBJECTIVE_PLUGIN +
            " has no function objective");
    Add("PluginDimension", std::string("-Plugin ") + EXAMPLE_PLUGIN,
        FromLoader + "Plugin needs Dimension 3");
    Add("PluginBox", std::string("-Plugin ") + BAD_BOX_PLUGIN,
        FromLoader +
            "Plugin box is not finite with A < B in coordinate 1: [1, 0.5]");
    Add("DataMissing", "-Problem grishagin:3 -DataDir /nonexistent",
        "function: TGrishaginProblem::TGrishaginProblem\nDESCRIPTION: "
        "/nonexistent/grishagin.csv: cannot be opened (No such file or "
        "directory)");
    Add("ProblemDimension", "-Problem gkls-3d-hard:3",
        "function: parseArguments\nDESCRIPTION: Problem needs Dimension 3");
  }
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureTest, ::testing::ValuesIn(FailureCases()),
    [](const ::testing::TestParamInfo<TFailureCase>& Info) {
      return Info.param.Name;
    });

// ------------------------------------------------ pelvaro-eval

struct TEvalCase {
  const char* Name;
  std::string Args;
  std::string Input;
  std::string ExpectedOut;
  std::string ExpectedErr;
  int Status;
};

void PrintTo(const TEvalCase& c, std::ostream* os) { *os << c.Name; }

class EvalTest : public ::testing::TestWithParam<TEvalCase> {};

TEST_P(EvalTest, PrintsValuesOrRefusesTheLine) {
  const TEvalCase& c = GetParam();
  const TRunResult Result =
      RunCommand(std::string(EVAL_BINARY) + " " + c.Args, c.Input);
  EXPECT_EQ(Result.Status, c.Status) << Result.Err;
  EXPECT_EQ(Result.Out, c.ExpectedOut);
  EXPECT_EQ(Result.Err, c.ExpectedErr);
}

// "%.17g\n" of the problem's value at each point.
std::string Values(const std::string& Name,
                   const std::vector<std::vector<double>>& Points) {
  TObjectiveChoice Options;
  Options.Problem = Name;
  Options.DataDir = DATA_DIR;
  const std::unique_ptr<TProblem> P = makeProblem(Options, 0);
  std::string Text;
  for (std::vector<double> y : Points) {
    y.resize(5, 0.0);
    char Line[64];
    std::snprintf(Line, sizeof Line, "%.17g\n", P->Evaluate(y.data()));
    Text += Line;
  }
  return Text;
}

// The tabulated global minimizer of a problem as an input line, moved by
// Shift in the last coordinate.
std::string MinimizerLine(const std::string& Name, double Shift = 0) {
  TObjectiveChoice Options;
  Options.Problem = Name;
  Options.DataDir = DATA_DIR;
  const std::unique_ptr<TProblem> P = makeProblem(Options, 0);
  double x[5];
  P->GetMinimizer(x);
  x[P->GetN() - 1] += Shift;
  std::string Line;
  char Item[32];
  for (int j = 0; j < P->GetN(); j++) {
    std::snprintf(Item, sizeof Item, "%.17g", x[j]);
    Line += (j ? "," : "") + std::string(Item);
  }
  return Line + "\n";
}

std::vector<TEvalCase> EvalCases() {
  const std::string Data = std::string(" -DataDir ") + DATA_DIR;
  return {
      TEvalCase{"SampleByDefault", "", "0,0,0,0\n1,1,1,1\n0.5,0.5,0.5,0.5\n",
                "0\n4\n81\n", "", 0},
      TEvalCase{"SampleOfTwoCoordinates", "-Dimension 2", "0.5, 0.5\n",
                "40.5\n", "", 0},
      TEvalCase{"Grishagin", "-Problem grishagin:96" + Data,
                "0.836,0.752\n0.47,0.31\n\n0,1\r\n",
                Values("grishagin:96", {{0.836, 0.752}, {0.47, 0.31}}) + "\n" +
                    Values("grishagin:96", {{0, 1}}),
                "", 0},
      TEvalCase{"GklsAtItsMinimizer", "-Problem gkls-5d-hard:100" + Data,
                MinimizerLine("gkls-5d-hard:100"), "-1\n", "", 0},
      TEvalCase{"GklsSolved", "-Problem gkls-4d-hard:17 -Print solved",
                MinimizerLine("gkls-4d-hard:17") +
                    MinimizerLine("gkls-4d-hard:17", 0.03),
                "1\n0\n", "", 0},
      TEvalCase{"GklsDeltaBox", "-Problem gkls-4d-hard:17 -Print box",
                MinimizerLine("gkls-4d-hard:17", 0.03) +
                    MinimizerLine("gkls-4d-hard:17", 0.07),
                "1\n0\n", "", 0},
      TEvalCase{"ExamplePlugin", std::string("-Plugin ") + EXAMPLE_PLUGIN,
                "0.114614,0.555649,0.852547\n", "-3.8627797869493365\n", "", 0},
      TEvalCase{"MalformedLine", "-Problem grishagin:1" + Data,
                "0.5,0.5\n0.5,x\n0.5,0.5\n",
                Values("grishagin:1", {{0.5, 0.5}}),
                "pelvaro-eval: line 2: coordinate 2 is not a finite number "
                "('x')\n",
                1},
      TEvalCase{"EmptyCoordinate", "-Problem grishagin:1" + Data, "0.5,\n", "",
                "pelvaro-eval: line 1: coordinate 2 is not a finite number "
                "('')\n",
                1},
      TEvalCase{"NotFinite", "", "0,0,inf,0\n", "",
                "pelvaro-eval: line 1: coordinate 3 is not a finite number "
                "('inf')\n",
                1},
      TEvalCase{"WrongCount", "-Problem gkls-2d-hard:3" + Data,
                "0,0\n\n0,0,0\n", Values("gkls-2d-hard:3", {{0, 0}}) + "\n",
                "pelvaro-eval: line 3: 3 coordinates, expected 2\n", 1},
      TEvalCase{"BlankSeparated", "-Problem grishagin:1" + Data, "0.5 0.5\n",
                "", "pelvaro-eval: line 1: 1 coordinate, expected 2\n", 1},
      TEvalCase{"UnknownProblem", "-Problem sphere", "0,0\n", "",
                "pelvaro-eval: makeProblem: Problem is unknown\n", 1},
      TEvalCase{"ProblemDimension", "-Problem grishagin:1 -Dimension 3", "", "",
                "pelvaro-eval: makeProblem: Problem needs Dimension 2\n", 1},
      TEvalCase{"PluginWithoutMinimizer",
                std::string("-Plugin ") + EXAMPLE_PLUGIN + " -Print solved", "",
                "", "pelvaro-eval: Problem has no known minimizer\n", 1},
      TEvalCase{"NoDeltaBox", "-Problem grishagin:1 -Print box", "", "",
                "pelvaro-eval: Problem has no Delta-box criterion\n", 1},
      TEvalCase{"DataMissing", "-Problem gkls-2d-hard:3 -DataDir /nonexistent",
                "", "",
                "pelvaro-eval: TGklsProblem::TGklsProblem: "
                "/nonexistent/gkls/classes.csv: cannot be opened (No such "
                "file or directory)\n",
                1},
      TEvalCase{"UnknownOption", "-Foo 1", "", "",
                "pelvaro-eval: Option -Foo is unknown\nusage: pelvaro-eval "
                "[-Problem NAME | -Plugin PATH] [-DataDir DIR] [-Dimension N] "
                "[-Print value|solved|box] < points\n",
                1},
      TEvalCase{"MissingValue", "-Problem", "", "",
                "pelvaro-eval: Value of -Problem is missing\n", 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, EvalTest, ::testing::ValuesIn(EvalCases()),
                         [](const ::testing::TestParamInfo<TEvalCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace

int main(int argc, char** argv) {
  // The settings every job of these tests runs with (MPI_ENVIRONMENT, the
  // build's list), leak checks off for OpenMPI's own allocations included.
  testsupport::SetMpiEnvironment(MPI_ENVIRONMENT);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
