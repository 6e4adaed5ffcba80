// The real programs with the result options: pelvaro under the MPI launcher
// writing its result document and trial log (checked against its own
// console report, on one level and on trees), -help, the refusals of the new
// options, the error path, and the picture scripts and the class runner
// under Debian's Python.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "samples/options.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::Split;

using nlohmann::json;

bool Exists(const std::string& Path) { return access(Path.c_str(), F_OK) == 0; }

struct TRunResult {
  int Status = -1;
  std::string Out, Err;
};

// Runs Command in Dir, bounded in time so that a hang fails the test.
TRunResult RunIn(const std::string& Dir, const std::string& Command) {
  TRunResult Result;
  const std::string Line = "cd " + Dir + " && timeout -k 5 240 " + Command +
                           " > stdout.txt 2> stderr.txt";
  const int Raw = std::system(Line.c_str());
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = ReadFile(Dir + "/stdout.txt");
  Result.Err = ReadFile(Dir + "/stderr.txt");
  return Result;
}

TRunResult RunJob(const std::string& Dir, int Processes,
                  const std::string& Args,
                  const std::string& Program = PELVARO_BINARY) {
  return RunIn(Dir, std::string(MPIEXEC) + " -n " + std::to_string(Processes) +
                        " " + Program + " " + Args);
}

std::string WithoutTime(const std::string& Text) {
  return std::regex_replace(Text, std::regex("Solve time = [0-9.]+"),
                            "Solve time = T");
}

std::string SixDecimals(double Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%lf", Value);
  return Text;
}

// The figures of the console's final report.
struct TReport {
  std::string Min, SolveTime;
  std::vector<std::string> X;
  int Iteration = -1, Point = -1, NumberOfTrials = -1;
};

TReport ParseReport(const std::string& Out) {
  TReport r;
  std::smatch m;
  if (std::regex_search(Out, m, std::regex("Iteration = ([0-9]+) \n")))
    r.Iteration = std::stoi(m[1]);
  if (std::regex_search(Out, m, std::regex("Point = ([0-9]+) \n")))
    r.Point = std::stoi(m[1]);
  if (std::regex_search(Out, m, std::regex("min = (\\S+) \n"))) r.Min = m[1];
  const std::regex X("x\\[[0-9]+\\] = (\\S+) \n");
  for (auto i = std::sregex_iterator(Out.begin(), Out.end(), X);
       i != std::sregex_iterator(); ++i)
    r.X.push_back((*i)[1]);
  if (std::regex_search(Out, m, std::regex("NumberOfTrials = ([0-9]+)\n")))
    r.NumberOfTrials = std::stoi(m[1]);
  if (std::regex_search(Out, m, std::regex("Solve time = (\\S+)\n")))
    r.SolveTime = m[1];
  return r;
}

// A trial log read back: the rows split into fields.
struct TLog {
  std::string Header;
  std::vector<std::vector<std::string>> Rows;
};

TLog ReadLog(const std::string& Path) {
  TLog Log;
  std::vector<std::string> Lines = Split(ReadFile(Path), '\n');
  if (!Lines.empty() && Lines.back().empty()) Lines.pop_back();
  if (Lines.empty()) return Log;
  Log.Header = Lines[0];
  for (std::size_t i = 1; i < Lines.size(); i++)
    Log.Rows.push_back(Split(Lines[i], ','));
  return Log;
}

double Real(const std::string& Text) {
  return std::strtod(Text.c_str(), nullptr);
}

// ------------------------------------------------ result and trial log

struct TRunCase {
  const char* Name;
  int Processes;
  std::string Args;
  int N;
  int Levels;
  int TopChildren;  // trials per iteration of the top process
  std::string ProblemName;
};

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.Name; }

class ResultTest : public ::testing::TestWithParam<TRunCase> {};

