// Plug-ins and the process-wide selection, without MPI: what a plug-in
// exports and how each fault of one is refused, where a plug-in's name is
// looked for, and the selection that serves the chosen objective.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "exception.h"
#include "objectives/catalogue.h"
#include "objectives/plugin_loader.h"
#include "samples/problem.h"
#include "support/problem_by_name.h"

namespace {

using testsupport::MakeProblem;

std::string PluginMessage(const std::string& Path, int N) {
  try {
    TPluginProblem P(Path, N);
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.GetFunction()), "TPluginProblem::TPluginProblem");
    return e.GetDescription();
  }
  return "";
}

TEST(PluginTest, ExampleExportsItsDimensionAndBox) {
  TPluginProblem P(EXAMPLE_PLUGIN, 0);
  EXPECT_EQ(P.GetN(), 3);
  EXPECT_EQ(P.GetName(), std::string("plugin ") + EXAMPLE_PLUGIN);
  double A[5] = {9, 9, 9, 9, 9}, B[5] = {9, 9, 9, 9, 9};
  P.GetBounds(A, B);
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(A[j], 0.0);
    EXPECT_EQ(B[j], 1.0);
  }
  EXPECT_EQ(A[3], 9.0);
  const double Star[3] = {0.114614, 0.555649, 0.852547};
  EXPECT_NEAR(P.Evaluate(Star), -3.86278, 1e-5);
  EXPECT_EQ(P.Evaluate(Star), P.GetObjective()(Star));
  EXPECT_FALSE(P.HasMinimizer());
  EXPECT_THROW(P.IsSolved(Star), TException);
  EXPECT_EQ(TPluginProblem(EXAMPLE_PLUGIN, 3).GetN(), 3);
}

TEST(PluginTest, WithoutDimensionAndBoxTheSampleBoxServes) {
  TPluginProblem P(SAMPLE_PLUGIN, 2);
  EXPECT_EQ(P.GetN(), 2);
  double A[5], B[5];
  P.GetBounds(A, B);
  EXPECT_EQ(A[1], -2.2);
  EXPECT_EQ(B[1], 1.8);
  const double y[5] = {0.3, -0.7, 0, 0, 0};
  EXPECT_EQ(P.Evaluate(y), rastrigin(y));
  EXPECT_EQ(TPluginProblem(SAMPLE_PLUGIN, 0).GetN(), 4);
}

TEST(PluginTest, FailureModes) {
  EXPECT_EQ(PluginMessage("/nonexistent/libnothing.so", 2),
            "Plugin cannot be loaded: /nonexistent/libnothing.so: cannot "
            "open shared object file: No such file or directory");
  EXPECT_EQ(
      PluginMessage(DATA_DIR "/grishagin.csv", 2)
          .rfind("Plugin cannot be loaded: " DATA_DIR "/grishagin.csv: ", 0),
      0u);
  EXPECT_EQ(PluginMessage(NO_OBJECTIVE_PLUGIN, 2),
            std::string("Plugin ") + NO_OBJECTIVE_PLUGIN +
                " has no function objective");
  EXPECT_EQ(PluginMessage(EXAMPLE_PLUGIN, 2), "Plugin needs Dimension 3");
  EXPECT_EQ(PluginMessage(BAD_DIMENSION_PLUGIN, 2),
            "Plugin dimension 21 is out of range");
  EXPECT_EQ(PluginMessage(BAD_BOX_PLUGIN, 2),
            "Plugin box is not finite with A < B in coordinate 1: [1, 0.5]");
  EXPECT_EQ(PluginMessage(BAD_BOX_PLUGIN, 1), "");
  EXPECT_EQ(PluginMessage(WIDE_BOX_PLUGIN, 2),
            "Plugin box is too wide in coordinate 1: B - A is not finite for "
            "[-1e+308, 1e+308]");
  EXPECT_EQ(PluginMessage(SHORT_BOX_PLUGIN, 2),
            "Plugin box is not finite with A < B in coordinate 1: [nan, nan]");
}

struct TConstraintsCase {
  const char* Name;
  const char* Path;
  const char* Count;    // PELVARO_PLUGIN_CONSTRAINTS; nullptr: unset
  std::string Message;  // "" when loaded
  int Constraints;      // when loaded
};

void PrintTo(const TConstraintsCase& c, std::ostream* os) { *os << c.Name; }

class PluginConstraintsTest
    : public ::testing::TestWithParam<TConstraintsCase> {};

