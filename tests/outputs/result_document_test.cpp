// The result and error documents and the outputs of a run, without an MPI
// job: what a document holds for the sample, a test class and a failed
// run, the process tree it describes, and which process writes what when.
#include "outputs/result_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "exception.h"
#include "objectives/catalogue.h"
#include "outputs/run_outputs.h"
#include "outputs/trials.h"
#include "samples/problem.h"
#include "support/expect_exception.h"
#include "support/setting_values.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;

using nlohmann::json;

using RunOutputsTest = testsupport::TScratchTest;

TSearchOutcome Outcome(std::vector<double> y, double Value, int Index = 0) {
  TSearchOutcome o;
  o.Best = MakeTrial(0.5, y, Value, Index, 1);
  o.IterationCount = 120;
  o.NumPoints = 3;
  o.NumberOfTrials = 5000;
  o.SolveTime = 1.25;
  o.Stop = TStopReason::Budget;
  o.AchievedAccuracy = 0.003;
  return o;
}

TEST(ResultDocument, HoldsTheRunAndTheVerdictOfTheSample) {
  TRunConfig Run;
  Run.Search.Dimension = 2;
  Run.Search.DimInTaskLevel[0] = 2;
  Run.Search.Eps[0] = 0.001;
  const TSampleProblem Sample(2, rastrigin);
  const json d =
      json::parse(resultDocument(Run, &Sample, Outcome({0.01, -0.03}, 0.25)));
  EXPECT_EQ(d["format"], "pelvaro-result");
  EXPECT_EQ(d["status"], "complete");
  EXPECT_EQ(d["best"]["value"], 0.25);
  EXPECT_EQ(d["best"]["point"], json::array({0.01, -0.03}));
  EXPECT_EQ(d["iterations"], 120);
  EXPECT_EQ(d["points"], 360);
  EXPECT_EQ(d["trials"], 5000);
  EXPECT_EQ(d["solve_time"], 1.25);
  EXPECT_EQ(d["stop"], "budget");
  EXPECT_EQ(d["parameters"]["dim_in_level"], json::array({2}));
  EXPECT_EQ(d["parameters"]["eps"], json::array({0.001}));
  EXPECT_EQ(d["parameters"]["r"], 2.3);
  EXPECT_EQ(d["problem"]["name"], "rastrigin");
  EXPECT_EQ(d["problem"]["option"], "-Problem");
  EXPECT_EQ(d["problem"]["lower"], json::array({-2.2, -2.2}));
  EXPECT_EQ(d["problem"]["upper"], json::array({1.8, 1.8}));
  EXPECT_EQ(d["problem"]["minimizer"], json::array({0.0, 0.0}));
  EXPECT_EQ(d["problem"]["minimum"], 0.0);
  EXPECT_EQ(d["problem"]["criterion"]["half_width"], 0.04);
  EXPECT_EQ(d["distance_to_minimizer"]["inf"], 0.03);
  EXPECT_DOUBLE_EQ(d["distance_to_minimizer"]["euclidean"].get<double>(),
                   std::sqrt(0.001));
  EXPECT_EQ(d["value_gap"], 0.25);
  EXPECT_EQ(d["solved"], true);
  EXPECT_FALSE(d.contains("solved_box"));
  // Just outside the vicinity in one coordinate.
  const json Far =
      json::parse(resultDocument(Run, &Sample, Outcome({0.0401, 0}, 0.5)));
  EXPECT_EQ(Far["solved"], false);
}

// A search a signal stopped: the status and the signal, right after the
// head; the rest as for a complete search. A document without a signal
// has no such member.
TEST(ResultDocument, OfAnInterruptedSearchNamesTheSignal) {
  TRunConfig Run;
  const TSampleProblem Sample(4, rastrigin);
  const struct {
    int Signal;
    const char* Name;
  } Cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  for (const auto& c : Cases) {
    TSearchOutcome o = Outcome({0.5, 0.25, 0, 0}, 3.5);
    o.InterruptSignal = c.Signal;
    o.Stop = TStopReason::Interrupted;
    const std::string Text = resultDocument(Run, &Sample, o);
    const json d = json::parse(Text);
    EXPECT_EQ(d["status"], "interrupted");
    EXPECT_EQ(d["signal"], json({{"number", c.Signal}, {"name", c.Name}}));
    EXPECT_NE(Text.find("\"status\": \"interrupted\",\n  \"signal\": {"),
              std::string::npos)
        << Text;
    EXPECT_EQ(d["stop"], "interrupted");
    EXPECT_EQ(d["best"]["value"], 3.5);
    EXPECT_EQ(d["iterations"], 120);
    EXPECT_EQ(d["solved"], false);
  }
  const json Complete = json::parse(
      resultDocument(Run, &Sample, Outcome({0.5, 0.25, 0, 0}, 3.5)));
  EXPECT_EQ(Complete["status"], "complete");
  EXPECT_FALSE(Complete.contains("signal"));
}