// The document and the log tell what the console says, and the options
// change nothing in what the program prints.
TEST_P(ResultTest, AgreesWithTheConsoleReport) {
  const TRunCase& c = GetParam();
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  const TRunResult Plain = RunJob(Dir, c.Processes, c.Args);
  ASSERT_EQ(Plain.Status, 0) << Plain.Out << Plain.Err;
  // The top process alone checks its files, before the search; the others
  // are ended by its abort.
  const TRunResult Run = RunJob(
      Dir, c.Processes, c.Args + " -Result out/r.json -TrialLog out/t.csv");
  EXPECT_EQ(Run.Status, 1);
  EXPECT_NE(Run.Out.find("DESCRIPTION: Cannot write out/r.json: No such file"),
            std::string::npos)
      << Run.Out;
  const TRunResult Logged =
      RunJob(Dir, c.Processes, c.Args + " -Result r.json -TrialLog t.csv");
  ASSERT_EQ(Logged.Status, 0) << Logged.Out << Logged.Err;
  EXPECT_EQ(WithoutTime(Logged.Out), WithoutTime(Plain.Out));

  const TReport Report = ParseReport(Logged.Out);
  ASSERT_EQ(static_cast<int>(Report.X.size()), c.N);
  const json d = json::parse(ReadFile(Dir + "/r.json"));
  EXPECT_EQ(d["status"], "complete");
  EXPECT_EQ(SixDecimals(d["best"]["value"].get<double>()), Report.Min);
  ASSERT_EQ(d["best"]["point"].size(), static_cast<std::size_t>(c.N));
  for (int j = 0; j < c.N; j++)
    EXPECT_EQ(SixDecimals(d["best"]["point"][j].get<double>()), Report.X[j]);
  EXPECT_EQ(d["iterations"], Report.Iteration);
  EXPECT_EQ(d["points"], Report.Point);
  EXPECT_EQ(d["trials"], Report.NumberOfTrials);
  EXPECT_EQ(SixDecimals(d["solve_time"].get<double>()), Report.SolveTime);
  EXPECT_EQ(d["parameters"]["levels"], c.Levels);
  EXPECT_EQ(d["process_tree"]["processes"], c.Processes);
  EXPECT_EQ(d["process_tree"]["levels"].size(),
            static_cast<std::size_t>(c.Levels));
  EXPECT_EQ(d["problem"]["name"], c.ProblemName);
  // The verdict is the class's test at the best point.
  double Inf = 0;
  for (int j = 0; j < c.N; j++)
    Inf = std::max(Inf, std::fabs(d["best"]["point"][j].get<double>() -
                                  d["problem"]["minimizer"][j].get<double>()));
  EXPECT_DOUBLE_EQ(d["distance_to_minimizer"]["inf"].get<double>(), Inf);
  EXPECT_EQ(d["solved"],
            Inf <= d["problem"]["criterion"]["half_width"].get<double>());

  std::string Header = "trial,iteration,x";
  for (int j = 1; j <= c.N; j++) Header += ",y" + std::to_string(j);
  Header += ",value,evaluations";
  const TLog Log = ReadLog(Dir + "/t.csv");
  EXPECT_EQ(Log.Header, Header);
  // Every evaluated iteration (all but the last counted) gave one trial
  // per child; on one level that is every objective evaluation.
  EXPECT_EQ(static_cast<int>(Log.Rows.size()),
            (Report.Iteration - 1) * c.TopChildren);
  if (c.Levels == 1) {
    EXPECT_EQ(static_cast<int>(Log.Rows.size()), Report.NumberOfTrials);
  }
  ASSERT_FALSE(Log.Rows.empty());
  EXPECT_EQ(Log.Rows.back()[4 + c.N], std::to_string(Report.NumberOfTrials));
  // The first row of least value is the best trial, to the last bit.
  std::size_t Best = 0;
  for (std::size_t i = 0; i < Log.Rows.size(); i++) {
    ASSERT_EQ(Log.Rows[i].size(), static_cast<std::size_t>(c.N + 5));
    EXPECT_EQ(Log.Rows[i][0], std::to_string(i + 1));
    if (c.Levels == 1) {
      EXPECT_EQ(Log.Rows[i][4 + c.N], Log.Rows[i][0]);
    }
    if (Real(Log.Rows[i][3 + c.N]) < Real(Log.Rows[Best][3 + c.N])) Best = i;
  }
  EXPECT_EQ(Real(Log.Rows[Best][3 + c.N]), d["best"]["value"].get<double>());
  for (int j = 0; j < c.N; j++)
    EXPECT_EQ(Real(Log.Rows[Best][3 + j]), d["best"]["point"][j].get<double>());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResultTest,
    ::testing::Values(
        TRunCase{"OneLevelGrishagin", 1,
                 "-Problem grishagin:23 -Dimension 2 -DimInTaskLevel 2_ "
                 "-Eps 0.001_",
                 2, 1, 1, "grishagin:23"},
        TRunCase{"OneLevelSampleOnItsBudget", 1,
                 "-Dimension 3 -DimInTaskLevel 3_ -MaxNumOfPoints 3000_", 3, 1,
                 1, "rastrigin"},
        TRunCase{"TwoLevelsSample", 4,
                 "-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ -ChildInProcLevel "
                 "3_0_",
                 4, 2, 3, "rastrigin"},
        TRunCase{"TwoLevelsGkls", 3,
                 "-Problem gkls-3d-simple:4 -Dimension 3 -NumOfTaskLevels 2 "
                 "-DimInTaskLevel 1_2_ -ChildInProcLevel 2_0_",
                 3, 2, 2, "gkls-3d-simple:4"}),
    [](const ::testing::TestParamInfo<TRunCase>& Info) {
      return std::string(Info.param.Name);
    });

