// The option table of pelvaro, its parse and its cross-checks.
#include "samples/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "evolvent.h"
#include "exception.h"
#include "method.h"
#include "method_settings.h"
#include "objectives/catalogue.h"
#include "samples/diagnostics.h"
#include "tree_shape.h"

namespace {

// Turns the command line of pelvaro into a checked TRunConfig, driven by one table whose rows hold
// a name, a reader, help text and messages. parseRunConfig goes over the arguments twice, scalars
// first and lists second, because a list is measured against the level count. After each pass the
// cross-checks bound to it run in array order, refusing values that do not fit together or filling
// in what was left out. Refusals leave as exceptions, and the caller can then ask refusalDetail
// for more. Help, unknown-name warnings and spelling suggestions look at the same arguments
// without changing the configuration.
[[noreturn]] void Refuse(const std::string& Message) {
  // runProcess compares this function name with "parseArguments" to decide whether to ask
  // refusalDetail for an extra line, so renaming it here would silence that detail. The message
  // must keep its exact text too, trailing newline included, because refusalDetail selects its
  // answer by comparing it.
  PELVARO_THROW("parseArguments", Message.c_str());
}

// Reached through Policy when a name that the running pass reads stands last on the line. A final
// "-r" is refused in the scalar pass, a final "-Eps" only in the list pass, after the scalar
// cross-checks have had their turn.
[[noreturn]] void Missing(const char* Name) {
  Refuse(std::string("Value of ") + Name + " is missing");
}

[[noreturn]] void NeverUnknown(const char*) {
  Refuse("Option is unknown");  // unused: pelvaro skips unknown names
}

// With false in the first field a pass steps over an unknown name and the argument after it.
// -Strict cannot be served here, since its value is itself read during the pass; a cross-check
// after the scalar pass does that work.
const TOptionPolicy<TRunConfig> Policy = {false, Missing, NeverUnknown};

// Cuts the list text at each underscore in turn and stores the values in
// Target (at most MaxDimension of them; a longer list is refused by the
// count check that follows). Returns how many values the text held.
template <typename T, typename Convert, typename Check>
int ParseList(const char* Text, T* Target, Convert ConvertItem,
              Check CheckItem) {
  std::string arrayValue(Text);
  int Count = 0;
  std::string::size_type Cut;
  // A value counts only once its underscore is found. "2_3_" is cut into 2 and 3 and gives a count
  // of 2, while "2_3" gives a count of 1, because the text after the last underscore is not read,
  // and so fails the count check for two levels.
  while ((Cut = arrayValue.find('_')) != std::string::npos) {
    const T Value = ConvertItem(arrayValue.substr(0, Cut).c_str());
    // Checked before the count is known, so a bad item is reported ahead of a wrong number of
    // items. Items that no longer fit in Target are converted and checked as well.
    CheckItem(Value);
    if (Count < MaxDimension) Target[Count] = Value;
    // Counting goes on when nothing is stored any more: six values give 6, which cannot equal a
    // level count of at most MaxDimension, so the caller refuses the list.
    Count++;
    arrayValue.erase(0, Cut + 1);
  }
  return Count;
}

// Integer lists are stored unchecked. Their limits depend on the level, the dimension or the job
// size, so the cross-checks after the list pass test them together.
void NoCheck(int) {}

// An integer list of NumOfTaskLevels values, else CountMessage.
void ReadIntegerList(const char* Value, int NumOfTaskLevels, int* Target,
                     const char* CountMessage) {
  // NumOfTaskLevels is final by now, wherever it stood on the command line, because the scalar
  // pass ran first. The values are already in Target when the count is refused.
  if (ParseList(Value, Target, parseInteger, NoCheck) != NumOfTaskLevels)
    Refuse(CountMessage);
}

// "%g" keeps the help short: 0.01 appears as "0.01", where std::to_string would give "0.010000".
std::string Number(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%g", Value);
  return Text;
}

// Messages of the rows, each list ending with nullptr.
const char* const DimensionMessages[] = {"Dimension is out of range\n",
                                         nullptr};
const char* const LevelsMessages[] = {"NumOfTaskLevels is out of range\n",
                                      nullptr};

// The row of the method's setting I (method_settings.h): read, checked
// and refused by its description. A number is stored before its check, so
// that a refused line leaves it written; an unknown name is not.
template <std::size_t I>
void ReadSetting(const char* Value, TRunConfig* c) {
  TMethodSettings s = methodSettingsOf(*c);
  const char* Error =
      readSetting(MethodSettings[I], Value, &s, parseInteger, parseDouble);
  storeMethodSettings(s, c);
  if (Error != nullptr) Refuse(Error);
}

template <std::size_t I>
std::string SettingDefault(const TRunConfig& Defaults) {
  return settingText(MethodSettings[I], methodSettingsOf(Defaults));
}

template <std::size_t I>
constexpr const char* SettingMessages[] = {MethodSettings[I].Refusal, nullptr};

constexpr unsigned SettingGroup(TSettingPart Part) {
  return Part == TSettingPart::Method    ? SearchOptions
         : Part == TSettingPart::Control ? ControlOptions
                                         : WorkerOptions;
}

template <std::size_t... I>
std::vector<TRunOption> SettingRows(std::index_sequence<I...>) {
  return {TRunOption{MethodSettings[I].Option, nullptr,
                     SettingGroup(MethodSettings[I].Part), ScalarPass,
                     MethodSettings[I].Placeholder, MethodSettings[I].Help,
                     SettingDefault<I>, ReadSetting<I>, SettingMessages<I>}...};
}

// One row per setting, in the description's order.
std::vector<TRunOption> SettingRows() {
  return SettingRows(std::make_index_sequence<NumOfMethodSettings>());
}

const char* const EpsMessages[] = {"Epsilon is out of range", "wrong epsilon",
                                   nullptr};
const char* const DimListMessages[] = {"wrong DimInTaskLevel", nullptr};
const char* const ChildListMessages[] = {"wrong ChildInProcLevel", nullptr};
const char* const PointsListMessages[] = {"wrong MaxNumOfPoints", nullptr};
const char* const ProblemMessages[] = {
    "Problem is unknown", "Problem number is missing",
    "Problem number is out of range", nullptr};
const char* const PluginMessages[] = {"Value of -Plugin is empty", nullptr};
const char* const DataDirMessages[] = {"Value of -DataDir is empty", nullptr};
const char* const ResultMessages[] = {"Value of -Result is empty", nullptr};
const char* const TrialLogMessages[] = {"Value of -TrialLog is empty", nullptr};
const char* const ResumeMessages[] = {"Value of -Resume is empty", nullptr};
const char* const StrictMessages[] = {"Strict is out of range", nullptr};
const char* const ProgressMessages[] = {"Progress is out of range", nullptr};
const char* const ProgressLinesMessages[] = {"ProgressLines is out of range",
                                             nullptr};
const char* const StatePeriodMessages[] = {"StatePeriod is out of range",
                                           nullptr};
const char* const KeepStateOpenMessages[] = {"KeepStateOpen is out of range",
                                             nullptr};

std::string YesNo(bool Value) { return Value ? "yes" : "no"; }

// "yes" or "no", else Message.
bool ReadYesNo(const char* Value, const char* Message) {
  // The match is exact: "Yes", "1" and the empty text are refused instead of being taken for "no".
  const std::string Text = Value;
  if (Text != "yes" && Text != "no") Refuse(Message);
  return Text == "yes";
}
const char* const NoMessages[] = {nullptr};

// A path option: any text but the empty one.
void ReadPath(const char* Value, std::string* Target, const char* Empty) {
  *Target = Value;
  // An empty path elsewhere means that the option was not given, as in the tests of Outputs.Resume
  // and Objective.Plugin. Accepting an empty value would make a given option look absent.
  if (Target->empty()) Refuse(Empty);
}

// The rows of the settings of Parts, in the description's order, after
// the row named After.
void InsertSettingRows(const char* After,
                       std::initializer_list<TSettingPart> Parts,
                       std::vector<TRunOption>* Rows) {
  const std::vector<TRunOption> All = SettingRows();
  std::vector<TRunOption> Chosen;
  for (std::size_t i = 0; i < NumOfMethodSettings; i++)
    if (std::find(Parts.begin(), Parts.end(), MethodSettings[i].Part) !=
        Parts.end())
      Chosen.push_back(All[i]);
  auto Place = std::find_if(
      Rows->begin(), Rows->end(),
      [&](const TRunOption& Row) { return std::strcmp(Row.Name, After) == 0; });
  Rows->insert(Place + 1, Chosen.begin(), Chosen.end());
}

// The rows in the order of the help text: the method's settings after the
// search's own rows, those of the control and the workers after the
// control's.
std::vector<TRunOption> MakeTable() {
  std::vector<TRunOption> Rows = {
      {"-Dimension", nullptr, SearchOptions, ScalarPass, "N",
       "coordinates of the problem, 1 to 20 [{}]",
       [](const TRunConfig& d) { return std::to_string(d.Search.Dimension); },
       [](const char* Value, TRunConfig* c) {
         c->Search.Dimension = parseInteger(Value);
         if (c->Search.Dimension < 1 || c->Search.Dimension > MaxDimension)
           Refuse("Dimension is out of range\n");
       },
       DimensionMessages},
      {"-NumOfTaskLevels", nullptr, SearchOptions, ScalarPass, "L",
       "task levels, 1 to 20 [{}]",
       [](const TRunConfig& d) {
         return std::to_string(d.Search.NumOfTaskLevels);
       },
       [](const char* Value, TRunConfig* c) {
         c->Search.NumOfTaskLevels = parseInteger(Value);
         if (c->Search.NumOfTaskLevels < 1)
           throw std::string("NumOfTaskLevels is out of range\n");
         // Every per-level array has MaxDimension entries; more levels can
         // never make a valid run (each needs a coordinate) and would index
         // past them.
         if (c->Search.NumOfTaskLevels > MaxDimension)
           Refuse("NumOfTaskLevels is out of range\n");
       },
       LevelsMessages},
      {"-DimInTaskLevel", nullptr, SearchOptions, ListPass, "LIST",
       "coordinates of each level, each >= 1,\nsumming to N [{}]",
       [](const TRunConfig& d) {
         return ListText(d.Search.DimInTaskLevel, d.Search.NumOfTaskLevels);
       },
       [](const char* Value, TRunConfig* c) {
         ReadIntegerList(Value, c->Search.NumOfTaskLevels,
                         c->Search.DimInTaskLevel, "wrong DimInTaskLevel");
       },
       DimListMessages},
      {"-ChildInProcLevel", nullptr, SearchOptions, ListPass, "LIST",
       "children of every process of a level, >= 1\nabove the last level, "
       "0 on it [{}]",
       [](const TRunConfig& d) {
         return ListText(d.Search.ChildInProcLevel, d.Search.NumOfTaskLevels);
       },
       [](const char* Value, TRunConfig* c) {
         ReadIntegerList(Value, c->Search.NumOfTaskLevels,
                         c->Search.ChildInProcLevel, "wrong ChildInProcLevel");
       },
       ChildListMessages},
      {"-MaxNumOfPoints", nullptr, SearchOptions, ListPass, "LIST",
       "iteration budget of each level, >= 1\n[{}]",
       [](const TRunConfig& d) {
         return std::to_string(d.Search.MaxNumOfPoints[0]) + " on level 0, " +
                std::to_string(d.Search.MaxNumOfPoints[1]) + " below";
       },
       [](const char* Value, TRunConfig* c) {
         ReadIntegerList(Value, c->Search.NumOfTaskLevels,
                         c->Search.MaxNumOfPoints, "wrong MaxNumOfPoints");
       },
       PointsListMessages},
      {"-Eps", nullptr, SearchOptions, ListPass, "LIST",
       "accuracy of each level, > 0 [{} each]",
       [](const TRunConfig& d) { return Number(d.Search.Eps[0]); },
       [](const char* Value, TRunConfig* c) {
         const int Count =
             ParseList(Value, c->Search.Eps, parseDouble, [](double Item) {
               if (!(Item > 0)) Refuse("Epsilon is out of range");
             });
         if (Count != c->Search.NumOfTaskLevels) Refuse("wrong epsilon");
       },
       EpsMessages},
      {"-Problem", nullptr, ObjectiveOptions, ScalarPass, "NAME",
       "rastrigin, grishagin:K,\ngkls-<N>d-<simple|hard>:K, N 2 to 6, 8 "
       "or\n10, "
       "K from 1 to 100, or a constrained\nproblem (see docs/constraints.md);\n"
       "-Dimension must match\n[{}]",
       [](const TRunConfig& d) { return d.Objective.Problem; },
       [](const char* Value, TRunConfig* c) {
         TProblemName Problem;
         const std::string Message = readProblemName(Value, &Problem);
         if (!Message.empty()) Refuse(Message);
         c->Objective.Problem = Value;
       },
       ProblemMessages},
      {"-Plugin", nullptr, ObjectiveOptions, ScalarPass, "PATH",
       "objective from a shared library instead of\n-Problem [none]", nullptr,
       [](const char* Value, TRunConfig* c) {
         ReadPath(Value, &c->Objective.Plugin, "Value of -Plugin is empty");
       },
       PluginMessages},
      {"-DataDir", nullptr, ObjectiveOptions, ScalarPass, "DIR",
       "test-class data [beside the program, else\nthe build's source tree]",
       nullptr,
       [](const char* Value, TRunConfig* c) {
         ReadPath(Value, &c->Objective.DataDir, "Value of -DataDir is empty");
       },
       DataDirMessages},
      {"-Result", nullptr, OutputOptions, ScalarPass, "FILE",
       "write the result as a JSON document at the\nend, replacing FILE at "
       "once [not written]",
       nullptr,
       [](const char* Value, TRunConfig* c) {
         ReadPath(Value, &c->Outputs.ResultFile, "Value of -Result is empty");
       },
       ResultMessages},
      {"-TrialLog", nullptr, OutputOptions, ScalarPass, "FILE",
       "write every trial of the top level as CSV\n[not written]", nullptr,
       [](const char* Value, TRunConfig* c) {
         ReadPath(Value, &c->Outputs.TrialLog, "Value of -TrialLog is empty");
       },
       TrialLogMessages},
      {"-Resume", nullptr, OutputOptions, ScalarPass, "LOG",
       "continue the run whose trial log is LOG,\ngiven its options again [a "
       "new run]",
       nullptr,
       [](const char* Value, TRunConfig* c) {
         ReadPath(Value, &c->Outputs.Resume, "Value of -Resume is empty");
       },
       ResumeMessages},
      {"-Strict", nullptr, ControlOptions, ScalarPass, "yes|no",
       "refuse an unknown option name instead of\nskipping it with a warning "
       "[{}]",
       [](const TRunConfig& d) { return YesNo(d.Control.Strict); },
       [](const char* Value, TRunConfig* c) {
         c->Control.Strict = ReadYesNo(Value, "Strict is out of range");
       },
       StrictMessages},
      {"-Progress", nullptr, ControlOptions, ScalarPass, "yes|no",
       "a live status of the search on standard\nerror [{}]",
       [](const TRunConfig& d) { return YesNo(d.Control.Progress); },
       [](const char* Value, TRunConfig* c) {
         c->Control.Progress = ReadYesNo(Value, "Progress is out of range");
       },
       ProgressMessages},
      {"-ProgressLines", nullptr, ControlOptions, ScalarPass, "yes|no",
       "the lines \"process 0, iteration K\" on\nstandard output [{}]",
       [](const TRunConfig& d) { return YesNo(d.Control.ProgressLines); },
       [](const char* Value, TRunConfig* c) {
         c->Control.ProgressLines =
             ReadYesNo(Value, "ProgressLines is out of range");
       },
       ProgressLinesMessages},
      {"-StatePeriod", nullptr, ControlOptions, ScalarPass, "K",
       "a current_state.dat block every K\niterations, 0 for none [{}]",
       [](const TRunConfig& d) {
         return std::to_string(d.Control.StatePeriod);
       },
       [](const char* Value, TRunConfig* c) {
         c->Control.StatePeriod = parseInteger(Value);
         if (c->Control.StatePeriod < 0) Refuse("StatePeriod is out of range");
       },
       StatePeriodMessages},
      {"-KeepStateOpen", nullptr, ControlOptions, ScalarPass, "yes|no",
       "keep current_state.dat open for the whole\nsearch, a write per block "
       "(removed during\nthe run, it is not made anew) [{}]",
       [](const TRunConfig& d) { return YesNo(d.Control.KeepStateOpen); },
       [](const char* Value, TRunConfig* c) {
         c->Control.KeepStateOpen =
             ReadYesNo(Value, "KeepStateOpen is out of range");
       },
       KeepStateOpenMessages},
      {"-help", "--help", HelpOptions, 0, "",
       "print this text and end; takes no value,\nand nothing else on the "
       "line is read",
       nullptr, nullptr, NoMessages},
  };
  InsertSettingRows("-Eps", {TSettingPart::Method}, &Rows);
  InsertSettingRows("-KeepStateOpen",
                    {TSettingPart::Control, TSettingPart::Workers}, &Rows);
  return Rows;
}

const std::vector<TRunOption>& Table() {
  static const std::vector<TRunOption> Rows = MakeTable();
  return Rows;
}

// What the cross-checks see besides the configuration.
struct TParseFacts {
  int argc;
  char** argv;
  unsigned Groups;
  // Refers to the flags that parseRunConfig is still filling. A check after the scalar pass
  // therefore sees list options as not given even when they are on the line; only checks after the
  // list pass can ask about them.
  const std::vector<bool>& Given;
  // A function instead of a number, so that the size is asked for only by the process-count check.
  // A parse without the search group does not call it.
  const TJobSize& JobSize;
  // May be empty, so it is tested before the call. runProcess passes one that loads the plug-in,
  // which makes the call costly; it is made only when -Dimension is missing.
  const TObjectiveDimension& PluginDimension;
  // Name must be spelled as in the row's first field. An alias or a misspelt name finds no row and
  // reads as not given, without an error.
  bool WasGiven(const char* Name) const {
    const std::vector<TRunOption>& Rows = Table();
    for (std::size_t i = 0; i < Rows.size(); i++)
      if (std::strcmp(Rows[i].Name, Name) == 0) return Given[i];
    return false;
  }
};

// A check of several values together, run once the pass After is done. A
// step may also fill in what the command line left out and only the
// values read so far determine (the dimension of a problem that has one).
struct TCrossCheck {
  // A check runs when this shares a bit with the groups being parsed, so a program that reads
  // fewer groups also skips their checks.
  unsigned Group;
  int After;
  void (*Check)(TRunConfig& c, const TParseFacts& Facts);
  const char* const* Messages;
};

const char* const UnknownMessages[] = {"Option %s is unknown", nullptr};
const char* const SameFileMessages[] = {
    "Result and TrialLog name the same file", nullptr};
const char* const ExcludeMessages[] = {"Problem and Plugin exclude each other",
                                       nullptr};
const char* const ProblemDimensionMessages[] = {
    "Problem needs Dimension %d", "Dimension is out of range\n", nullptr};
const char* const LevelDimsMessages[] = {"DimInTaskLevel is out of range",
                                         "wrong NumOfTaskLevels", nullptr};
const char* const ChildMessages[] = {"ChildInProcLevel is out of range",
                                     nullptr};
const char* const JobMessages[] = {
    "Wrong number of process\n",
    "Wrong number of processes: the tree needs %d, its workers %d, %d in "
    "all; the job has %d",
    nullptr};
const char* const BudgetMessages[] = {"MaxNumOfPoints is out of range",
                                      nullptr};
const char* const LevelDensityMessages[] = {
    "m is out of range for a level's coordinates", nullptr};

// In the order they run.
const TCrossCheck CrossChecks[] = {
    // Strict: a misspelt name must not pass as a skipped pair.
    {ControlOptions, ScalarPass,
     [](TRunConfig& c, const TParseFacts& Facts) {
       if (!c.Control.Strict) return;
       // The pass has already skipped these names in silence. They come back in the order of the
       // command line, so the refusal names the first one. A bad value of a known scalar option is
       // still reported earlier, since it ends the pass before this check runs.
       const std::vector<TUnknownOption> Unknown =
           unknownOptions(Facts.argc, Facts.argv, Facts.Groups);
       if (!Unknown.empty())
         Refuse("Option " + Unknown.front().Name + " is unknown");
     },
     UnknownMessages},
    // One file cannot hold both; the later writer would destroy the other.
    {OutputOptions, ScalarPass,
     [](TRunConfig& c, const TParseFacts&) {
       // A resumed run goes on writing the log it continues.
       if (c.Outputs.TrialLog.empty()) c.Outputs.TrialLog = c.Outputs.Resume;
       // TrialLog has been filled from Resume just above, so "-Resume run.csv -Result run.csv" is
       // refused too, and the result cannot replace the log being continued.
       if (!c.Outputs.ResultFile.empty() &&
           c.Outputs.ResultFile == c.Outputs.TrialLog)
         Refuse("Result and TrialLog name the same file");
     },
     SameFileMessages},
    {ObjectiveOptions, ScalarPass,
     [](TRunConfig& c, const TParseFacts& Facts) {
       // The problem name has a default and so cannot show whether the user chose it; the flag
       // can. The plug-in path is empty unless given, so its text is enough.
       if (Facts.WasGiven("-Problem") && !c.Objective.Plugin.empty())
         Refuse("Problem and Plugin exclude each other");
     },
     ExcludeMessages},
    // The objective against the dimension, which is known only now. With
    // -Problem or -Plugin, a problem of one dimension gives it when
    // -Dimension is not given, and one level searches all coordinates
    // unless -DimInTaskLevel (read in the next pass) says otherwise: such
    // command lines would be refused otherwise. The sample's command line
    // is read as it is.
    {ObjectiveOptions, ScalarPass,
     [](TRunConfig& c, const TParseFacts& Facts) {
       TProblemName Problem;
       readProblemName(c.Objective.Problem, &Problem);
       if (Facts.WasGiven("-Problem") || Facts.WasGiven("-Plugin")) {
         if (!Facts.WasGiven("-Dimension")) {
           // A class name may have more coordinates than a run takes.
           if (Problem.N > MaxDimension) Refuse("Dimension is out of range\n");
           if (Problem.N != 0)
             c.Search.Dimension = Problem.N;
           else if (!c.Objective.Plugin.empty() && Facts.PluginDimension)
             c.Search.Dimension = Facts.PluginDimension(c.Objective);
         }
         if (c.Search.NumOfTaskLevels == 1)
           c.Search.DimInTaskLevel[0] = c.Search.Dimension;
       }
       const std::string Message =
           checkProblemDimension(Problem, c.Search.Dimension);
       if (!Message.empty()) Refuse(Message);
     },
     ProblemDimensionMessages},
    // -Method adaptive: each value of the preset yields to its own option.
    // After the lists are read, for the widest level's m, and before their
    // checks, which hold that m to the levels.
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts& Facts) {
       TMethodSettings s = methodSettingsOf(c);
       // The widest level as the lists stand (their check comes next).
       int Widest = 1;
       for (int i = 0; i < std::min(c.Search.NumOfTaskLevels, MaxDimension);
            i++)
         Widest = std::max(Widest, c.Search.DimInTaskLevel[i]);
       applyMethodPreset(
           c.Search.Dimension, Widest,
           [&](const TMethodSetting& Row) {
             return Facts.WasGiven(Row.Option);
           },
           &s);
       storeMethodSettings(s, &c);
     },
     NoMessages},
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts&) {
       const TSearchConfig& s = c.Search;
       // With Dimension 5 the list "2_3_" sums to 5 and passes. An entry of 2147483647 adds only
       // 6, one more than MaxDimension, so the sum ends above any valid dimension and is refused
       // without overflow.
       int Sum = 0;
       for (int i = 0; i < s.NumOfTaskLevels; i++) {
         if (s.DimInTaskLevel[i] < 1) Refuse("DimInTaskLevel is out of range");
         // Each entry is at least 1 here; stop adding once past any
         // dimension, so that huge entries cannot overflow into a match.
         if (Sum <= MaxDimension)
           Sum += s.DimInTaskLevel[i] > MaxDimension ? MaxDimension + 1
                                                     : s.DimInTaskLevel[i];
       }
       // More levels than coordinates also end here: three levels of at least one coordinate sum
       // to 3 or more, which cannot match a Dimension of 2.
       if (Sum != s.Dimension) Refuse("wrong NumOfTaskLevels");
     },
     LevelDimsMessages},
    // One m serves every level; a level wider than MaxDimensionAtAnyDensity
    // holds it to the cells its curve parameter resolves exactly.
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts&) {
       if (firstLevelPastDensity(c.Search) >= 0)
         Refuse("m is out of range for a level's coordinates");
     },
     LevelDensityMessages},
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts&) {
       const TSearchConfig& s = c.Search;
       // At least 1 after the scalar pass, so L - 1 is a valid index. The last level has no
       // children and must say so with 0: two levels are written "3_0_", and one level is "0_".
       const int L = s.NumOfTaskLevels;
       for (int i = 0; i < L - 1; i++)
         if (s.ChildInProcLevel[i] < 1)
           Refuse("ChildInProcLevel is out of range");
       if (s.ChildInProcLevel[L - 1] != 0)
         Refuse("ChildInProcLevel is out of range");
     },
     ChildMessages},
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts& Facts) {
       // This check relies on the one before it, which has made sure that the child counts are at
       // least 1 above the last level and 0 on it.
       const int ProcNum = Facts.JobSize();
       const TSearchConfig& s = c.Search;
       // Saturated, since child counts from the user may multiply past any
       // job.
       const long long Tree = TreeSize(s.NumOfTaskLevels, s.ChildInProcLevel);
       // For "2_3_0_" the tree has 1 + 2 + 6 = 9 processes. With 2 workers for each of the 6 on
       // the last level, 12 more are needed, 21 in all.
       const long long Needed =
           JobSizeWithWorkers(s.NumOfTaskLevels, s.ChildInProcLevel, s.Workers);
       // The job must match exactly; surplus processes are refused just as missing ones are.
       if (Needed == ProcNum) return;
       // Without workers the short fixed text is thrown and refusalDetail supplies the numbers,
       // recognising it by exact comparison. With workers the message below carries the counts
       // itself.
       if (s.Workers == 0) Refuse("Wrong number of process\n");
       // A count too large for an int reads as the saturation, 2147483648.
       Refuse("Wrong number of processes: the tree needs " +
              std::to_string(Tree) + ", its workers " +
              std::to_string(Needed - Tree) + ", " + std::to_string(Needed) +
              " in all; the job has " + std::to_string(ProcNum));
     },
     JobMessages},
    {SearchOptions, ListPass,
     [](TRunConfig& c, const TParseFacts&) {
       // Only the levels in use are tested; entries beyond NumOfTaskLevels may hold anything.
       for (int i = 0; i < c.Search.NumOfTaskLevels; i++)
         if (c.Search.MaxNumOfPoints[i] < 1)
           Refuse("MaxNumOfPoints is out of range");
     },
     BudgetMessages},
};

