// The people-facing diagnostics of pelvaro's command line: suggestions for
// unknown names, their warnings and the detail lines of refusals.
#include "samples/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "evolvent.h"
#include "exception.h"
#include "objectives/catalogue.h"
#include "samples/options.h"
#include "tree_shape.h"

namespace {

std::string Lower(const std::string& Text) {
  std::string Result = Text;
  for (char& c : Result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Result;
}

// The name as a person may have meant it: leading dashes dropped, cut at
// an '=' ("-Eps=0.1"), in lower case.
std::string Normalized(const std::string& Name) {
  const std::string::size_type Start = Name.find_first_not_of('-');
  if (Start == std::string::npos) return "";
  return Lower(Name.substr(Start, Name.find('=', Start) - Start));
}

// The launcher's process count (-n, -np) written after the program.
bool IsLauncherCount(const std::string& Name) {
  return Name == "-n" || Name == "-np";
}

// Edits (insertions, deletions, substitutions) between a and b.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> Row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); j++) Row[j] = j;
  for (std::size_t i = 1; i <= a.size(); i++) {
    std::size_t Diagonal = Row[0];
    Row[0] = i;
    for (std::size_t j = 1; j <= b.size(); j++) {
      const std::size_t Above = Row[j];
      Row[j] = std::min({Row[j] + 1, Row[j - 1] + 1,
                         Diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      Diagonal = Above;
    }
  }
  return Row[b.size()];
}

// The known name closest to Name: the same letters in another case or with
// other dashes, else the one within two edits (names of four letters and
// more), else the only one it begins ("-h" for help); "" when none.
std::string Suggest(const std::string& Name) {
  const std::string Key = Normalized(Name);
  if (Key.empty() || IsLauncherCount(Name)) return "";
  std::vector<std::string> Names;
  for (const TRunOption& Row : runOptions()) {
    Names.push_back(Row.Name);
    if (Row.Alias != nullptr) Names.push_back(Row.Alias);
  }
  for (const std::string& Known : Names)
    if (Normalized(Known) == Key) return Known;
  std::string Best;
  std::size_t BestDistance = 3;
  for (const std::string& Known : Names) {
    const std::string Other = Normalized(Known);
    if (Other.size() < 4) continue;
    const std::size_t d = Distance(Key, Other);
    if (d < BestDistance) {
      BestDistance = d;
      Best = Known;
    }
  }
  if (!Best.empty()) return Best;
  std::string Prefixed;
  for (const std::string& Known : Names)
    if (Normalized(Known).compare(0, Key.size(), Key) == 0 &&
        Normalized(Known) != Key) {
      if (!Prefixed.empty() && Normalized(Prefixed) != Normalized(Known))
        return "";
      if (Prefixed.empty()) Prefixed = Known;
    }
  return Prefixed;
}

}  // namespace

std::vector<TUnknownOption> unknownOptions(int argc, char** argv,
                                           unsigned Groups) {
  std::vector<TUnknownOption> Unknown;
  const std::vector<TRunOption>& Rows = runOptions();
  for (int i = 1; i < argc; i += 2) {
    if (findOption(Rows, Groups, argv[i]) != nullptr) continue;
    TUnknownOption Option;
    Option.Name = argv[i];
    Option.HasValue = i + 1 < argc;
    if (Option.HasValue) Option.Value = argv[i + 1];
    Option.Suggestion = Suggest(Option.Name);
    Unknown.push_back(Option);
  }
  return Unknown;
}

bool strictRequested(int argc, char** argv) {
  bool Strict = false;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "-Strict") == 0)
      Strict = std::strcmp(argv[i + 1], "yes") == 0;
  return Strict;
}

std::string unknownOptionWarning(const TUnknownOption& Option) {
  std::string Text = "pelvaro: warning: unknown option " + Option.Name;
  if (Option.HasValue)
    Text += " (skipped with its value " + Option.Value + ")";
  else
    Text += " (skipped; no value follows it)";
  if (!Option.Suggestion.empty())
    Text += "; did you mean " + Option.Suggestion + "?";
  if (IsLauncherCount(Option.Name))
    Text += "; the launcher's " + Option.Name +
            " goes before the program (mpiexec -n " +
            (Option.HasValue ? Option.Value : std::string("N")) +
            " pelvaro ...)";
  // A value that is itself an option name was most likely meant as one:
  // every later pair is then shifted by one place.
  if (Option.HasValue &&
      findOption(runOptions(), AllOptions, Option.Value.c_str()))
    Text += " (" + Option.Value +
            " was taken as its value: the options after it are out of step)";
  return Text;
}