// ------------------------------------------------------------------ help

class HelpTest : public ::testing::TestWithParam<std::string> {};

// Printed once, by the top process, before anything else is checked: two
// processes do not make the default tree, and -Dimension 9 is out of range.
TEST_P(HelpTest, PrintsTheOptionsOnceAndEndsWell) {
  const testsupport::TScratch Scratch("results-e2e");
  const TRunResult Run = RunJob(Scratch.Path, 2, GetParam());
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, helpText());
  for (const char* Option :
       {"-Dimension", "-NumOfTaskLevels", "-DimInTaskLevel",
        "-ChildInProcLevel", "-MaxNumOfPoints", "-Eps", "-r R", "-m M",
        "-Problem", "-Plugin", "-DataDir", "-Result", "-TrialLog", "-help"})
    EXPECT_NE(Run.Out.find(std::string("  ") + Option), std::string::npos)
        << Option;
}

INSTANTIATE_TEST_SUITE_P(Forms, HelpTest,
                         ::testing::Values("-help", "--help",
                                           "-Dimension 3 -help",
                                           "-help -Dimension 9",
                                           "-Dimension 9 --help"),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                           return "Form" + std::to_string(Info.index);
                         });

// ------------------------------------------------------------- refusals

struct TRefusal {
  const char* Name;
  std::string Args;
  std::string Expected;  // "function: ...\nDESCRIPTION: ..."
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.Name; }

class RefusalTest : public ::testing::TestWithParam<TRefusal> {};

TEST_P(RefusalTest, EndsTheJobWithTheReport) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  const TRunResult Run = RunJob(Dir, 1, GetParam().Args);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_NE(Run.Out.find(GetParam().Expected), std::string::npos) << Run.Out;
}

const std::string Small = "-Dimension 2 -DimInTaskLevel 2_ ";