TEST_P(PluginConstraintsTest, CountAndFunctionAreChecked) {
  const TConstraintsCase& c = GetParam();
  if (c.Count != nullptr)
    setenv("PELVARO_PLUGIN_CONSTRAINTS", c.Count, 1);
  else
    unsetenv("PELVARO_PLUGIN_CONSTRAINTS");
  EXPECT_EQ(PluginMessage(c.Path, 2), c.Message);
  if (c.Message.empty()) {
    EXPECT_EQ(TPluginProblem(c.Path, 2).GetNumOfConstraints(), c.Constraints);
  }
  unsetenv("PELVARO_PLUGIN_CONSTRAINTS");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginConstraintsTest,
    ::testing::Values(
        TConstraintsCase{"Two", CONSTRAINED_PLUGIN, nullptr, "", 2},
        TConstraintsCase{"None", CONSTRAINED_PLUGIN, "0", "", 0},
        TConstraintsCase{"Four", CONSTRAINED_PLUGIN, "4", "", 4},
        TConstraintsCase{"Five", CONSTRAINED_PLUGIN, "5",
                         "Plugin constraints 5 is out of range (0 to 4)", 0},
        TConstraintsCase{"Negative", CONSTRAINED_PLUGIN, "-1",
                         "Plugin constraints -1 is out of range (0 to 4)", 0},
        TConstraintsCase{"CountWithoutFunction", NO_CONSTRAINT_PLUGIN, nullptr,
                         std::string("Plugin ") + NO_CONSTRAINT_PLUGIN +
                             " has no function constraint",
                         0},
        TConstraintsCase{"FunctionWithoutCount", CONSTRAINT_ONLY_PLUGIN,
                         nullptr,
                         std::string("Plugin ") + CONSTRAINT_ONLY_PLUGIN +
                             " has no function constraints",
                         0}),
    [](const ::testing::TestParamInfo<TConstraintsCase>& i) {
      return i.param.Name;
    });

TEST(PluginTest, ConstraintsAreThePluginsOwn) {
  unsetenv("PELVARO_PLUGIN_CONSTRAINTS");
  TPluginProblem P(CONSTRAINED_PLUGIN, 0);
  ASSERT_EQ(P.GetNumOfConstraints(), 2);
  const double In[2] = {0.5, 0.75}, Out[2] = {0.95, 0.5};
  EXPECT_EQ(P.EvaluateConstraint(0, In), -0.25);
  EXPECT_EQ(P.EvaluateConstraint(1, In), -0.4);
  EXPECT_TRUE(P.IsFeasible(In));
  EXPECT_FALSE(P.IsFeasible(Out));  // g1 = 0.05
  for (const int j : {-1, 2}) {
    try {
      P.EvaluateConstraint(j, In);
      ADD_FAILURE() << j << " evaluated";
    } catch (const TException& e) {
      EXPECT_STREQ(e.GetFunction(), "TPluginProblem::EvaluateConstraint");
      EXPECT_STREQ(e.GetDescription(), "Constraint is out of range");
    }
  }
}

// A name without a slash is a file of the working directory, never one of
// the system's library path.
TEST(PluginTest, NameWithoutSlashIsInTheWorkingDirectory) {
  EXPECT_EQ(PluginMessage("libm.so.6", 2),
            "Plugin cannot be loaded: ./libm.so.6: cannot open shared object "
            "file: No such file or directory");
  const std::string Path = SAMPLE_PLUGIN;
  const std::string Dir = Path.substr(0, Path.rfind('/'));
  const std::string File = Path.substr(Path.rfind('/') + 1);
  char Here[4096];
  ASSERT_NE(getcwd(Here, sizeof Here), nullptr);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  EXPECT_EQ(PluginMessage(File, 4), "");
  ASSERT_EQ(chdir(Here), 0);
}

TEST(PluginTest, MakeProblemLoadsThePlugin) {
  TObjectiveChoice Options;
  Options.Plugin = EXAMPLE_PLUGIN;
  EXPECT_FALSE(Options.IsSample());
  EXPECT_EQ(makeProblem(Options, 0)->GetN(), 3);
  Options.Problem = "grishagin:1";
  try {
    makeProblem(Options, 2);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetDescription(), "Problem and Plugin exclude each other");
  }
}

// ------------------------------------------------------------ selection

// One test, since the selection lives as long as the process.
TEST(SelectionTest, SetOnceThenServesTheObjective) {
  const double y[2] = {0.25, 0.75};
  EXPECT_EQ(selectedProblem(), nullptr);
  try {
    selectedObjective(y);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "selectedObjective");
    EXPECT_STREQ(e.GetDescription(), "No problem is selected");
  }
  TaskFunction Funcs[MaxNumOfFunc] = {};
  try {
    selectedFunctions(Funcs);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "selectedFunctions");
    EXPECT_STREQ(e.GetDescription(), "No problem is selected");
  }
  try {
    selectProblem(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetDescription(), "Pointer Problem is NULL");
  }
  std::unique_ptr<TProblem> P = MakeProblem("grishagin:7", 2);
  const double Expected = P->Evaluate(y);
  const TProblem* Raw = P.get();
  selectProblem(std::move(P));
  EXPECT_EQ(selectedProblem(), Raw);
  const TaskFunction F = selectedObjective;
  EXPECT_EQ(F(y), Expected);
  // Without constraints the table is the objective alone.
  EXPECT_EQ(selectedFunctions(Funcs), 1);
  EXPECT_EQ(Funcs[0], F);
  try {
    selectProblem(MakeProblem("grishagin:8", 2));
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "selectProblem");
    EXPECT_STREQ(e.GetDescription(), "Problem is already selected");
  }
  EXPECT_EQ(selectedProblem(), Raw);
}

}  // namespace