// ------------------------------------------------------------ refusals

namespace {

// The last value given to Name in an option's place, or nullptr.
const char* LastValue(int argc, char** argv, const char* Name) {
  const char* Value = nullptr;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], Name) == 0) Value = argv[i + 1];
  return Value;
}

// A value as it stands in a detail: '' for an empty one.
std::string Shown(const std::string& Value) {
  return Value.empty() ? "''" : Value;
}

// The row's line of the help text on one line, its name and placeholder
// before a colon: "-m M: density of the evolvent, 2 to 15 [10]".
std::string OptionLine(const TRunOption& Row) {
  std::string Text;
  for (char c : optionHelp(std::vector<TRunOption>{Row})) {
    const bool Blank = c == ' ' || c == '\n';
    if (Blank && (Text.empty() || Text.back() == ' ')) continue;
    Text += Blank ? ' ' : c;
  }
  if (!Text.empty() && Text.back() == ' ') Text.pop_back();
  std::string Label = Row.Name;
  if (Row.Placeholder[0] != '\0') Label += std::string(" ") + Row.Placeholder;
  return Label + ":" + Text.substr(Label.size());
}

// An option's value that a parse refused, and the option's row.
struct TRefusedValue {
  const TRunOption* Row = nullptr;
  std::string Value;
};

// What Row's reading of Value into Scratch throws; "" when it reads it.
std::string Refusal(const TRunOption& Row, const char* Value,
                    TRunConfig* Scratch) {
  try {
    Row.Read(Value, Scratch);
  } catch (const TException& e) {
    return e.GetDescription();
  } catch (const std::string& Text) {
    return Text;
  } catch (...) {
    return "an exception";
  }
  return "";
}

// The value that a parse refused with Description: the passes again in
// their order, on a copy of what the parse wrote, up to the first value
// whose row throws that message. Row is nullptr when no row does (the
// refusal is a cross-check's).
TRefusedValue RefusedValue(int argc, char** argv, const TRunConfig& Config,
                           const std::string& Description) {
  for (int Pass : {ScalarPass, ListPass}) {
    TRunConfig Scratch = Config;
    for (int i = 1; i + 1 < argc; i += 2) {
      const TRunOption* Row = findOption(runOptions(), AllOptions, argv[i]);
      if (Row == nullptr || Row->Pass != Pass || Row->Read == nullptr) continue;
      if (Refusal(*Row, argv[i + 1], &Scratch) == Description)
        return {Row, argv[i + 1]};
    }
  }
  return {};
}

// "-NumOfTaskLevels 2", or with " (its default)" when it is not given.
std::string Given(int argc, char** argv, const char* Name,
                  const std::string& InUse) {
  const char* Value = LastValue(argc, argv, Name);
  return std::string(Name) + " " + (Value != nullptr ? Value : InUse) +
         (Value != nullptr ? "" : " (its default)");
}

// A per-level list as given, else its first L values in use.
std::string GivenList(int argc, char** argv, const char* Name,
                      const int* Values, int L) {
  return Given(argc, argv, Name, ListText(Values, L));
}