INSTANTIATE_TEST_SUITE_P(
    Options, RefusalTest,
    ::testing::Values(
        TRefusal{"EmptyResult", "-Result ''",
                 "function: parseArguments\nDESCRIPTION: Value of -Result is "
                 "empty"},
        TRefusal{"EmptyTrialLog", "-TrialLog ''",
                 "function: parseArguments\nDESCRIPTION: Value of -TrialLog "
                 "is empty"},
        TRefusal{"ResultLast", Small + "-Result",
                 "function: parseArguments\nDESCRIPTION: Value of -Result is "
                 "missing"},
        TRefusal{"SameFile", "-Result x.out -TrialLog x.out",
                 "function: parseArguments\nDESCRIPTION: Result and TrialLog "
                 "name the same file"},
        // Help in a value's place is a value.
        TRefusal{"HelpAsAValue", "-Problem -help",
                 "function: parseArguments\nDESCRIPTION: Problem is unknown"},
        TRefusal{"ResultInAMissingDirectory",
                 Small + "-Result /nonexistent-pelvaro/r.json",
                 "function: TRunOutputs::Start\nDESCRIPTION: Cannot write "
                 "/nonexistent-pelvaro/r.json: No such file or directory"},
        TRefusal{"TrialLogInAMissingDirectory",
                 Small + "-TrialLog /nonexistent-pelvaro/t.csv",
                 "function: TTrialLog::TTrialLog\nDESCRIPTION: Cannot open "
                 "trial log /nonexistent-pelvaro/t.csv: No such file or "
                 "directory"}),
    [](const ::testing::TestParamInfo<TRefusal>& Info) {
      return std::string(Info.param.Name);
    });

// ----------------------------------------------------------- error path

TEST(ErrorPath, RefusedCommandLineLeavesAnErrorDocument) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  const TRunResult Run =
      RunJob(Dir, 1, "-Problem grishagin:1 -Result r.json -TrialLog t.csv");
  EXPECT_EQ(Run.Status, 1);
  const json d = json::parse(ReadFile(Dir + "/r.json"));
  EXPECT_EQ(d["status"], "error");
  EXPECT_EQ(d["error"]["function"], "parseArguments");
  EXPECT_EQ(d["error"]["description"], "Problem needs Dimension 2");
  EXPECT_EQ(d["problem"]["value"], "grishagin:1");
  // The log is opened only when the run starts.
  EXPECT_FALSE(Exists(Dir + "/t.csv"));
}

// The top process fails at its 100th evaluation: the rows of the 99 trials
// before it are written out before the abort, and the document tells of it.
TEST(ErrorPath, FailureOnTheTopProcessKeepsTheLog) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  const TRunResult Run =
      RunJob(Dir, 1, Small + "-Result r.json -TrialLog t.csv", FAULT_DRIVER);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_NE(Run.Out.find("function: failingObjective\nDESCRIPTION: Injected "
                         "failure"),
            std::string::npos)
      << Run.Out;
  const TLog Log = ReadLog(Dir + "/t.csv");
  ASSERT_EQ(Log.Rows.size(), 99u);
  EXPECT_EQ(Log.Rows.back()[0], "99");
  const json d = json::parse(ReadFile(Dir + "/r.json"));
  EXPECT_EQ(d["status"], "error");
  EXPECT_EQ(d["error"]["function"], "failingObjective");
  EXPECT_EQ(d["error"]["description"], "Injected failure");
  EXPECT_EQ(d["problem"]["name"], "rastrigin");
}

// A failure elsewhere ends the top process without a word: the result of
// an earlier run must not stand in for this one's.
TEST(ErrorPath, FailureInAChildLeavesNoStaleResult) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  std::ofstream(Dir + "/r.json") << "{\"status\": \"complete\"}\n";
  const TRunResult Run =
      RunIn(Dir, std::string("env PELVARO_FAIL_RANK=1 ") + MPIEXEC + " -n 3 " +
                     FAULT_DRIVER +
                     " -NumOfTaskLevels 2 -DimInTaskLevel 1_1_ -Dimension 2 "
                     "-ChildInProcLevel 2_0_ -Result r.json");
  EXPECT_EQ(Run.Status, 1);
  EXPECT_NE(Run.Out.find("Injected failure"), std::string::npos) << Run.Out;
  EXPECT_FALSE(Exists(Dir + "/r.json"));
}

