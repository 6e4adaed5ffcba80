// parseRunConfig, the whole command line read into a TRunConfig without MPI
// (the job's size is a function): the lines it accepts and what they give
// over all groups, the lines it refuses with their exact messages, when it
// asks for the job's size and for a plug-in's dimension, what it leaves
// written on a refusal, the groups it is given; that runOptionMessages
// documents every message the command-line tests expect and that the
// control options' messages are all reached; the help text; the number
// converters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/parse_cases.h"
#include "exception.h"
#include "samples/options.h"
#include "support/setting_values.h"
#include "support/test_support.h"

namespace {

// Tables of command lines are run through parseRunConfig, and each outcome is compared as text.
// Parse turns a refusal into its message by way of ParseOutcome, Describe flattens a TRunConfig
// into named lines, and Expected builds the configuration to compare with from a default one and a
// small edit. The job's size comes from a function such as this one, so a case can claim a number
// of processes without starting them. The refusal tables serve twice: their lines must give the
// exact message, and that message must match one that runOptionMessages lists. The last tests
// cover the help text, the request for help and the number converters.
const TJobSize OneProcess = [] { return 1; };

// The lambda holds its own copy of n, since it is called after this function has returned.
// Processes(4), for instance, makes the parse believe in a job of four.
TJobSize Processes(int n) {
  return [n] { return n; };
}

// The outcome of parseRunConfig on Args, as ParseOutcome gives it.
std::string Parse(const std::vector<std::string>& Args, unsigned Groups,
                  TRunConfig* Config, const TJobSize& JobSize = OneProcess) {
  // Capturing by reference is enough, because ParseOutcome calls the lambda before it returns.
  // ParseOutcome catches TException and std::string and nothing else, so an exception of another
  // type passes through Parse to the test; JobSizeTest relies on that with TMarker. Config keeps
  // whatever was written before a refusal, which RefusedLineValuesTest examines.
  return ParseOutcome(Args, [&](int argc, char** argv) {
    parseRunConfig(argc, argv, Groups, Config, JobSize);
  });
}

// Every value of a configuration, one line each, so that two compare whole
// and a difference shows by name.
std::string Describe(const TRunConfig& c) {
  std::string Text;
  char Item[64];
  auto Add = [&](const char* Name, const std::string& Value) {
    Text += std::string(Name) + " = " + Value + "\n";
  };
  auto Ints = [&](const int* Values) {
    std::string List;
    for (int i = 0; i < MaxDimension; i++)
      List += std::to_string(Values[i]) + " ";
    return List;
  };
  auto Real = [&](double Value) {
    std::snprintf(Item, sizeof Item, "%.17g", Value);
    return std::string(Item);
  };
  const TSearchConfig& s = c.Search;
  Add("Dimension", std::to_string(s.Dimension));
  Add("NumOfTaskLevels", std::to_string(s.NumOfTaskLevels));
  Add("DimInTaskLevel", Ints(s.DimInTaskLevel));
  Add("ChildInProcLevel", Ints(s.ChildInProcLevel));
  Add("MaxNumOfPoints", Ints(s.MaxNumOfPoints));
  std::string Eps;
  for (double e : s.Eps) Eps += Real(e) + " ";
  Add("Eps", Eps);
  // The method's settings by their rows, in exact (round-trip) form.
  const TMethodSettings Settings = methodSettingsOf(c);
  for (const TMethodSetting& Row : MethodSettings)
    Add(Row.Option + 1, settingText(Row, Settings));
  Add("Problem", c.Objective.Problem);
  Add("Plugin", c.Objective.Plugin);
  Add("DataDir", c.Objective.DataDir);
  Add("ResultFile", c.Outputs.ResultFile);
  Add("TrialLog", c.Outputs.TrialLog);
  Add("Strict", std::to_string(c.Control.Strict));
  Add("Progress", std::to_string(c.Control.Progress));
  Add("ProgressLines", std::to_string(c.Control.ProgressLines));
  Add("StatePeriod", std::to_string(c.Control.StatePeriod));
  Add("KeepStateOpen", std::to_string(c.Control.KeepStateOpen));
  return Text;
}

using TEdit = void (*)(TRunConfig*);

// A default configuration changed by Edit (nullptr: left as it is).
TRunConfig Expected(TEdit Edit) {
  // Starts from the same default construction as the configuration that the tests hand to the
  // parser, so an edit names only what the line should change. TEdit is a plain function pointer,
  // hence the lambdas in the tables can have no captures.
  TRunConfig c;
  if (Edit != nullptr) Edit(&c);
  return c;
}

// ------------------------------------------------------------- accepted

struct TAcceptedCase {
  const char* Name;
  std::vector<std::string> Args;
  // The mask of option groups the parse is given. Names of the groups left out are treated as
  // unknown ones, so the same line can mean different things under different masks.
  unsigned Groups;
  // The size the job claims to have. When the search group is read it must equal what the line's
  // tree and workers need, or the line is refused; without that group the number is not looked at,
  // which the cases with 7 show.
  int Processes;
  TEdit Edit;  // what the line changes in a default configuration
};

void PrintTo(const TAcceptedCase& c, std::ostream* os) { *os << c.Name; }

// One test body serves three tables, instantiated below as Lines, Workers and Control. The prefix
// keeps their test names apart.
class AcceptedLineTest : public ::testing::TestWithParam<TAcceptedCase> {};

TEST_P(AcceptedLineTest, GivesExactlyTheseValues) {
  const TAcceptedCase& c = GetParam();
  TRunConfig Config;
  // ASSERT rather than EXPECT: after a refusal the configuration is only partly written, and
  // comparing it would add a long second failure that says nothing new.
  ASSERT_EQ(Parse(c.Args, c.Groups, &Config, Processes(c.Processes)), "");
  // Both sides go through Describe, so a field the edit does not mention must still have its
  // default. This catches an option that writes the right field and also disturbs another.
  EXPECT_EQ(Describe(Config), Describe(Expected(c.Edit)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedLineTest,
    ::testing::Values(
        TAcceptedCase{"Bare", {}, AllOptions, 1, nullptr},
        // Up to 20 variables: on one level at the m its curve resolves, on
        // levels of five at any m, on as many levels as coordinates.
        TAcceptedCase{"TwentyOnOneLevelAtM2",
                      {"-Dimension", "20", "-DimInTaskLevel", "20_", "-m", "2"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 20;
                        c->Search.DimInTaskLevel[0] = 20;
                        c->Search.m = 2;
                      }},
        TAcceptedCase{"SixAtTheLargestM",
                      {"-Dimension", "6", "-DimInTaskLevel", "6_", "-m", "8"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 6;
                        c->Search.DimInTaskLevel[0] = 6;
                        c->Search.m = 8;
                      }},
        TAcceptedCase{"TwentyAsFourLevelsOfFive",
                      {"-Dimension", "20", "-NumOfTaskLevels", "4",
                       "-DimInTaskLevel", "5_5_5_5_", "-ChildInProcLevel",
                       "1_1_1_0_", "-m", "15", "-Eps", "0.1_0.1_0.1_0.1_"},
                      AllOptions,
                      4,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 20;
                        c->Search.NumOfTaskLevels = 4;
                        c->Search.m = 15;
                        for (int i = 0; i < 4; i++) {
                          c->Search.DimInTaskLevel[i] = 5;
                          c->Search.ChildInProcLevel[i] = i < 3 ? 1 : 0;
                          c->Search.Eps[i] = 0.1;
                        }
                      }},
        TAcceptedCase{
            "TwentyLevels",
            {"-Dimension", "20", "-NumOfTaskLevels", "20", "-DimInTaskLevel",
             "1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_", "-ChildInProcLevel",
             "1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_0_", "-MaxNumOfPoints",
             "9_8_7_6_5_4_3_2_1_2_3_4_5_6_7_8_9_10_11_12_"},
            AllOptions,
            20,
            [](TRunConfig* c) {
              c->Search.Dimension = 20;
              c->Search.NumOfTaskLevels = 20;
              const int Budgets[20] = {9, 8, 7, 6, 5, 4, 3, 2,  1,  2,
                                       3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
              for (int i = 0; i < 20; i++) {
                c->Search.DimInTaskLevel[i] = 1;
                c->Search.ChildInProcLevel[i] = i < 19 ? 1 : 0;
                c->Search.MaxNumOfPoints[i] = Budgets[i];
              }
            }},
        TAcceptedCase{
            "EachVariant",
            {"-AlternateQ", "7", "-AlternateR", "3.5", "-LocalEvery", "4",
             "-LocalSearch", "60", "-LocalStep", "0.5", "-LocalDelay", "30",
             "-LocalStop", "90", "-LocalTuning", "1", "-Reserve", "0"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Search.Variants.AlternateQ = 7;
              c->Search.Variants.AlternateR = 3.5;
              c->Search.Variants.LocalEvery = 4;
              c->Search.Variants.LocalSearch = 60;
              c->Search.Variants.LocalStep = 0.5;
              c->Search.Variants.LocalDelay = 30;
              c->Search.Variants.LocalStop = 90;
              c->Search.Variants.LocalTuning = 1;
              c->Search.Variants.Reserve = 0;
            }},
        // The preset follows the problem's dimension: the sample has 4.
        TAcceptedCase{"AdaptivePresetOfFourVariables",
                      {"-Method", "adaptive"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Method = "adaptive";
                        c->Search.r = 4.9;
                        c->Search.m = 12;
                        c->Search.Variants.LocalEvery = 32;
                        c->Search.Variants.LocalSearch = 200;
                        c->Search.Variants.LocalStep = 0.02;
                        c->Search.Variants.LocalDelay = 40;
                        c->Search.Variants.LocalMethod = TLocalMethod::Bobyqa;
                        c->Search.Variants.LocalStop = 1400;
                        c->Search.Variants.LocalRestarts = 5;
                      }},
        TAcceptedCase{
            "AdaptivePresetUpToThreeVariables",
            {"-Dimension", "3", "-DimInTaskLevel", "3_", "-Method", "adaptive"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Search.Dimension = 3;
              c->Search.DimInTaskLevel[0] = 3;
              c->Search.Method = "adaptive";
              c->Search.r = 7;
              c->Search.m = 12;
              c->Search.Variants.AlternateQ = -1;
              c->Search.Variants.AlternateR = 3.5;
              c->Search.Variants.LocalEvery = 4;
              c->Search.Variants.LocalSearch = 200;
              c->Search.Variants.LocalStep = 0.02;
              c->Search.Variants.LocalDelay = 30;
              c->Search.Variants.LocalMethod = TLocalMethod::Bobyqa;
              c->Search.Variants.LocalStop = 1050;
              c->Search.Variants.LocalRestarts = 5;
            }},
        // A tree takes the preset of its whole problem, not of its levels.
        TAcceptedCase{
            "AdaptivePresetOfFiveVariablesOnATree",
            {"-Dimension", "5", "-NumOfTaskLevels", "2", "-DimInTaskLevel",
             "2_3_", "-ChildInProcLevel", "1_0_", "-Method", "adaptive"},
            AllOptions,
            2,
            [](TRunConfig* c) {
              c->Search.Dimension = 5;
              c->Search.NumOfTaskLevels = 2;
              c->Search.DimInTaskLevel[0] = 2;
              c->Search.DimInTaskLevel[1] = 3;
              c->Search.ChildInProcLevel[0] = 1;
              c->Search.Method = "adaptive";
              c->Search.r = 4;
              c->Search.m = 12;
              c->Search.Variants.LocalEvery = 64;
              c->Search.Variants.LocalSearch = 200;
              c->Search.Variants.LocalStep = 0.02;
              c->Search.Variants.LocalDelay = 50;
              c->Search.Variants.LocalMethod = TLocalMethod::Bobyqa;
              c->Search.Variants.LocalStop = 1750;
              c->Search.Variants.LocalRestarts = 5;
            }},
        // Past five variables the setting of five, its delay and stop by
        // the run's own N, m what the widest level resolves.
        TAcceptedCase{
            "AdaptivePresetOfSixVariablesOnOneLevel",
            {"-Dimension", "6", "-DimInTaskLevel", "6_", "-Method", "adaptive"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Search.Dimension = 6;
              c->Search.DimInTaskLevel[0] = 6;
              c->Search.Method = "adaptive";
              c->Search.r = 4;
              c->Search.m = 8;
              c->Search.Variants.LocalEvery = 64;
              c->Search.Variants.LocalSearch = 240;
              c->Search.Variants.LocalStep = 0.02;
              c->Search.Variants.LocalDelay = 60;
              c->Search.Variants.LocalMethod = TLocalMethod::Bobyqa;
              c->Search.Variants.LocalStop = 2100;
              c->Search.Variants.LocalRestarts = 5;
            }},
        // Every given option wins over the preset, wherever it stands.
        TAcceptedCase{"AdaptiveYieldsToGivenOptions",
                      {"-r",
                       "4.5",
                       "-AlternateQ",
                       "0",
                       "-Method",
                       "adaptive",
                       "-m",
                       "11",
                       "-LocalEvery",
                       "0",
                       "-AlternateR",
                       "5",
                       "-LocalSearch",
                       "0",
                       "-LocalStep",
                       "0.1",
                       "-LocalDelay",
                       "0",
                       "-LocalStop",
                       "0",
                       "-LocalTuning",
                       "1",
                       "-LocalMethod",
                       "hooke-jeeves",
                       "-LocalRestarts",
                       "0"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Method = "adaptive";
                        c->Search.r = 4.5;
                        c->Search.m = 11;
                        c->Search.Variants.AlternateR = 5;
                        c->Search.Variants.LocalStep = 0.1;
                        c->Search.Variants.LocalTuning = 1;
                      }},
        TAcceptedCase{"EverySearchOptionTheLaterWins",
                      {"-MaxNumOfPoints", "100_", "-Dimension", "5", "-r",
                       "3.5", "-m", "12", "-Eps", "0.001_", "-DimInTaskLevel",
                       "5_", "-r", "2.5", "-MaxNumOfPoints", "200_"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 5;
                        c->Search.DimInTaskLevel[0] = 5;
                        c->Search.MaxNumOfPoints[0] = 200;
                        c->Search.Eps[0] = 0.001;
                        c->Search.r = 2.5;
                        c->Search.m = 12;
                      }},
        // The lists may stand before the count of levels they follow.
        TAcceptedCase{"TreeOfFourListsFirst",
                      {"-DimInTaskLevel", "1_3_", "-ChildInProcLevel", "3_0_",
                       "-MaxNumOfPoints", "40_200_", "-Eps", "0.5_0.25_",
                       "-NumOfTaskLevels", "2"},
                      AllOptions,
                      4,
                      [](TRunConfig* c) {
                        c->Search.NumOfTaskLevels = 2;
                        c->Search.DimInTaskLevel[0] = 1;
                        c->Search.DimInTaskLevel[1] = 3;
                        c->Search.ChildInProcLevel[0] = 3;
                        c->Search.MaxNumOfPoints[0] = 40;
                        c->Search.MaxNumOfPoints[1] = 200;
                        c->Search.Eps[0] = 0.5;
                        c->Search.Eps[1] = 0.25;
                      }},
        TAcceptedCase{"ProblemAndDataDirTheLaterWins",
                      {"-Problem", "gkls-3d-hard:17", "-DataDir", "/a",
                       "-Dimension", "2", "-DimInTaskLevel", "2_", "-Problem",
                       "grishagin:100", "-DataDir", "/b"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 2;
                        c->Search.DimInTaskLevel[0] = 2;
                        c->Objective.Problem = "grishagin:100";
                        c->Objective.DataDir = "/b";
                      }},
        TAcceptedCase{
            "Plugin",
            {"-Plugin", "libf.so", "-Dimension", "3", "-DimInTaskLevel", "3_"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Search.Dimension = 3;
              c->Search.DimInTaskLevel[0] = 3;
              c->Objective.Plugin = "libf.so";
            }},
        // With -Problem or -Plugin and no -Dimension, a problem of one
        // dimension gives it, and one level searches all of it.
        TAcceptedCase{"DimensionFromTheProblem",
                      {"-Problem", "gkls-3d-hard:2"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 3;
                        c->Search.DimInTaskLevel[0] = 3;
                        c->Objective.Problem = "gkls-3d-hard:2";
                      }},
        TAcceptedCase{"OneLevelFromAGivenDimension",
                      {"-Dimension", "2", "-Problem", "grishagin:7"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 2;
                        c->Search.DimInTaskLevel[0] = 2;
                        c->Objective.Problem = "grishagin:7";
                      }},
        TAcceptedCase{"GivenLevelsStand",
                      {"-Problem", "grishagin:1", "-NumOfTaskLevels", "2",
                       "-DimInTaskLevel", "1_1_", "-ChildInProcLevel", "3_0_"},
                      AllOptions,
                      4,
                      [](TRunConfig* c) {
                        c->Search.Dimension = 2;
                        c->Search.NumOfTaskLevels = 2;
                        c->Search.DimInTaskLevel[0] = 1;
                        c->Search.DimInTaskLevel[1] = 1;
                        c->Search.ChildInProcLevel[0] = 3;
                        c->Objective.Problem = "grishagin:1";
                      }},
        // A value is taken as a value, never as a name: "3" then stands
        // in a name's place and is skipped with "-m".
        TAcceptedCase{
            "ValueLikeAName",
            {"-DataDir", "-Dimension", "3", "-m"},
            AllOptions,
            1,
            [](TRunConfig* c) { c->Objective.DataDir = "-Dimension"; }},
        TAcceptedCase{"Outputs",
                      {"-TrialLog", "t.csv", "-Result", "r.json"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Outputs.ResultFile = "r.json";
                        c->Outputs.TrialLog = "t.csv";
                      }},
        // The other groups' names are skipped as unknown pairs, whatever
        // their values, and in the last place without one.
        TAcceptedCase{"SearchOnly",
                      {"-Problem", "sphere", "-Result", "", "-Plugin", "",
                       "-TrialLog", "x", "-m", "12", "-Problem"},
                      SearchOptions,
                      1,
                      [](TRunConfig* c) { c->Search.m = 12; }},
        // Without the search group the lists' checks (and so the job's
        // size) are not reached; the scalars are still written first.
        TAcceptedCase{
            "ObjectiveOnly",
            {"-Dimension", "9", "-Problem", "gkls-4d-hard:2", "-Result", ""},
            ObjectiveOptions,
            7,
            [](TRunConfig* c) { c->Objective.Problem = "gkls-4d-hard:2"; }},
        TAcceptedCase{"OutputsOnly",
                      {"-Result", "r.json", "-m", "99", "-Problem", "sphere"},
                      OutputOptions,
                      7,
                      [](TRunConfig* c) { c->Outputs.ResultFile = "r.json"; }}),
    testsupport::ByName());

// Worker ranks: the job holds the tree and W more per last-level process;
// a parse without the group skips the name and counts the tree alone.
INSTANTIATE_TEST_SUITE_P(
    Workers, AcceptedLineTest,
    ::testing::Values(
        TAcceptedCase{"OneLevel",
                      {"-Workers", "3"},
                      AllOptions,
                      4,
                      [](TRunConfig* c) { c->Search.Workers = 3; }},
        TAcceptedCase{
            "ZeroIsTheDefault", {"-Workers", "0"}, AllOptions, 1, nullptr},
        TAcceptedCase{"EveryLeafOfATree",
                      {"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
                       "-ChildInProcLevel", "3_0_", "-Workers", "2"},
                      AllOptions,
                      4 + 3 * 2,
                      [](TRunConfig* c) {
                        c->Search.NumOfTaskLevels = 2;
                        c->Search.DimInTaskLevel[0] = 2;
                        c->Search.DimInTaskLevel[1] = 2;
                        c->Search.ChildInProcLevel[0] = 3;
                        c->Search.Workers = 2;
                      }},
        TAcceptedCase{"VirtualPointChoice",
                      {"-PointChoice", "virtual", "-Workers", "3"},
                      AllOptions,
                      4,
                      [](TRunConfig* c) {
                        c->Search.Workers = 3;
                        c->Search.Variants.PointChoice = TPointChoice::Virtual;
                      }},
        TAcceptedCase{"BestPointChoiceIsTheDefault",
                      {"-PointChoice", "virtual", "-PointChoice", "best"},
                      AllOptions,
                      1,
                      nullptr},
        TAcceptedCase{"SkippedWithoutTheGroup",
                      {"-Workers", "3", "-PointChoice", "virtual"},
                      SearchOptions,
                      1,
                      nullptr}),
    testsupport::ByName());

// The switches that watch and bound a run: each row's values, their
// bounds, and -Strict, which lets an unknown name pass unless it is yes.
INSTANTIATE_TEST_SUITE_P(
    Control, AcceptedLineTest,
    ::testing::Values(
        TAcceptedCase{
            "EveryControlOptionTheLaterWins",
            {"-Strict", "yes", "-Progress", "yes", "-ProgressLines", "no",
             "-StatePeriod", "20", "-MaxEvaluations", "500", "-KeepStateOpen",
             "yes", "-Progress", "no", "-StatePeriod", "0"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Control.Strict = true;
              c->Control.ProgressLines = false;
              c->Control.KeepStateOpen = true;
              c->Control.StatePeriod = 0;
              c->Control.MaxEvaluations = 500;
            }},
        TAcceptedCase{
            "YesNoBothWays",
            {"-Strict", "no", "-Progress", "yes", "-ProgressLines", "yes"},
            AllOptions,
            1,
            [](TRunConfig* c) { c->Control.Progress = true; }},
        TAcceptedCase{"ZeroBounds",
                      {"-StatePeriod", "0", "-MaxEvaluations", "0"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) { c->Control.StatePeriod = 0; }},
        // Clamped to the 32-bit range as every integer option is.
        TAcceptedCase{
            "LargestBounds",
            {"-StatePeriod", "99999999999", "-MaxEvaluations", "99999999999"},
            AllOptions,
            1,
            [](TRunConfig* c) {
              c->Control.StatePeriod = 2147483647;
              c->Control.MaxEvaluations = 2147483647;
            }},
        TAcceptedCase{"UnknownNameByDefault",
                      {"-eps", "0.001_", "-m", "12"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) { c->Search.m = 12; }},
        TAcceptedCase{"StrictTheLaterWins",
                      {"-Strict", "yes", "-eps", "1", "-Strict", "no"},
                      AllOptions,
                      1,
                      nullptr},
        TAcceptedCase{"UnknownNameWithStrictNo",
                      {"-eps", "0.001_", "-Strict", "no", "-m", "12"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) { c->Search.m = 12; }},
        TAcceptedCase{"StrictWithKnownNamesOnly",
                      {"-Strict", "yes", "-Problem", "grishagin:1", "-TrialLog",
                       "t.csv", "-help", "x"},
                      AllOptions,
                      1,
                      [](TRunConfig* c) {
                        c->Control.Strict = true;
                        c->Search.Dimension = 2;
                        c->Search.DimInTaskLevel[0] = 2;
                        c->Objective.Problem = "grishagin:1";
                        c->Outputs.TrialLog = "t.csv";
                      }},
        // Without the control group its names are skipped like unknown
        // ones, -Strict yes included.
        TAcceptedCase{"ControlNotAsked",
                      {"-Strict", "yes", "-eps", "1", "-MaxEvaluations", "-5",
                       "-m", "12"},
                      SearchOptions,
                      1,
                      [](TRunConfig* c) { c->Search.m = 12; }}),
    testsupport::ByName());

// Every row of the method's settings, given alone, is read into its own
// member and nowhere else ("-Method adaptive" brings its preset).
TEST(AcceptedLineTest, ReadsEverySettingIntoItsMember) {
  for (const TMethodSetting& Row : MethodSettings) {
    SCOPED_TRACE(Row.Option);
    TMethodSettings s = testsupport::OtherSetting(Row);
    applyMethodPreset(
        TSearchConfig().Dimension, TSearchConfig().Dimension,
        [&](const TMethodSetting& Other) { return &Other == &Row; }, &s);
    TRunConfig Config;
    ASSERT_EQ(Parse({Row.Option, settingText(Row, s)}, AllOptions, &Config,
                    [&] { return 1 + Config.Search.Workers; }),
              "");
    const TMethodSettings Read = methodSettingsOf(Config);
    for (const TMethodSetting& Other : MethodSettings)
      EXPECT_EQ(settingText(Other, Read), settingText(Other, s))
          << Other.Option;
    TRunConfig Expected;
    storeMethodSettings(s, &Expected);
    EXPECT_EQ(Describe(Config), Describe(Expected));
  }
}

// The caller's values stay unless given, but for the four scalars, which
// are written first.
TEST(AcceptedLineTest, KeepsTheCallersValuesButTheScalars) {
  // The scalars preset here are values the parse must replace by their defaults even though no
  // option is given: 4 for Dimension, 1 for NumOfTaskLevels, 2.3 for r and 10 for m. A caller that
  // sets one of them before parsing loses it.
  TRunConfig Config;
  Config.Search.Dimension = 2;
  Config.Search.NumOfTaskLevels = 3;
  Config.Search.r = 9;
  Config.Search.m = 3;
  Config.Search.Eps[0] = 0.5;
  Config.Search.MaxNumOfPoints[0] = 99;
  Config.Objective.DataDir = "/d";
  Config.Outputs.ResultFile = "r.json";
  ASSERT_EQ(Parse({}, AllOptions, &Config), "");
  // The edit repeats just the values that survive. The four scalars are absent from it, so the
  // comparison demands their defaults.
  EXPECT_EQ(Describe(Config), Describe(Expected([](TRunConfig* c) {
              c->Search.Eps[0] = 0.5;
              c->Search.MaxNumOfPoints[0] = 99;
              c->Objective.DataDir = "/d";
              c->Outputs.ResultFile = "r.json";
            })));
}

// ------------------------------------------------------------- refused

struct TGroupRefusal {
  // A label for the failure's text; the tests do not decide anything by it.
  std::string Table;
  // Used twice: as the mask for the parse, and as the mask for the list of documented messages
  // that must hold the refusal.
  unsigned Groups;
  TRefusalCase Case;
};

void PrintTo(const TGroupRefusal& c, std::ostream* os) {
  *os << c.Table << ": " << ShowLine(c.Case.Args);
}

// The refusals of the outputs' options and of the groups read alone.
const std::vector<TGroupRefusal>& GroupRefusals() {
  static const std::vector<TGroupRefusal> Cases = {
      // The method's variants: each refused by the method's own check.
      {"search",
       SearchOptions,
       {{"-Method", "Adaptive"}, "parseArguments: Method is unknown"}},
      {"search",
       SearchOptions,
       {{"-AlternateQ", "-2"}, "parseArguments: AlternateQ is out of range"}},
      {"search",
       SearchOptions,
       {{"-AlternateR", "2"}, "parseArguments: AlternateR is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalEvery", "-1"}, "parseArguments: LocalEvery is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalSearch", "-5"}, "parseArguments: LocalSearch is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalStep", "0.6"}, "parseArguments: LocalStep is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalStep", "0"}, "parseArguments: LocalStep is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalDelay", "-1"}, "parseArguments: LocalDelay is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalStop", "-1"}, "parseArguments: LocalStop is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalTuning", "2"}, "parseArguments: LocalTuning is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalTuning", "-1"}, "parseArguments: LocalTuning is out of range"}},
      {"search",
       SearchOptions,
       {{"-Reserve", "0.011"}, "parseArguments: Reserve is out of range"}},
      {"search",
       SearchOptions,
       {{"-Reserve", "-0.001"}, "parseArguments: Reserve is out of range"}},
      {"search",
       SearchOptions,
       {{"-LocalEvery", "x"}, "parseInteger: Wrong format!\n"}},
      {"outputs",
       AllOptions,
       {{"-Result", ""}, "parseArguments: Value of -Result is empty"}},
      {"outputs",
       AllOptions,
       {{"-TrialLog", ""}, "parseArguments: Value of -TrialLog is empty"}},
      {"outputs",
       AllOptions,
       {{"-Dimension", "2", "-DimInTaskLevel", "2_", "-Result"},
        "parseArguments: Value of -Result is missing"}},
      {"outputs",
       AllOptions,
       {{"-Result", "x.out", "-TrialLog", "x.out"},
        "parseArguments: Result and TrialLog name the same file"}},
      {"outputs",
       AllOptions,
       {{"-Resume", ""}, "parseArguments: Value of -Resume is empty"}},
      // The log resumed is the log written on.
      {"outputs",
       AllOptions,
       {{"-Result", "x.out", "-Resume", "x.out"},
        "parseArguments: Result and TrialLog name the same file"}},
      // Help in a value's place is a value.
      {"outputs",
       AllOptions,
       {{"-Problem", "-help"}, "parseArguments: Problem is unknown"}},
      // The scalars first, then the same file, then the objective.
      {"outputs",
       AllOptions,
       {{"-Result", "x", "-TrialLog", "x", "-m", "16"},
        "parseArguments: m is out of range\n"}},
      {"outputs",
       AllOptions,
       {{"-Problem", "grishagin:1", "-Result", "x", "-TrialLog", "x"},
        "parseArguments: Result and TrialLog name the same file"}},
      // Without the search group its -Dimension is skipped: the
      // problem's own stands, and is checked against nothing more.
      {"objective only",
       ObjectiveOptions,
       {{"-Problem", "grishagin:1", "-Dimension", "2", "-Plugin", "f.so"},
        "parseArguments: Problem and Plugin exclude each other"}},
      // The sample's command line is read as it is: no level is filled in
      // without -Problem or -Plugin.
      {"sample",
       AllOptions,
       {{"-Dimension", "3"}, "parseArguments: wrong NumOfTaskLevels"}},
      {"outputs only",
       OutputOptions,
       {{"-TrialLog", "t", "-Result", "t", "-Dimension", "0"},
        "parseArguments: Result and TrialLog name the same file"}},
  };
  return Cases;
}