TEST(ResultDocument, WithoutAValueOrAProblemSaysNull) {
  TRunConfig Run;
  const json d =
      json::parse(resultDocument(Run, nullptr, Outcome({1, 2}, 7, NoIndex)));
  EXPECT_TRUE(d["best"]["value"].is_null());
  EXPECT_TRUE(d["best"]["point"].is_null());
  EXPECT_TRUE(d["solved"].is_null());
  EXPECT_TRUE(d["distance_to_minimizer"].is_null());
  EXPECT_EQ(d["problem"]["value"], "rastrigin");
  EXPECT_FALSE(d["problem"].contains("minimizer"));
}

TEST(ResultDocument, DescribesTheProcessTree) {
  TRunConfig Run;
  Run.Search.NumOfTaskLevels = 3;
  const int Dims[] = {2, 1, 1}, Children[] = {2, 3, 0};
  for (int k = 0; k < 3; k++) {
    Run.Search.DimInTaskLevel[k] = Dims[k];
    Run.Search.ChildInProcLevel[k] = Children[k];
  }
  const json t = json::parse(
      resultDocument(Run, nullptr, Outcome({0}, 0)))["process_tree"];
  EXPECT_EQ(t["processes"], 9);
  ASSERT_EQ(t["levels"].size(), 3u);
  const int Ranks[3][2] = {{0, 0}, {1, 2}, {3, 8}};
  const int Coordinates[3][2] = {{0, 1}, {2, 2}, {3, 3}};
  for (int k = 0; k < 3; k++) {
    const json& l = t["levels"][k];
    EXPECT_EQ(l["level"], k);
    EXPECT_EQ(l["dims"], Dims[k]);
    EXPECT_EQ(l["children_per_process"], Children[k]);
    EXPECT_EQ(l["ranks"], json::array({Ranks[k][0], Ranks[k][1]}));
    EXPECT_EQ(l["coordinates"],
              json::array({Coordinates[k][0], Coordinates[k][1]}));
  }
  EXPECT_EQ(t["levels"][1]["processes"], 2);
  EXPECT_EQ(t["levels"][2]["processes"], 6);
}

TEST(ResultDocument, NamesEveryStopReason) {
  const std::pair<TStopReason, const char*> Cases[] = {
      {TStopReason::Accuracy, "accuracy"},
      {TStopReason::Budget, "budget"},
      {TStopReason::Precision, "precision"}};
  for (const auto& c : Cases) {
    TSearchOutcome o = Outcome({0}, 0);
    o.Stop = c.first;
    EXPECT_EQ(json::parse(resultDocument(TRunConfig(), nullptr, o))["stop"],
              c.second);
  }
}

// The parameters of a bare run as scripts read them, in their order: the
// search's lists, then every setting that decides the trials.
TEST(ResultDocument, RecordsEverySettingOfABareRun) {
  using ordered = nlohmann::ordered_json;
  const ordered p = ordered::parse(
      resultDocument(TRunConfig(), nullptr, Outcome({0}, 0)))["parameters"];
  EXPECT_EQ(p.dump(), ordered::parse(R"({
    "dimension": 4, "levels": 1, "dim_in_level": [4], "child_in_level": [0],
    "max_num_of_points": [7000000], "eps": [0.01], "r": 2.3, "m": 10,
    "method": "plain", "alternate_q": 0, "alternate_r": 3.0,
    "local_every": 0, "local_search": 0, "local_step": 0.05,
    "local_delay": 0, "local_stop": 0, "local_restarts": 0,
    "local_method": "hooke-jeeves", "local_tuning": 0,
    "max_evaluations": 0, "workers": 0,
    "point_choice": "best", "reserve": 0.01})")
                          .dump());
}

// Each setting away from its default is recorded under its key, and only
// there: a setting that the run's configuration loses or puts elsewhere
// shows.
TEST(ResultDocument, RecordsEachSettingUnderItsKey) {
  const json Bare = json::parse(
      resultDocument(TRunConfig(), nullptr, Outcome({0}, 0)))["parameters"];
  for (const TMethodSetting& Row : MethodSettings) {
    SCOPED_TRACE(Row.Option);
    const TMethodSettings s = testsupport::OtherSetting(Row);
    TRunConfig Run;
    storeMethodSettings(s, &Run);
    const json p = json::parse(
        resultDocument(Run, nullptr, Outcome({0}, 0)))["parameters"];
    json Value = settingText(Row, s);
    if (settingKind(Row) != TSettingKind::Text)
      Value = json::parse(settingText(Row, s));
    EXPECT_EQ(p[Row.Key], Value);
    json Others = p;
    Others[Row.Key] = Bare[Row.Key];
    EXPECT_EQ(Others, Bare);
  }
}