// -------------------------------------------------------------- pictures

// Width and height from a PNG's IHDR chunk; 0, 0 when it is not a PNG.
std::pair<unsigned, unsigned> PngSize(const std::string& Path) {
  const std::string Data = ReadFile(Path);
  if (Data.size() < 33 || Data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      Data.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto Word = [&](std::size_t At) {
    unsigned v = 0;
    for (int i = 0; i < 4; i++)
      v = v << 8 | static_cast<unsigned char>(Data[At + i]);
    return v;
  };
  return {Word(16), Word(20)};
}

std::string Script(const char* Name) {
  return std::string(PYTHON) + " " + TOOLS_DIR + "/" + Name;
}

struct TPicture {
  const char* Name;
  std::string Command;  // run in the directory of a small 2-D run
  unsigned Width, Height;
};

void PrintTo(const TPicture& c, std::ostream* os) { *os << c.Name; }

class PictureTest : public ::testing::TestWithParam<TPicture> {
 protected:
  // One small run of a Grishagin function for every picture; the class
  // runner's table for the operating characteristic.
  static void SetUpTestSuite() {
    Dir = testsupport::MakeTempDir("results-e2e");
    const TRunResult Run = RunJob(
        Dir, 1,
        "-Problem grishagin:1 -Dimension 2 -DimInTaskLevel 2_ -Eps 0.002_ "
        "-Result r.json -TrialLog t.csv");
    RunStatus = Run.Status;
    std::ofstream(Dir + "/runs.csv")
        << "class,method,function,solved_at,budget,evaluations,best_value\n"
           "grishagin,pelvaro,1,120,500,500,-13.5\n"
           "grishagin,pelvaro,2,,500,500,-11\n"
           "grishagin,GN_DIRECT,1,243,500,243,-13.3\n"
           "grishagin,GN_DIRECT,2,77,500,77,-11.2\n";
  }
  // The pictures stay for a look when one of them failed.
  static void TearDownTestSuite() {
    const ::testing::TestSuite* Suite =
        ::testing::UnitTest::GetInstance()->current_test_suite();
    if (!Dir.empty() && Suite != nullptr && !Suite->Failed())
      testsupport::RemoveTree(Dir);
  }
  static std::string Dir;
  static int RunStatus;
};
std::string PictureTest::Dir;
int PictureTest::RunStatus = -1;

TEST_P(PictureTest, RendersAPngOfTheSizeAsked) {
  ASSERT_EQ(RunStatus, 0);
  const TPicture& p = GetParam();
  const std::string Png = std::string(p.Name) + ".png";
  const TRunResult Run = RunIn(Dir, p.Command + " -o " + Png);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(PngSize(Dir + "/" + Png), std::make_pair(p.Width, p.Height));
  EXPECT_GT(ReadFile(Dir + "/" + Png).size(), 5000u);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PictureTest,
    ::testing::Values(
        TPicture{"search",
                 Script("plot_search.py") +
                     " --log t.csv --result r.json --grid 40 --size 640x480 "
                     "--evaluator " EVAL_BINARY,
                 640, 480},
        TPicture{"convergence",
                 Script("plot_convergence.py") +
                     " t.csv --result r.json --gap --size 500x400",
                 500, 400},
        TPicture{"operating",
                 Script("plot_operating.py") + " runs.csv --size 700x500", 700,
                 500}),
    [](const ::testing::TestParamInfo<TPicture>& Info) {
      return std::string(Info.param.Name);
    });

TEST(PictureScripts, RefuseWhatTheyCannotDraw) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  std::ofstream(Dir + "/bad.csv") << "a,b,c\n1,2,3\n";
  const TRunResult Run =
      RunIn(Dir, Script("plot_convergence.py") + " bad.csv -o c.png");
  EXPECT_EQ(Run.Status, 2);
  EXPECT_NE(Run.Err.find("bad.csv is not a trial log"), std::string::npos)
      << Run.Err;
  EXPECT_FALSE(Exists(Dir + "/c.png"));
}