// The refusals of the control options, and of -Strict yes: the first name
// no row of the groups knows, wherever -Strict stands, once the scalars
// are read and before the other cross-checks.
const std::vector<TGroupRefusal>& ControlRefusals() {
  // EveryControlMessageIsReached scans this table too, so dropping the last line that reaches a
  // message breaks that test. Some lines fix finer points: "-xyzzy" before "-Strict yes" is still
  // the name reported, a trailing "-eps" is unknown rather than missing its value, and "--help"
  // passes while "-help=1" does not, since names are compared whole.
  static const std::vector<TGroupRefusal> Cases = {
      {"control",
       AllOptions,
       {{"-Strict", "yes", "-eps", "0.001_"},
        "parseArguments: Option -eps is unknown"}},
      {"control",
       AllOptions,
       {{"-xyzzy", "1", "-Strict", "yes", "-eps", "2"},
        "parseArguments: Option -xyzzy is unknown"}},
      {"control",
       AllOptions,
       {{"-Strict", "yes", "-m", "12", "-eps"},
        "parseArguments: Option -eps is unknown"}},
      {"control",
       AllOptions,
       {{"-Strict", "no", "-Strict", "yes", "--help", "x", "-help=1", "x"},
        "parseArguments: Option -help=1 is unknown"}},
      {"control",
       AllOptions,
       {{"-Strict", "yes", "-eps", "1", "-m", "16"},
        "parseArguments: m is out of range\n"}},
      {"control",
       AllOptions,
       {{"-Result", "x", "-TrialLog", "x", "-Strict", "yes", "-eps", "1"},
        "parseArguments: Option -eps is unknown"}},
      {"control",
       AllOptions,
       {{"-Strict", "yes", "-eps", "1", "-Problem", "grishagin:1", "-Dimension",
         "3"},
        "parseArguments: Option -eps is unknown"}},
      {"control and search",
       ControlOptions | SearchOptions,
       {{"-Strict", "yes", "-m", "12", "-Problem", "grishagin:1"},
        "parseArguments: Option -Problem is unknown"}},
      {"control",
       AllOptions,
       {{"-Strict", "maybe"}, "parseArguments: Strict is out of range"}},
      {"control",
       AllOptions,
       {{"-Strict", "Yes"}, "parseArguments: Strict is out of range"}},
      {"control",
       AllOptions,
       {{"-Strict", ""}, "parseArguments: Strict is out of range"}},
      {"control",
       AllOptions,
       {{"-Progress", "1"}, "parseArguments: Progress is out of range"}},
      {"control",
       AllOptions,
       {{"-ProgressLines", "off"},
        "parseArguments: ProgressLines is out of range"}},
      {"control",
       AllOptions,
       {{"-StatePeriod", "-1"}, "parseArguments: StatePeriod is out of range"}},
      {"control",
       AllOptions,
       {{"-StatePeriod", "1.5"}, "parseInteger: Wrong format!\n"}},
      {"control",
       AllOptions,
       {{"-KeepStateOpen", "true"},
        "parseArguments: KeepStateOpen is out of range"}},
      {"control",
       AllOptions,
       {{"-MaxEvaluations", "-1"},
        "parseArguments: MaxEvaluations is out of range"}},
      {"control",
       AllOptions,
       {{"-MaxEvaluations", "-99999999999"},
        "parseArguments: MaxEvaluations is out of range"}},
      {"control",
       AllOptions,
       {{"-MaxEvaluations", "1e3"}, "parseInteger: Wrong format!\n"}},
      {"control",
       AllOptions,
       {{"-Strict"}, "parseArguments: Value of -Strict is missing"}},
      {"control",
       AllOptions,
       {{"-m", "12", "-MaxEvaluations"},
        "parseArguments: Value of -MaxEvaluations is missing"}},
      {"control",
       AllOptions,
       {{"-Progress"}, "parseArguments: Value of -Progress is missing"}},
      {"control",
       AllOptions,
       {{"-ProgressLines"},
        "parseArguments: Value of -ProgressLines is missing"}},
      {"control",
       AllOptions,
       {{"-StatePeriod"}, "parseArguments: Value of -StatePeriod is missing"}},
      {"control",
       AllOptions,
       {{"-KeepStateOpen"},
        "parseArguments: Value of -KeepStateOpen is missing"}},
      // In the order of the arguments, with the other scalars, before any
      // list.
      {"control",
       AllOptions,
       {{"-StatePeriod", "-1", "-m", "16"},
        "parseArguments: StatePeriod is out of range"}},
      {"control",
       AllOptions,
       {{"-Eps", "0_", "-MaxEvaluations", "-1"},
        "parseArguments: MaxEvaluations is out of range"}},
  };
  return Cases;
}

