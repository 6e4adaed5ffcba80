// Problems of more than five variables through the real program: trees of
// levels of five across ranks and one wide level at the coarse m its curve
// resolves, each against the sequential nested search of the same levels
// (nested.h) on the same plug-in objective, and the trial log and result
// document of such a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "nested.h"
#include "objectives/plugin_loader.h"
#include "support/console.h"
#include "support/job.h"
#include "support/reference_console.h"
#include "support/test_support.h"

namespace {

using testsupport::MpiCommand;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::TJobResult;
using testsupport::WithoutTime;
using testsupport::Words;

// The plug-in the case searches, for the reference's plain function.
const TPluginProblem* Loaded = nullptr;
double LoadedObjective(const double* y) { return Loaded->Evaluate(y); }

// Three minimizers a pair, each of value 0.397887357729738.
constexpr double BraninMinimum = 0.397887357729738;

struct TWideCase {
  const char* Name;
  const char* Plugin;
  int N;
  int Processes;
  std::string Args;
  TNestedRun Reference;
};

void PrintTo(const TWideCase& c, std::ostream* os) { *os << c.Name; }

TNestedRun AtM(TNestedRun Run, int m) {
  Run.m = m;
  return Run;
}

class WideTest : public testsupport::TScratchParamTest<TWideCase> {};

// The whole report and rank 0's state file byte for byte, and the trial
// log's rows against the reference's top-level trials: N coordinates each,
// the best row the report's.
TEST_P(WideTest, EqualsTheSequentialNestedSearch) {
  const TWideCase& c = GetParam();
  const std::string Args = std::string("-Plugin ") + c.Plugin +
                           " -TrialLog t.csv -Result r.json " + c.Args;
  const TJobResult Result =
      RunToEnd(MpiCommand(c.Processes, PELVARO_BINARY, Words(Args)), Dir);
  ASSERT_EQ(Result.Status, 0) << Result.Out << Result.Err;

  const TPluginProblem Problem(c.Plugin, c.N);
  Loaded = &Problem;
  double A[MaxDimension], B[MaxDimension];
  Problem.GetBounds(A, B);
  const std::string StateFile = Dir + "/reference_state.dat";
  TNestedSearch Reference(A, B, LoadedObjective, c.Reference);
  const TNestedResult Expected = Reference.Solve(StateFile.c_str());
  Loaded = nullptr;
  EXPECT_EQ(WithoutTime(Result.Out),
            testsupport::ExpectedConsole(Expected, c.N));
  EXPECT_EQ(ReadFile(Dir + "/current_state.dat"), ReadFile(StateFile));

  // The column line names every coordinate; one row per top-level trial.
  const std::string Log = ReadFile(Dir + "/t.csv");
  std::string Columns = "trial,iteration,x";
  for (int i = 1; i <= c.N; i++) Columns += ",y" + std::to_string(i);
  Columns = "\n" + Columns + ",value,evaluations\n";
  const std::size_t At = Log.find(Columns);
  ASSERT_NE(At, std::string::npos) << Log.substr(0, 600);
  // The iterations after the first, which places the interval's ends only.
  long long Rows = 0;
  double Lowest = NoValue;
  std::istringstream Lines(Log.substr(At + Columns.size()));
  for (std::string Line; std::getline(Lines, Line); Rows++) {
    std::vector<std::string> Fields;
    std::istringstream Cells(Line);
    for (std::string Cell; std::getline(Cells, Cell, ',');)
      Fields.push_back(Cell);
    ASSERT_EQ(Fields.size(), static_cast<std::size_t>(c.N + 5)) << Line;
    Lowest = std::min(Lowest, std::stod(Fields[3 + c.N]));
  }
  EXPECT_EQ(Rows, static_cast<long long>(Expected.IterationCount - 1) *
                      Expected.NumPoints);
  EXPECT_EQ(Lowest, Expected.Best.FuncValue[0]);

  const nlohmann::json Doc = nlohmann::json::parse(ReadFile(Dir + "/r.json"));
  EXPECT_EQ(Doc["status"], "complete");
  ASSERT_EQ(Doc["best"]["point"].size(), static_cast<std::size_t>(c.N));
  for (int i = 0; i < c.N; i++)
    EXPECT_EQ(Doc["best"]["point"][i].get<double>(), Expected.Best.y[i]) << i;
  EXPECT_EQ(Doc["best"]["value"].get<double>(), Expected.Best.FuncValue[0]);
  EXPECT_EQ(Doc["trials"].get<long long>(), Expected.NumberOfTrials);
  // Never below the known minimum: the objective is the plug-in's.
  EXPECT_GE(Expected.Best.FuncValue[0], c.N / 2 * BraninMinimum - 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WideTest,
    ::testing::Values(
        // 10 = 5 + 5: the top process and its two children.
        TWideCase{"TenAsFivePlusFiveOnThreeRanks",
                  BRANIN10_PLUGIN,
                  10,
                  3,
                  "-NumOfTaskLevels 2 -DimInTaskLevel 5_5_ -ChildInProcLevel "
                  "2_0_ -MaxNumOfPoints 30_150_",
                  {{5, 5}, {2, 0}, {30, 150}, {0.01, 0.01}}},
        // 20 = 5 + 5 + 5 + 5 on 1 + 1 + 1 + 2 ranks.
        TWideCase{"TwentyAsFourLevelsOnFiveRanks",
                  BRANIN20_PLUGIN,
                  20,
                  5,
                  "-NumOfTaskLevels 4 -DimInTaskLevel 5_5_5_5_ "
                  "-ChildInProcLevel 1_1_2_0_ -MaxNumOfPoints 4_3_3_60_",
                  {{5, 5, 5, 5},
                   {1, 1, 2, 0},
                   {4, 3, 3, 60},
                   {0.01, 0.01, 0.01, 0.01}}},
        // One level of 20 at m 2, the largest its curve resolves.
        TWideCase{"TwentyOnOneLevelAtM2", BRANIN20_PLUGIN, 20, 1,
                  "-m 2 -MaxNumOfPoints 3000_",
                  AtM({{20}, {0}, {3000}, {0.01}}, 2)}),
    testsupport::ByName());

}  // namespace