// ---------------------------------------------------------- class runner

// Three functions of the Grishagin class on a small budget: a row per run,
// the summary and the picture; pelvaro's count is the first trial of its
// own log inside the vicinity.
TEST(ClassRunner, TabulatesTrialsToSolve) {
  const testsupport::TScratch Scratch("results-e2e");
  const std::string& Dir = Scratch.Path;
  const std::string Peers = PEERS_BINARY;
  const int Budget = 400;
  const TRunResult Run = RunIn(
      Dir,
      Script("classbench.py") + " --class grishagin --functions 1-3 " +
          "--budget " + std::to_string(Budget) +
          " --jobs 2 -o out --pelvaro " PELVARO_BINARY
          " --evaluator " EVAL_BINARY " --peers " +
          (Peers.empty() ? "none"
                         : "GN_DIRECT,GN_CRS2_LM --peers-program " + Peers));
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const int Methods = Peers.empty() ? 1 : 3;

  std::vector<std::string> Lines = Split(ReadFile(Dir + "/out/runs.csv"), '\n');
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines[0],
            "class,method,function,solved_at,budget,evaluations,best_value");
  Lines.erase(Lines.begin());
  if (!Lines.empty() && Lines.back().empty()) Lines.pop_back();
  ASSERT_EQ(static_cast<int>(Lines.size()), 3 * Methods);
  std::map<int, std::string> PelvaroSolvedAt;
  for (const std::string& Line : Lines) {
    const std::vector<std::string> f = Split(Line, ',');
    ASSERT_EQ(f.size(), 7u) << Line;
    EXPECT_EQ(f[0], "grishagin");
    EXPECT_EQ(f[4], std::to_string(Budget));
    if (!f[3].empty()) {
      EXPECT_LE(std::stoi(f[3]), Budget);
    }
    if (f[1] == "pelvaro") PelvaroSolvedAt[std::stoi(f[2])] = f[3];
  }
  ASSERT_EQ(PelvaroSolvedAt.size(), 3u);

  // The same search of function 2, its log read here.
  const TRunResult Own = RunJob(
      Dir, 1,
      "-Problem grishagin:2 -Dimension 2 -DimInTaskLevel 2_ -MaxNumOfPoints " +
          std::to_string(Budget + 1) +
          "_ -Eps 1e-07_ -TrialLog own.csv -Result own.json");
  ASSERT_EQ(Own.Status, 0);
  const json d = json::parse(ReadFile(Dir + "/own.json"));
  const double Half = d["problem"]["criterion"]["half_width"].get<double>();
  std::string First;
  for (const auto& Row : ReadLog(Dir + "/own.csv").Rows) {
    bool Inside = true;
    for (int j = 0; j < 2; j++)
      Inside = Inside &&
               std::fabs(Real(Row[3 + j]) -
                         d["problem"]["minimizer"][j].get<double>()) <= Half;
    if (Inside) {
      First = Row[0];
      break;
    }
  }
  EXPECT_EQ(PelvaroSolvedAt[2], First);

  const std::string Summary = ReadFile(Dir + "/out/summary.md");
  EXPECT_NE(Summary.find("| pelvaro | "), std::string::npos) << Summary;
  if (!Peers.empty()) {
    EXPECT_NE(Summary.find("| GN_DIRECT | "), std::string::npos) << Summary;
  }
  EXPECT_EQ(PngSize(Dir + "/out/operating-grishagin.png"),
            std::make_pair(900u, 600u));
}

}  // namespace

int main(int argc, char** argv) {
  // The settings every job of these tests runs with (MPI_ENVIRONMENT, the
  // build's list), leak checks off for OpenMPI's own allocations included.
  testsupport::SetMpiEnvironment(MPI_ENVIRONMENT);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