// -Workers and the job it needs, on a job of one process.
const std::vector<TGroupRefusal>& WorkerRefusals() {
  static const std::vector<TGroupRefusal> Cases = {
      {"workers",
       AllOptions,
       {{"-Workers", "-1"}, "parseArguments: Workers is out of range"}},
      {"workers",
       AllOptions,
       {{"-Workers", "2.5"}, "parseInteger: Wrong format!\n"}},
      {"workers",
       AllOptions,
       {{"-Workers"}, "parseArguments: Value of -Workers is missing"}},
      {"workers",
       AllOptions,
       {{"-PointChoice", "Virtual"}, "parseArguments: PointChoice is unknown"}},
      {"local method",
       AllOptions,
       {{"-LocalMethod", "BOBYQA"}, "parseArguments: LocalMethod is unknown"}},
      {"workers",
       AllOptions,
       {{"-PointChoice"}, "parseArguments: Value of -PointChoice is missing"}},
      {"workers",
       AllOptions,
       {{"-Workers", "1"},
        "parseArguments: Wrong number of processes: the tree needs 1, its "
        "workers 1, 2 in all; the job has 1"}},
      // Past any job: the counts saturate instead of wrapping.
      {"workers",
       AllOptions,
       {{"-Workers", "2147483647", "-NumOfTaskLevels", "2", "-DimInTaskLevel",
         "2_2_", "-ChildInProcLevel", "3_0_"},
        "parseArguments: Wrong number of processes: the tree needs 4, its "
        "workers 2147483644, 2147483648 in all; the job has 1"}},
      {"workers",
       AllOptions,
       {{"-Workers", "0", "-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2_",
         "-ChildInProcLevel", "3_0_"},
        "parseArguments: Wrong number of process\n"}},
  };
  return Cases;
}

