// The scripts under Debian's Python on what pelvaro leaves: the pictures of
// a search, of its convergence and of an operating characteristic, their
// refusal of a file they cannot draw, and the class runner against
// pelvaro's own trial log (with the NLopt peers when they are built).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/console.h"
#include "support/job.h"
#include "support/test_support.h"

namespace {

using testsupport::Exists;
using testsupport::ReadCsvFile;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::Split;
using testsupport::TJobResult;
using testsupport::TScratch;
using testsupport::Words;

using nlohmann::json;

// Runs Command (whitespace-separated words) to its end in Dir.
TJobResult RunIn(const std::string& Dir, const std::string& Command) {
  testsupport::TJobOptions Options;
  Options.LimitSeconds = 240;
  return RunToEnd(Words(Command), Dir, Options);
}

// A pelvaro job of one process with Args in Dir.
TJobResult RunPelvaro(const std::string& Dir, const std::string& Args) {
  return RunIn(Dir,
               std::string(MPIEXEC) + " -n 1 " + PELVARO_BINARY + " " + Args);
}

double Real(const std::string& Text) {
  return std::strtod(Text.c_str(), nullptr);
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
    Dir = testsupport::MakeTempDir("scripts");
    const TJobResult Run = RunPelvaro(
        Dir,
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
  const TJobResult Run = RunIn(Dir, p.Command + " -o " + Png);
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
    testsupport::ByName());

TEST(PictureScripts, RefuseWhatTheyCannotDraw) {
  const TScratch Scratch("scripts");
  const std::string& Dir = Scratch.Path;
  std::ofstream(Dir + "/bad.csv") << "a,b,c\n1,2,3\n";
  const TJobResult Run =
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
  const TScratch Scratch("scripts");
  const std::string& Dir = Scratch.Path;
  const std::string Peers = PEERS_BINARY;
  const int Budget = 400;
  const TJobResult Run = RunIn(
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
  const TJobResult Own = RunPelvaro(
      Dir,
      "-Problem grishagin:2 -Dimension 2 -DimInTaskLevel 2_ -MaxNumOfPoints " +
          std::to_string(Budget + 1) +
          "_ -Eps 1e-07_ -TrialLog own.csv -Result own.json");
  ASSERT_EQ(Own.Status, 0);
  const json d = json::parse(ReadFile(Dir + "/own.json"));
  const double Half = d["problem"]["criterion"]["half_width"].get<double>();
  std::string First;
  for (const auto& Row : ReadCsvFile(Dir + "/own.csv").Rows) {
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