std::string Plural(long long Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// A refused value of a row: the option as written, its count of values
// when that is what the levels refused (the same list is read on as many
// levels as it holds), and the option's line of the help text with its
// syntax, range and default.
std::string RowDetail(int argc, char** argv, const TRunConfig& Config,
                      const TRefusedValue& Refused) {
  std::string Text = std::string(Refused.Row->Name) + " " +
                     Shown(Refused.Value) + " is refused";
  const int Items = static_cast<int>(
      std::count(Refused.Value.begin(), Refused.Value.end(), '_'));
  const int L = Config.Search.NumOfTaskLevels;
  // Counts up to five are told on every run, larger ones only where the
  // dimension leaves room for that many levels: the lines of runs of up to
  // five variables read as they always have.
  constexpr int AlwaysCounted = 5;
  const int MostLevels =
      std::min(MaxDimension, std::max(AlwaysCounted, Config.Search.Dimension));
  if (Refused.Row->Pass == ListPass && Items != L && Items >= 1 &&
      Items <= MostLevels) {
    TRunConfig Scratch = Config;
    Scratch.Search.NumOfTaskLevels = Items;
    if (Refusal(*Refused.Row, Refused.Value.c_str(), &Scratch).empty())
      Text += ": " + Plural(Items, "value", "values") + ", and " +
              Given(argc, argv, "-NumOfTaskLevels", std::to_string(L)) +
              " asks for one a level";
  }
  return Text + "; " + OptionLine(*Refused.Row);
}

// Where the dimension of the run came from.
std::string DimensionSource(int argc, char** argv, const TRunConfig& Config) {
  if (const char* Value = LastValue(argc, argv, "-Dimension"))
    return std::string("-Dimension ") + Value;
  TProblemName Name;
  readProblemName(Config.Objective.Problem, &Name);
  if (Name.N != 0) return "from the problem " + Config.Objective.Problem;
  if (!Config.Objective.Plugin.empty())
    return "from the plug-in " + Config.Objective.Plugin;
  return "the default";
}

// A per-level list's first entry that Valid(index, value) refuses: "the
// list as given: entry K is V" and then Rule(index); "" when every entry
// passes.
template <typename TValid, typename TRule>
std::string EntryDetail(int argc, char** argv, const char* Name,
                        const int* Values, int L, TValid Valid, TRule Rule) {
  for (int i = 0; i < L; i++)
    if (!Valid(i, Values[i]))
      return GivenList(argc, argv, Name, Values, L) + ": entry " +
             std::to_string(i + 1) + " is " + std::to_string(Values[i]) +
             ", and " + Rule(i);
  return "";
}

// The detail of a cross-check's refusal; "" for a message that is none.
std::string CrossCheckDetail(int argc, char** argv, const TRunConfig& Config,
                             const std::string& Description) {
  const TSearchConfig& s = Config.Search;
  const int L = s.NumOfTaskLevels;
  if (Description.rfind("Option ", 0) == 0) {
    const std::vector<TUnknownOption> Unknown =
        unknownOptions(argc, argv, AllOptions);
    if (Unknown.empty()) return "";
    const TUnknownOption& First = Unknown.front();
    return First.Name +
           " is not an option of pelvaro, and -Strict yes refuses such a "
           "name; " +
           (First.Suggestion.empty()
                ? "-help lists the options"
                : "did you mean " + First.Suggestion + "?");
  }
  if (Description == "Result and TrialLog name the same file") {
    const bool Log = LastValue(argc, argv, "-TrialLog") != nullptr;
    return "-Result " + Config.Outputs.ResultFile +
           (Log ? " and -TrialLog " : " and -Resume ") +
           Config.Outputs.TrialLog + " are one file" +
           (Log ? "" : " (a resumed run goes on writing the log it continues)");
  }
  if (Description == "Problem and Plugin exclude each other")
    return "-Problem " + Config.Objective.Problem + " and -Plugin " +
           Config.Objective.Plugin +
           " are both given; a run searches one objective";
  if (Description.rfind("Problem needs Dimension ", 0) == 0) {
    TProblemName Name;
    readProblemName(Config.Objective.Problem, &Name);
    return "the problem " + Config.Objective.Problem + " has " +
           Plural(Name.N, "coordinate", "coordinates") +
           ", and the dimension is " + std::to_string(s.Dimension) + " (" +
           DimensionSource(argc, argv, Config) +
           "); without -Dimension the problem's own is taken";
  }
  if (Description == "Dimension is out of range\n" &&
      LastValue(argc, argv, "-Dimension") == nullptr) {
    TProblemName Name;
    readProblemName(Config.Objective.Problem, &Name);
    if (Name.N > MaxDimension)
      return "the problem " + Config.Objective.Problem + " has " +
             Plural(Name.N, "coordinate", "coordinates") +
             ", and a run takes 1 to " + std::to_string(MaxDimension);
  }
  if (Description == "DimInTaskLevel is out of range")
    return EntryDetail(
        argc, argv, "-DimInTaskLevel", s.DimInTaskLevel, L,
        [](int, int Dim) { return Dim >= 1; },
        [](int) { return "every level searches at least 1 coordinate"; });
  if (Description == "wrong NumOfTaskLevels") {
    long long Sum = 0;
    for (int i = 0; i < L; i++) Sum += s.DimInTaskLevel[i];
    return GivenList(argc, argv, "-DimInTaskLevel", s.DimInTaskLevel, L) +
           " gives the levels " + Plural(Sum, "coordinate", "coordinates") +
           " in all, and the dimension is " + std::to_string(s.Dimension) +
           " (" + DimensionSource(argc, argv, Config) +
           "); the levels' coordinates add up to the dimension";
  }
  if (Description == "ChildInProcLevel is out of range")
    return EntryDetail(
        argc, argv, "-ChildInProcLevel", s.ChildInProcLevel, L,
        [L](int i, int Children) {
          return i + 1 < L ? Children >= 1 : Children == 0;
        },
        [L](int i) {
          return i + 1 < L ? "every level above the last has at least 1 child"
                           : "the last level has no children (0)";
        });
  if (Description == "m is out of range for a level's coordinates") {
    const int Level = firstLevelPastDensity(s);
    if (Level < 0) return "";
    const int N = s.DimInTaskLevel[Level];
    return "level " + std::to_string(Level + 1) + " of " +
           GivenList(argc, argv, "-DimInTaskLevel", s.DimInTaskLevel, L) +
           " searches " + Plural(N, "coordinate", "coordinates") + ", and " +
           Given(argc, argv, "-m", std::to_string(s.m)) + "; a level of " +
           std::to_string(N) + " coordinates takes m up to " +
           std::to_string(TEvolvent::MaxDensity(N)) +
           " (its curve's 2^(N*m) cells are exact in a double while N*m <= " +
           std::to_string(CurveBits) + ")";
  }
  if (Description == "MaxNumOfPoints is out of range")
    return EntryDetail(
        argc, argv, "-MaxNumOfPoints", s.MaxNumOfPoints, L,
        [](int, int Budget) { return Budget >= 1; },
        [](int) { return "every level's budget is at least 1 iteration"; });
  return "";
}

}  // namespace