std::vector<TGroupRefusal> AllRefusals() {
  std::vector<TGroupRefusal> Cases;
  for (const TRefusalCase& c : SearchRefusals())
    Cases.push_back({"search", SearchOptions, c});
  // Objective lines need the search group as well, because several of them expect a refusal from
  // -Dimension, -m or the level lists.
  for (const TRefusalCase& c : ObjectiveRefusals())
    Cases.push_back({"objective", SearchOptions | ObjectiveOptions, c});
  for (const TGroupRefusal& c : GroupRefusals()) Cases.push_back(c);
  for (const TGroupRefusal& c : ControlRefusals()) Cases.push_back(c);
  for (const TGroupRefusal& c : WorkerRefusals()) Cases.push_back(c);
  return Cases;
}

// Two test bodies run on each line: one checks the message itself, the other that the message is
// documented.
class RefusedLineTest : public ::testing::TestWithParam<TGroupRefusal> {};

TEST_P(RefusedLineTest, ReportsExactMessage) {
  // A fresh configuration for each line, and no job size passed, so the default of one process
  // applies. The refusals about the number of processes depend on that.
  TRunConfig Config;
  EXPECT_EQ(Parse(GetParam().Case.Args, GetParam().Groups, &Config),
            GetParam().Case.Expected);
}