// The test classes' own criteria decide the verdict; GKLS adds its
// Delta-box test.
TEST(ResultDocument, UsesTheCriterionOfTheClass) {
  TRunConfig Run;
  Run.Search.Dimension = 2;
  Run.Objective.Problem = "gkls-2d-simple:1";
  Run.Objective.DataDir = DATA_DIR;
  const std::unique_ptr<TProblem> Gkls = makeProblem(Run.Objective, 2);
  double Star[MaxDimension];
  Gkls->GetMinimizer(Star);
  const json Near = json::parse(resultDocument(
      Run, Gkls.get(), Outcome({Star[0] + 0.019, Star[1]}, -0.9)));
  EXPECT_EQ(Near["solved"], true);
  EXPECT_EQ(Near["solved_box"], true);
  EXPECT_EQ(Near["problem"]["data_dir"], DATA_DIR);
  EXPECT_EQ(Near["problem"]["minimum"], -1.0);
  const json Far = json::parse(resultDocument(
      Run, Gkls.get(), Outcome({Star[0], Star[1] - 0.021}, -0.9)));
  EXPECT_EQ(Far["solved"], false);
  EXPECT_EQ(Far["solved_box"], false);
}

TEST(ErrorDocument, HoldsTheErrorAndSurvivesBadText) {
  TRunConfig Run;
  Run.Search.NumOfTaskLevels =
      7;  // a refused command line: no tree to describe
  Run.Objective.Plugin = "./lib\xff.so";
  const json d =
      json::parse(errorDocument(Run, nullptr, "cmdline.cpp", 42,
                                "parseArguments", "Wrong number of process\n"));
  EXPECT_EQ(d["status"], "error");
  EXPECT_EQ(d["error"]["file"], "cmdline.cpp");
  EXPECT_EQ(d["error"]["line"], 42);
  EXPECT_EQ(d["error"]["function"], "parseArguments");
  EXPECT_EQ(d["error"]["description"], "Wrong number of process\n");
  EXPECT_TRUE(d["process_tree"].is_null());
  EXPECT_EQ(d["parameters"]["levels"], 7);
  EXPECT_EQ(d["problem"]["option"], "-Plugin");
  EXPECT_EQ(d["problem"]["value"], "./lib\xEF\xBF\xBD.so");  // U+FFFD
  EXPECT_FALSE(d.contains("best"));
}

// ---------------------------------------------------------- run outputs

TEST_F(RunOutputsTest, OfOtherProcessesWriteNothing) {
  TOutputConfig Options;
  Options.ResultFile = Dir + "/r.json";
  Options.TrialLog = Dir + "/t.csv";
  TRunOutputs Outputs(Options, false);
  Outputs.Start(2);
  EXPECT_EQ(Outputs.GetTrialLog(), nullptr);
  Outputs.Fail(TRunConfig(), nullptr, "f", 1, "g", "h");
  EXPECT_TRUE(ListDir(Dir).empty());
}

TEST_F(RunOutputsTest, StartKeepsAnEarlierResultUntilTheNewOneIsWhole) {
  TOutputConfig Options;
  Options.ResultFile = Dir + "/r.json";
  const std::string Earlier = "{\"status\": \"complete\"}\n";
  std::ofstream(Options.ResultFile) << Earlier;
  TRunOutputs Outputs(Options, true);
  Outputs.Start(2);
  // A run that dies now must not take the earlier document with it; the
  // directory holds nothing else (the probe file is gone).
  EXPECT_EQ(ReadFile(Options.ResultFile), Earlier);
  EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"r.json"});
  Outputs.Fail(TRunConfig(), nullptr, "f.cpp", 3, "main", "broken");
  EXPECT_EQ(json::parse(ReadFile(Options.ResultFile))["error"]["description"],
            "broken");
}

TEST_F(RunOutputsTest, RefuseAPlaceThatTakesNoFile) {
  TOutputConfig Options;
  Options.ResultFile = Dir + "/missing/r.json";
  TRunOutputs Outputs(Options, true);
  ExpectException(
      [&] { Outputs.Start(2); }, "TRunOutputs::Start",
      "Cannot write " + Options.ResultFile + ": No such file or directory");
}
}  // namespace