void RunCrossChecks(int After, unsigned Groups, TRunConfig& c,
                    const TParseFacts& Facts) {
  // The first refusal leaves by exception, so a later check may rely on what the earlier ones
  // accepted or filled in. Reordering the array changes both that and which error a user sees
  // first.
  for (const TCrossCheck& Check : CrossChecks)
    if (Check.After == After && (Check.Group & Groups) != 0)
      Check.Check(c, Facts);
}

// Walks to the closing nullptr, which every list must therefore have. NoMessages holds nothing
// else and adds nothing.
void AddMessages(const char* const* Messages, std::vector<std::string>* Out) {
  for (; *Messages != nullptr; Messages++) Out->push_back(*Messages);
}

}  // namespace

// The whole text must be a decimal number: "12x" is refused, and "010" is 10, not octal. The
// exception names parseInteger, not parseArguments, so runProcess reports it without asking
// refusalDetail.
int parseInteger(const char* text) {
  char* end = nullptr;
  errno = 0;
  // strtol itself stops at the limits of long when a number is longer still, so comparing the
  // value with the int range below covers every overflow without looking at errno.
  const long Value = std::strtol(text, &end, 10);
  if (*end != '\0') PELVARO_THROW("parseInteger", "Wrong format!\n");
  // long is wider than int here: clamp to the int range as a 32-bit strtol
  // would, instead of wrapping.
  if (Value > INT_MAX) return INT_MAX;
  if (Value < INT_MIN) return INT_MIN;
  return static_cast<int>(Value);
}