// Whether Message is Documented with each of its "%d" standing for a
// number and each "%s" for a text that is not empty.
bool IsInstance(const std::string& Message, const std::string& Documented,
                std::size_t m = 0, std::size_t d = 0) {
  // The pattern is used up, which is a match only if the message is used up too; otherwise a
  // documented text would match any longer message that starts with it.
  if (d == Documented.size()) return m == Message.size();
  // compare takes at most two characters from d and fewer at the end of the text, so a lone last
  // character is compared as it is and does not read past the end.
  const bool Slot = Documented.compare(d, 2, "%d") == 0 ||
                    Documented.compare(d, 2, "%s") == 0;
  // Outside a slot both texts must agree character by character. The length of the message is
  // tested first, so Message[m] is not read once the message has run out.
  if (!Slot)
    return m < Message.size() && Message[m] == Documented[d] &&
           IsInstance(Message, Documented, m + 1, d + 1);
  // A slot takes one character or more (digits only for %d), then the
  // rest must match.
  const bool Digits = Documented[d + 1] == 'd';
  // Tries the shortest filling first and lengthens it until the rest fits. For "a12b" against
  // "a%db" the slot takes "1", the rest "2b" fails against "b", then it takes "12" and "b" fits.
  // Starting at m + 1 is what keeps a slot from being empty.
  for (std::size_t End = m + 1; End <= Message.size(); End++) {
    // Any longer filling would contain the same character, so there is no point in going on. A
    // minus sign is refused here as well. The cast is needed because std::isdigit is undefined for
    // a negative char.
    if (Digits && !std::isdigit(static_cast<unsigned char>(Message[End - 1])))
      return false;
    if (IsInstance(Message, Documented, End, d + 2)) return true;
  }
  // The message ended before any filling let the rest match, or there was nothing left for the
  // slot to take.
  return false;
}

// What every refusal expects is documented: runOptionMessages of its groups
// holds the message of every refusal from "parseArguments" and of the
// plain string ("%d" standing for a number, "%s" for a text); the others
// are the number converters' own.
TEST_P(RefusedLineTest, MessageIsDocumented) {
  const std::string& Expected = GetParam().Case.Expected;
  std::string Message;
  // rfind with position 0 looks at the start of the text alone, so this asks whether Expected
  // begins with the prefix. The 16 below is the length of "parseArguments: " and has to change
  // with it, as the 8 does with "string: ".
  if (Expected.rfind("parseArguments: ", 0) == 0) {
    Message = Expected.substr(16);
  } else if (Expected.rfind("string: ", 0) == 0) {
    Message = Expected.substr(8);
  } else {
    // With both prefixes excluded, only the converters' two texts may remain. A table line with a
    // mistyped prefix fails here instead of being passed over.
    EXPECT_TRUE(Expected == "parseInteger: Wrong format!\n" ||
                Expected == "parseDouble: Wrong format!\n")
        << Expected;
    // The converters' messages are not looked up in runOptionMessages, so the search below does
    // not apply to them.
    return;
  }
  bool Found = false;
  // The same mask as for the parse, so a message documented only under another group does not
  // count. Once Found is true the remaining texts are no longer matched.
  for (const std::string& Documented : runOptionMessages(GetParam().Groups))
    Found = Found || IsInstance(Message, Documented);
  EXPECT_TRUE(Found) << "not in runOptionMessages: [" << Message << "]";
}

// No naming function is given, so gtest numbers these tests by position. A line inserted into one
// of the tables shifts the numbers of those after it; the failing line is recognised by what
// PrintTo shows.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedLineTest,
                         ::testing::ValuesIn(AllRefusals()));

// The documented list follows the groups: a row's messages and its
// "missing" message stand in it exactly when its group is asked for.
TEST(OptionMessagesTest, FollowTheGroups) {
  // Compares whole texts without treating "%d" or "%s" as slots. That suits this test, which looks
  // up documented texts themselves and not messages made from them.
  auto Has = [](unsigned Groups, const std::string& Message) {
    for (const std::string& m : runOptionMessages(Groups))
      if (m == Message) return true;
    return false;
  };
  for (const TRunOption& Row : runOptions()) {
    // A row without a Read function takes no value, so there is no "missing" message to look for.
    if (Row.Read == nullptr) continue;
    const std::string Missing =
        std::string("Value of ") + Row.Name + " is missing";
    EXPECT_TRUE(Has(Row.Group, Missing)) << Row.Name;
    // The mask holds all groups but the row's own. Together with the line above this pins the
    // message to exactly one group: a list that ignored the mask would pass the first check and
    // fail here.
    EXPECT_FALSE(Has(AllOptions & ~Row.Group, Missing)) << Row.Name;
    // Messages is an array of C strings that ends with a null pointer. A row that has a Read
    // function must supply at least that terminator, because the loop reads the first entry
    // without testing the array itself.
    for (const char* const* m = Row.Messages; *m != nullptr; m++)
      EXPECT_TRUE(Has(Row.Group, *m)) << Row.Name << ": " << *m;
  }
  // The checks from here on concern messages tied to groups by hand. The process count belongs to
  // the search, the exclusion of -Problem and -Plugin to the objective, and the shared file name
  // to the outputs, so each must vanish when its group is not asked for.
  EXPECT_FALSE(Has(SearchOptions, "Problem is unknown"));
  EXPECT_TRUE(Has(SearchOptions, "Wrong number of process\n"));
  EXPECT_FALSE(
      Has(ObjectiveOptions | OutputOptions, "Wrong number of process\n"));
  EXPECT_TRUE(Has(ObjectiveOptions, "Problem and Plugin exclude each other"));
  EXPECT_FALSE(Has(SearchOptions | ObjectiveOptions,
                   "Result and TrialLog name the same file"));
}