std::string refusalDetail(int argc, char** argv, const TRunConfig& Config,
                          const std::string& Description, int JobSize) {
  if (Description.empty()) return "";
  if (Description == "Wrong number of process\n") {
    const TSearchConfig& s = Config.Search;
    // The list as the user wrote it (the later one wins; the read values
    // are clamped to the int range), else the default's.
    const char* Listed = LastValue(argc, argv, "-ChildInProcLevel");
    const std::string Written =
        Listed != nullptr ? Listed
                          : ListText(s.ChildInProcLevel, s.NumOfTaskLevels);
    // TreeSize saturates there: a larger tree cannot be counted in an int.
    const long long Saturated = 1LL << 31;
    const long long Needed = TreeSize(s.NumOfTaskLevels, s.ChildInProcLevel);
    const std::string Count =
        Needed >= Saturated ? "more than 2147483647 processes"
                            : std::to_string(Needed) +
                                  (Needed == 1 ? " process" : " processes");
    return "the tree of -ChildInProcLevel " + Written + " needs " + Count +
           "; the job has " + std::to_string(JobSize);
  }
  if (Description == "Problem is unknown") {
    // The first pass reads -Problem in order, so the refused name is the
    // first one that is not known.
    for (int i = 1; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "-Problem") != 0) continue;
      TProblemName Name;
      if (readProblemName(argv[i + 1], &Name) == "Problem is unknown")
        return std::string("unknown problem '") + argv[i + 1] +
               "'; the problems are " + problemNamesText();
    }
  }
  // A known name in the last place, where no value follows it.
  if (argc % 2 == 0 &&
      Description == std::string("Value of ") + argv[argc - 1] + " is missing")
    if (const TRunOption* Row =
            findOption(runOptions(), AllOptions, argv[argc - 1]))
      return std::string(Row->Name) + " stands last, with no value after it; " +
             OptionLine(*Row);
  const std::string Checked = CrossCheckDetail(argc, argv, Config, Description);
  if (!Checked.empty()) return Checked;
  const TRefusedValue Refused = RefusedValue(argc, argv, Config, Description);
  if (Refused.Row != nullptr) return RowDetail(argc, argv, Config, Refused);
  return "";
}