// Accepts whatever strtod reads to the end of the text, "1e-3" as well as "nan" and "inf". Limits
// are left to the callers, which is why they write their tests so that NaN fails.
double parseDouble(const char* text) {
  char* end = nullptr;
  const double Value = std::strtod(text, &end);
  if (*end != '\0') PELVARO_THROW("parseDouble", "Wrong format!\n");
  return Value;
}

int firstLevelPastDensity(const TSearchConfig& Search) {
  return TEvolvent::FirstLevelPastDensity(
      Search.DimInTaskLevel, std::min(Search.NumOfTaskLevels, MaxDimension),
      Search.m);
}

// The first NumOfTaskLevels entries as a list text ("4_").
std::string ListText(const int* Values, int Count) {
  // Writes the form that ParseList reads, with an underscore after the last value too: 2 and 3
  // become "2_3_". The same text serves as a default in the help and as the list named by
  // refusalDetail.
  std::string Text;
  for (int i = 0; i < Count; i++) Text += std::to_string(Values[i]) + "_";
  return Text;
}

const std::vector<TRunOption>& runOptions() { return Table(); }

// A refusal leaves Config as far as it had been read. runProcess uses that partial state
// afterwards, for the output settings and for refusalDetail, so it must not be discarded or rolled
// back on failure.
void parseRunConfig(int argc, char** argv, unsigned Groups, TRunConfig* Config,
                    const TJobSize& JobSize,
                    const TObjectiveDimension& PluginDimension) {
  // Only the search settings listed here go back to their defaults. The per-level lists, Workers
  // and the other groups start from what the caller's Config holds.
  const TSearchConfig Defaults;
  Config->Search.Dimension = Defaults.Dimension;
  Config->Search.r = Defaults.r;
  Config->Search.m = Defaults.m;
  Config->Search.Method = Defaults.Method;
  Config->Search.Variants = Defaults.Variants;
  Config->Search.NumOfTaskLevels = Defaults.NumOfTaskLevels;

  const std::vector<TRunOption>& Rows = Table();
  std::vector<bool> Given(Rows.size(), false);
  // Holds Given by reference, so the flags set by readOptionPass below are visible to the checks
  // without being copied again for each pass.
  const TParseFacts Facts{argc, argv, Groups, Given, JobSize, PluginDimension};
  // The order lets the options stand in any order on the line: "-DimInTaskLevel 2_3_
  // -NumOfTaskLevels 2" works, because the level count is read in the first round and the list in
  // the second.
  for (int Pass : {ScalarPass, ListPass}) {
    readOptionPass(argc, argv, Rows, Groups, Pass, Policy, Config, &Given);
    RunCrossChecks(Pass, Groups, *Config, Facts);
  }
}