// Every message the control group documents is one a line of the control
// table reaches.
TEST(OptionMessagesTest, EveryControlMessageIsReached) {
  // The reverse of MessageIsDocumented: there each refusal needs a documented text, here each
  // documented text needs a refusal. Between them, a control message can be neither added nor
  // dropped on one side alone.
  for (const std::string& Documented : runOptionMessages(ControlOptions)) {
    const std::string From = "parseArguments: ";
    // Only lines that start with the prefix are compared; a refusal by parseInteger cannot make a
    // message of parseArguments count as reached.
    bool Reached = false;
    for (const TGroupRefusal& c : ControlRefusals())
      Reached = Reached ||
                (c.Case.Expected.rfind(From, 0) == 0 &&
                 IsInstance(c.Case.Expected.substr(From.size()), Documented));
    EXPECT_TRUE(Reached) << Documented;
  }
  // With an empty list the loop above would check nothing and the test would pass without meaning.
  EXPECT_FALSE(runOptionMessages(ControlOptions).empty());
}

// Every message of the worker option and of the job check is one a line
// of the worker table reaches.
TEST(OptionMessagesTest, EveryWorkerMessageIsReached) {
  std::vector<std::string> Documented = runOptionMessages(WorkerOptions);
  for (const std::string& m : runOptionMessages(SearchOptions))
    if (m.rfind("Wrong number of process", 0) == 0) Documented.push_back(m);
  EXPECT_EQ(Documented.size(), 6u);
  for (const std::string& Message : Documented) {
    const std::string From = "parseArguments: ";
    bool Reached = false;
    for (const TGroupRefusal& c : WorkerRefusals())
      Reached =
          Reached || (c.Case.Expected.rfind(From, 0) == 0 &&
                      IsInstance(c.Case.Expected.substr(From.size()), Message));
    EXPECT_TRUE(Reached) << Message;
  }
}

// ------------------------------------------------------------- job size

struct TJobSizeCase {
  const char* Name;
  std::vector<std::string> Args;
  // Matters for the last case: without the search group the process count is never reached,
  // whatever the line says.
  unsigned Groups;
  std::string Expected;  // the outcome on a job of one process
  bool Asked;            // whether the parse reaches the process count
};

void PrintTo(const TJobSizeCase& c, std::ostream* os) { *os << c.Name; }

class JobSizeTest : public ::testing::TestWithParam<TJobSizeCase> {};

// What a size that cannot be told throws.
struct TMarker {};

// A line refused before the process count never asks for the job's size;
// one that gets there asks exactly once, and what the size throws ends the
// parse.
TEST_P(JobSizeTest, AskedOnlyAtItsCheck) {
  const TJobSizeCase& c = GetParam();
  // The first of two parses: the size function counts its calls and answers 1, so the outcome is
  // the usual one and the number of calls shows whether and how often it was asked.
  int Calls = 0;
  TRunConfig Counted;
  EXPECT_EQ(Parse(c.Args, c.Groups, &Counted,
                  [&Calls] {
                    Calls++;
                    return 1;
                  }),
            c.Expected);
  EXPECT_EQ(Calls, c.Asked ? 1 : 0);

  // The second parse repeats the line with a size function that throws. TMarker is neither a
  // TException nor a string, so ParseOutcome does not turn it into text, and it reaches the
  // handler here.
  bool Thrown = false;
  TRunConfig Config;
  try {
    // If the size is asked for, the exception leaves before the comparison is made. If it is not,
    // the comparison runs and shows that the refusal is the same. The lambda states its int result
    // because a body that only throws would be deduced as void.
    EXPECT_EQ(
        Parse(c.Args, c.Groups, &Config, []() -> int { throw TMarker(); }),
        c.Expected);
  } catch (const TMarker&) {
    Thrown = true;
  }
  // Passes when the exception came through exactly where the case expects the question. A parse
  // that swallowed it, or asked too early, fails.
  EXPECT_EQ(Thrown, c.Asked);
}

// The cases mark the place of the question among the checks. The scalars, the problem's dimension,
// the form of the lists, the levels and the children come before it, and the budgets after it. So
// "5_5_" on one level is refused without asking, while "0_", well formed but out of range, is
// refused only after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, JobSizeTest,
    ::testing::Values(
        TJobSizeCase{"Accepted", {}, AllOptions, "", true},
        TJobSizeCase{"ScalarRefused",
                     {"-m", "16"},
                     AllOptions,
                     "parseArguments: m is out of range\n",
                     false},
        TJobSizeCase{"ProblemRefused",
                     {"-Problem", "grishagin:1", "-Dimension", "3"},
                     AllOptions,
                     "parseArguments: Problem needs Dimension 2",
                     false},
        TJobSizeCase{"ListRefused",
                     {"-MaxNumOfPoints", "5_5_"},
                     AllOptions,
                     "parseArguments: wrong MaxNumOfPoints",
                     false},
        TJobSizeCase{"LevelsRefused",
                     {"-NumOfTaskLevels", "2"},
                     AllOptions,
                     "parseArguments: DimInTaskLevel is out of range",
                     false},
        TJobSizeCase{"ChildrenRefused",
                     TwoLevels({"-ChildInProcLevel", "3_1_"}), AllOptions,
                     "parseArguments: ChildInProcLevel is out of range", false},
        TJobSizeCase{"TreeRefused", TwoLevels({"-ChildInProcLevel", "3_0_"}),
                     AllOptions, "parseArguments: Wrong number of process\n",
                     true},
        // The budgets are checked after the process count.
        TJobSizeCase{"BudgetRefused",
                     {"-MaxNumOfPoints", "0_"},
                     AllOptions,
                     "parseArguments: MaxNumOfPoints is out of range",
                     true},
        TJobSizeCase{"SearchNotAsked",
                     {"-MaxNumOfPoints", "0_"},
                     ObjectiveOptions | OutputOptions,
                     "",
                     false}),
    testsupport::ByName());

// ------------------------------------------------- a plug-in's dimension

struct TPluginDimensionCase {
  const char* Name;
  std::vector<std::string> Args;
  // Needed because most accepted lines run on one process, while the tree case needs 1 + 3 = 4.
  int Processes;
  int PluginDimension;  // what the plug-in says when asked
  std::string Expected;
  bool Asked;
  TEdit Edit;  // on success
};

void PrintTo(const TPluginDimensionCase& c, std::ostream* os) { *os << c.Name; }

class PluginDimensionTest
    : public ::testing::TestWithParam<TPluginDimensionCase> {};