// Collects the texts a parse of these groups may refuse with, rows first and cross-checks after
// them, with "%d" and "%s" left unfilled. The format errors of parseInteger and parseDouble are
// not among them.
std::vector<std::string> runOptionMessages(unsigned Groups) {
  std::vector<std::string> Messages;
  for (const TRunOption& Row : Table()) {
    if ((Row.Group & Groups) == 0 || Row.Read == nullptr) continue;
    // Built like the text in Missing and must be kept equal to it. The help row has no reader and
    // was skipped above, since it needs no value.
    Messages.push_back(std::string("Value of ") + Row.Name + " is missing");
    AddMessages(Row.Messages, &Messages);
  }
  for (const TCrossCheck& Check : CrossChecks)
    if ((Check.Group & Groups) != 0) AddMessages(Check.Messages, &Messages);
  return Messages;
}

// Looks only at the places where names stand. In "-Problem -help" the second word is the value of
// -Problem, so no help is requested. Both spellings are found, the second through the row's alias.
bool isHelpRequested(int argc, char** argv) {
  const std::vector<TRunOption>& Rows = Table();
  for (int i = 1; i < argc; i += 2) {
    const TRunOption* Row = findOption(Rows, HelpOptions, argv[i]);
    if (Row != nullptr) return true;
  }
  return false;
}

const char* helpText() {
  static const std::string Text =
      "usage: mpiexec -n P pelvaro [option value]...\n"
      "\n"
      "Searches for the global minimum of a function of up to 20 variables\n"
      "over a box. Options are name/value pairs; names stand in the odd\n"
      "places 1, 3, 5, ... and an unknown name is skipped with its value\n"
      "(with a warning on standard error; -Strict yes refuses it).\n"
      "A list is written with an underscore after every value (2_3_ holds 2\n"
      "and 3), one value per task level. A later option wins over an\n"
      "earlier one. Defaults in brackets.\n"
      "\n" +
      optionHelp(Table()) +
      "\n"
      "The job needs exactly 1 + C0 + C0*C1 + ... processes, C being the\n"
      "ChildInProcLevel list; with -Workers W, W more for each of the\n"
      "C0*C1*... processes of the last level (ranks: the tree's first, then\n"
      "the workers of each last-level process in the order of its rank).\n";
  return Text.c_str();
}