// Asked once, with the chosen plug-in, only for -Plugin without
// -Dimension once the scalars passed their checks; its answer is the
// dimension and, on one level, the level's coordinates.
TEST_P(PluginDimensionTest, AskedOnlyWithoutDimension) {
  const TPluginDimensionCase& c = GetParam();
  int Calls = 0;
  std::string Asked;
  TRunConfig Config;
  // Calls parseRunConfig directly, since Parse has no parameter for the function that tells a
  // plug-in's dimension. The counters are captured by reference and read after the parse has
  // ended.
  const std::string Outcome = ParseOutcome(c.Args, [&](int argc, char** argv) {
    parseRunConfig(argc, argv, AllOptions, &Config, Processes(c.Processes),
                   [&](const TObjectiveChoice& Choice) {
                     Calls++;
                     // Remembers which library the parser asked about; the answer comes from the
                     // case, so no library is loaded.
                     Asked = Choice.Plugin;
                     return c.PluginDimension;
                   });
  });
  EXPECT_EQ(Outcome, c.Expected);
  EXPECT_EQ(Calls, c.Asked ? 1 : 0);
  // The cases that expect the question all name "f.so". A case with another library would need its
  // expected name in the table instead of this literal.
  if (c.Asked) {
    EXPECT_EQ(Asked, "f.so");
  }
  // After a refusal the configuration holds whatever was written up to then, and the cases give no
  // edit for it. RefusedLineValuesTest checks such leftovers.
  if (c.Expected.empty()) {
    EXPECT_EQ(Describe(Config), Describe(Expected(c.Edit)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PluginDimensionTest,
    ::testing::Values(
        TPluginDimensionCase{"OneLevel",
                             {"-Plugin", "f.so"},
                             1,
                             3,
                             "",
                             true,
                             [](TRunConfig* c) {
                               c->Search.Dimension = 3;
                               c->Search.DimInTaskLevel[0] = 3;
                               c->Objective.Plugin = "f.so";
                             }},
        // The levels given stand.
        TPluginDimensionCase{
            "Tree",
            {"-Plugin", "f.so", "-NumOfTaskLevels", "2", "-DimInTaskLevel",
             "1_2_", "-ChildInProcLevel", "3_0_"},
            4,
            3,
            "",
            true,
            [](TRunConfig* c) {
              // The plug-in's answer of 3 is compared with the levels given, 1 + 2 = 3, and does
              // not replace them. In "AgainstTheLevels" the answer is 2 against a level of 3, and
              // the same comparison refuses the line.
              c->Search.Dimension = 3;
              c->Search.NumOfTaskLevels = 2;
              c->Search.DimInTaskLevel[0] = 1;
              c->Search.DimInTaskLevel[1] = 2;
              c->Search.ChildInProcLevel[0] = 3;
              c->Objective.Plugin = "f.so";
            }},
        TPluginDimensionCase{"GivenDimension",
                             {"-Plugin", "f.so", "-Dimension", "2"},
                             1,
                             3,
                             "",
                             false,
                             [](TRunConfig* c) {
                               // The plug-in would answer 3, but the 2 on the command line stands
                               // and fills the single level. The parser does not ask, so it cannot
                               // notice the disagreement.
                               c->Search.Dimension = 2;
                               c->Search.DimInTaskLevel[0] = 2;
                               c->Objective.Plugin = "f.so";
                             }},
        TPluginDimensionCase{"ProblemOfItsOwnDimension",
                             {"-Problem", "gkls-5d-simple:1"},
                             1,
                             3,
                             "",
                             false,
                             [](TRunConfig* c) {
                               // A problem that has a dimension of its own supplies 5 by itself.
                               // The 3 offered by the function would show in the result if the
                               // parser asked for a -Problem too.
                               c->Search.Dimension = 5;
                               c->Search.DimInTaskLevel[0] = 5;
                               c->Objective.Problem = "gkls-5d-simple:1";
                             }},
        TPluginDimensionCase{"Sample", {}, 1, 3, "", false, nullptr},
        TPluginDimensionCase{"AgainstTheLevels",
                             {"-Plugin", "f.so", "-DimInTaskLevel", "3_"},
                             1,
                             2,
                             "parseArguments: wrong NumOfTaskLevels",
                             true,
                             nullptr},
        TPluginDimensionCase{"ScalarRefusedFirst",
                             {"-Plugin", "f.so", "-m", "16"},
                             1,
                             3,
                             "parseArguments: m is out of range\n",
                             false,
                             nullptr},
        TPluginDimensionCase{"ExclusionFirst",
                             {"-Plugin", "f.so", "-Problem", "rastrigin"},
                             1,
                             3,
                             "parseArguments: Problem and Plugin exclude "
                             "each other",
                             false,
                             nullptr}),
    testsupport::ByName());

// The GKLS classes beyond five coordinates give the run their dimension
// when -Dimension is not given, as the others do, once a run takes that
// many; until then the name is refused as such a -Dimension would be.
TEST(ProblemDimensionTest, ClassesBeyondFiveGiveTheirDimension) {
  for (const int N : {6, 8, 10})
    for (const char* Kind : {"simple", "hard"}) {
      const std::string Name =
          "gkls-" + std::to_string(N) + "d-" + Kind + ":" + std::to_string(N);
      SCOPED_TRACE(Name);
      TRunConfig Config;
      // m 5: a level of up to 10 coordinates resolves it exactly.
      const std::string Outcome =
          Parse({"-Problem", Name, "-m", "5"}, SearchOptions | ObjectiveOptions,
                &Config);
      if (N > MaxDimension) {
        EXPECT_EQ(Outcome, "parseArguments: Dimension is out of range\n");
        continue;
      }
      ASSERT_EQ(Outcome, "");
      EXPECT_EQ(Config.Search.Dimension, N);
      EXPECT_EQ(Config.Search.DimInTaskLevel[0], N);
      EXPECT_EQ(Config.Objective.Problem, Name);
    }
}

// ----------------------------------------------------- written on failure

struct TPartialCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Expected;
  // Also lists values that were refused, if they were stored before their check.
  TEdit Edit;  // the values written up to the refusal
};

void PrintTo(const TPartialCase& c, std::ostream* os) { *os << c.Name; }

class RefusedLineValuesTest : public ::testing::TestWithParam<TPartialCase> {};

TEST_P(RefusedLineValuesTest, AreWrittenAsFarAsParsed) {
  const TPartialCase& c = GetParam();
  TRunConfig Config;
  // The message is checked first, and a different one ends the test: it would mean that the parse
  // stopped at another place, and the values left behind would not be comparable.
  ASSERT_EQ(Parse(c.Args, AllOptions, &Config), c.Expected);
  EXPECT_EQ(Describe(Config), Describe(Expected(c.Edit)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedLineValuesTest,
    ::testing::Values(
        // The refused value itself is written; what follows is not read.
        TPartialCase{"Scalar",
                     {"-Dimension", "3", "-m", "16", "-r", "3"},
                     "parseArguments: m is out of range\n",
                     [](TRunConfig* c) {
                       // The 16 is stored and then found out of range, so it stays in the
                       // configuration. Parsing ends there, and r keeps its default although the
                       // line gives 3. A caller must not use a configuration after a refusal.
                       c->Search.Dimension = 3;
                       c->Search.m = 16;
                     }},
        // A list keeps the items before the refused one.
        TPartialCase{"ListItem",
                     {"-MaxNumOfPoints", "70_", "-Eps", "0.5_0_"},
                     "parseArguments: Epsilon is out of range",
                     [](TRunConfig* c) {
                       // The first item, 0.5, is stored before the second, 0, is refused. One
                       // level is in use, so two items are also too many, yet the message is about
                       // the range: items are checked one by one, and their count only once the
                       // list has been read.
                       c->Search.MaxNumOfPoints[0] = 70;
                       c->Search.Eps[0] = 0.5;
                     }},
        // The first pass is whole before its cross-checks.
        TPartialCase{"SameFile",
                     {"-Result", "a", "-TrialLog", "a", "-Dimension", "3",
                      "-Eps", "0.5_"},
                     "parseArguments: Result and TrialLog name the same file",
                     [](TRunConfig* c) {
                       // Eps is missing from the edit, since the cross-check of the two files
                       // comes before any list is read. The dimension of 3 is already stored,
                       // though the default level of 4 coordinates would not fit it; that check
                       // comes later still.
                       c->Search.Dimension = 3;
                       c->Outputs.ResultFile = "a";
                       c->Outputs.TrialLog = "a";
                     }},
        // Every list is read before the final checks.
        TPartialCase{"Tree",
                     TwoLevels({"-ChildInProcLevel", "3_0_", "-Eps",
                                "0.5_0.25_", "-Problem", "gkls-4d-simple:9"}),
                     "parseArguments: Wrong number of process\n",
                     [](TRunConfig* c) {
                       // The tree needs 1 + 3 = 4 processes and the job has one. By then both Eps
                       // values are stored, so this check comes after the whole list pass. The
                       // dimension is not in the edit, because the problem's 4 is also the
                       // default.
                       c->Search.NumOfTaskLevels = 2;
                       c->Search.DimInTaskLevel[0] = 2;
                       c->Search.DimInTaskLevel[1] = 2;
                       c->Search.ChildInProcLevel[0] = 3;
                       c->Search.Eps[0] = 0.5;
                       c->Search.Eps[1] = 0.25;
                       c->Objective.Problem = "gkls-4d-simple:9";
                     }}),
    testsupport::ByName());

// ------------------------------------------------------------------ help

// The text made from the table, pinned byte for byte.
TEST(HelpTest, TextIsExactlyThis) {
  EXPECT_STREQ(
      helpText(),
      "usage: mpiexec -n P pelvaro [option value]...\n"
      "\n"
      "Searches for the global minimum of a function of up to 20 variables\n"
      "over a box. Options are name/value pairs; names stand in the odd\n"
      "places 1, 3, 5, ... and an unknown name is skipped with its value\n"
      "(with a warning on standard error; -Strict yes refuses it).\n"
      "A list is written with an underscore after every value (2_3_ holds 2\n"
      "and 3), one value per task level. A later option wins over an\n"
      "earlier one. Defaults in brackets.\n"
      "\n"
      "  -Dimension N            coordinates of the problem, 1 to 20 [4]\n"
      "  -NumOfTaskLevels L      task levels, 1 to 20 [1]\n"
      "  -DimInTaskLevel LIST    coordinates of each level, each >= 1,\n"
      "                          summing to N [4_]\n"
      "  -ChildInProcLevel LIST  children of every process of a level, >= 1\n"
      "                          above the last level, 0 on it [0_]\n"
      "  -MaxNumOfPoints LIST    iteration budget of each level, >= 1\n"
      "                          [7000000 on level 0, 1000000 below]\n"
      "  -Eps LIST               accuracy of each level, > 0 [0.01 each]\n"
      "  -r R                    reliability of the method, > 2 [2.3]\n"
      "  -m M                    density of the evolvent, 2 to 15 [10]\n"
      "  -Method NAME            plain, or adaptive: r, m and the variants\n"
      "                          below as measured best, each yielding to\n"
      "                          its own option [plain]\n"
      "  -AlternateQ Q           alternating reliability: Q iterations with\n"
      "                          r, then Q with -AlternateR, ...; 0: off;\n"
      "                          -1: Q from the level's dimension [0]\n"
      "  -AlternateR R           reliability of every second phase, > 2 [3]\n"
      "  -LocalEvery S           every S-th iteration chooses by the local\n"
      "                          characteristic; 0: off [0]\n"
      "  -LocalSearch K          a local search (-LocalMethod) from each\n"
      "                          new record on the last level, at most K\n"
      "                          evaluations; 0: off [0]\n"
      "  -LocalStep H            its first step, a fraction of each side\n"
      "                          of the box, (0, 0.5] [0.05]\n"
      "  -LocalDelay D           the local search starts once the record\n"
      "                          has stood for D iterations; 0: at once [0]\n"
      "  -LocalStop W            end the search W iterations after the\n"
      "                          first local search in the record's basin\n"
      "                          when none found a better basin; 0: off [0]\n"
      "  -LocalRestarts C        local searches also from the best trial\n"
      "                          of its neighbourhood away from the earlier\n"
      "                          searches, at most C for each e-fold of\n"
      "                          trials; 0: off [0]\n"
      "  -LocalMethod NAME       how the local search moves:\n"
      "                          hooke-jeeves (steps along the\n"
      "                          coordinates) or bobyqa (a quadratic\n"
      "                          model in a trust region) [hooke-jeeves]\n"
      "  -LocalTuning T          1: local tuning, a Hoelder constant of\n"
      "                          each interval's own from its and its\n"
      "                          neighbours' slopes; 0: off [0]\n"
      "  -Reserve E              reserve of the constraints' reference\n"
      "                          values, [0, 0.01] [0.01]\n"
      "  -Problem NAME           rastrigin, grishagin:K,\n"
      "                          gkls-<N>d-<simple|hard>:K, N 2 to 6, 8 or\n"
      "                          10, K from 1 to 100, or a constrained\n"
      "                          problem (see docs/constraints.md);\n"
      "                          -Dimension must match\n"
      "                          [rastrigin]\n"
      "  -Plugin PATH            objective from a shared library instead of\n"
      "                          -Problem [none]\n"
      "  -DataDir DIR            test-class data [beside the program, else\n"
      "                          the build's source tree]\n"
      "  -Result FILE            write the result as a JSON document at the\n"
      "                          end, replacing FILE at once [not written]\n"
      "  -TrialLog FILE          write every trial of the top level as CSV\n"
      "                          [not written]\n"
      "  -Resume LOG             continue the run whose trial log is LOG,\n"
      "                          given its options again [a new run]\n"
      "  -Strict yes|no          refuse an unknown option name instead of\n"
      "                          skipping it with a warning [no]\n"
      "  -Progress yes|no        a live status of the search on standard\n"
      "                          error [no]\n"
      "  -ProgressLines yes|no   the lines \"process 0, iteration K\" on\n"
      "                          standard output [yes]\n"
      "  -StatePeriod K          a current_state.dat block every K\n"
      "                          iterations, 0 for none [10]\n"
      "  -KeepStateOpen yes|no   keep current_state.dat open for the whole\n"
      "                          search, a write per block (removed during\n"
      "                          the run, it is not made anew) [no]\n"
      "  -MaxEvaluations N       objective evaluations of the whole run,\n"
      "                          0 for no limit [0]\n"
      "  -Workers W              worker ranks of every last-level process,\n"
      "                          each evaluating one more point of its\n"
      "                          iterations [0]\n"
      "  -PointChoice NAME       how a last level with workers chooses its\n"
      "                          iteration's points: best (the largest\n"
      "                          characteristics) or virtual (each point's\n"
      "                          interval split as if tried at an\n"
      "                          estimated value before the next) [best]\n"
      "  -help, --help           print this text and end; takes no value,\n"
      "                          and nothing else on the line is read\n"
      "\n"
      "The job needs exactly 1 + C0 + C0*C1 + ... processes, C being the\n"
      "ChildInProcLevel list; with -Workers W, W more for each of the\n"
      "C0*C1*... processes of the last level (ranks: the tree's first, then\n"
      "the workers of each last-level process in the order of its rank).\n");
}

// The line without the program's name, which TArgv adds, and whether it asks for help.
struct THelpCase {
  std::vector<std::string> Args;
  bool Requested;
};

void PrintTo(const THelpCase& c, std::ostream* os) { *os << ShowLine(c.Args); }

class HelpRequestTest : public ::testing::TestWithParam<THelpCase> {};

// In a name's place only; in a value's place it is a value.
TEST_P(HelpRequestTest, OnlyInANamesPlace) {
  // A named object, because it owns the words that argv points into and they must live through the
  // call.
  TArgv Line(GetParam().Args);
  EXPECT_EQ(isHelpRequested(Line.argc(), Line.argv()), GetParam().Requested);
}

// Place decides: in "-Dimension 9 --help" the word is third, an odd place, and counts; in
// "-Dimension 3 -m --help" it is fourth and is the value of -m. The match is exact, so "-Help" and
// "help" do not ask for anything, and neither does an empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, HelpRequestTest,
    ::testing::Values(THelpCase{{"-help"}, true}, THelpCase{{"--help"}, true},
                      THelpCase{{"-Dimension", "9", "--help"}, true},
                      THelpCase{{"-help", "-Dimension", "9"}, true},
                      THelpCase{{"-Problem", "-help"}, false},
                      THelpCase{{"-Dimension", "3", "-m", "--help"}, false},
                      THelpCase{{"-Help"}, false}, THelpCase{{"help"}, false},
                      THelpCase{{}, false}));

// ------------------------------------------------------------ numbers

TEST(NumberTest, ConvertersAcceptWholeNumbersOnly) {
  EXPECT_EQ(parseInteger(" -12"), -12);
  EXPECT_EQ(parseInteger("+7"), 7);
  // An empty text converts to 0 without an error. That is why the refusal tables expect "Dimension
  // is out of range" for an empty -Dimension and not a format error.
  EXPECT_EQ(parseInteger(""), 0);
  // Values beyond 32 bits stop at the nearest limit instead of wrapping, so a huge number cannot
  // turn into a small valid one. LargestBounds and the refused "-99999999999" for -MaxEvaluations
  // rest on this.
  EXPECT_EQ(parseInteger("99999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, and the literal
  // -2147483648 would have a wider type.
  EXPECT_EQ(parseInteger("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(parseDouble("1e-3"), 0.001);
  EXPECT_EQ(parseDouble(""), 0.0);
  EXPECT_EQ(parseDouble(" 2.5"), 2.5);
  // A blank is accepted before a number and refused after it, as " -12" and "12 " show. Anything
  // left over once the digits end is an error: "1.5" leaves ".5", and "0x" leaves "x".
  for (const char* Bad : {"1.5", "12 ", "0x", "--1"})
    EXPECT_THROW(parseInteger(Bad), TException) << Bad;
  // The decimal mark is a point, so "2,5" stops after the 2 and is refused. "1e" has an exponent
  // without digits, and "3 " a trailing blank; both count as leftovers, just as the second point
  // in "1.5." does.
  for (const char* Bad : {"1.5.", "2,5", "1e", "3 "})
    EXPECT_THROW(parseDouble(Bad), TException) << Bad;
}

}  // namespace
