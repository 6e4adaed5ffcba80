// pelvaro-eval: the chosen problem's value at points read from standard
// input, without an MPI job.
//
//   pelvaro-eval [-Problem NAME | -Plugin PATH] [-DataDir DIR]
//                [-Dimension N] [-Print value|solved|box|feasible]
//   pelvaro-eval -help
//
// Options are name/value pairs as for pelvaro, but every name must be
// known. Each input line is one point, its N coordinates separated by
// commas; each output line is the value there ("%.17g"), or with -Print
// solved / box the class's verdict 1 or 0 (infinity-norm vicinity of the
// known minimizer / the GKLS Delta-box; for a problem with constraints:
// feasible and within the value tolerance of the optimum), or with -Print
// feasible 1 when every constraint is met (always, without constraints).
// The value is the objective's whether or not the point is feasible. An
// empty input line gives an empty
// output line, so that blocks of a grid stay apart. The first bad line ends
// the run with a message naming it on standard error and status 1; the
// values of the lines before it have been printed. The problems and their
// options are catalogue.h's; the command line is read through a table of
// options (samples/option_table.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "exception.h"
#include "objectives/catalogue.h"
#include "samples/option_table.h"

namespace {

const char* const Usage =
    "usage: pelvaro-eval [-Problem NAME | -Plugin PATH] [-DataDir DIR] "
    "[-Dimension N] [-Print value|solved|box|feasible] < points";

enum TPrint { PrintValue, PrintSolved, PrintBox, PrintFeasible };

// A refusal of the command line or of an input line.
struct TInputError {
  std::string Message;
};

// Whole text as an integer of at most a few digits.
bool ReadSmallInteger(const std::string& Text, int* Value) {
  if (Text.empty() || Text.size() > 3 ||
      Text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *Value = std::atoi(Text.c_str());
  return true;
}

// The coordinates of one input line; refuses a count other than N and
// fields that are not finite numbers (blanks around a number are allowed).
std::vector<double> ReadPoint(const std::string& Line, int LineNumber, int N) {
  std::vector<std::string> Fields;
  std::string::size_type Start = 0;
  for (;;) {
    const std::string::size_type Comma = Line.find(',', Start);
    Fields.push_back(Line.substr(Start, Comma - Start));
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  const std::string Where = "line " + std::to_string(LineNumber) + ": ";
  if (static_cast<int>(Fields.size()) != N)
    throw TInputError{Where + std::to_string(Fields.size()) +
                      (Fields.size() == 1 ? " coordinate" : " coordinates") +
                      ", expected " + std::to_string(N)};
  // The sample reads its first MaxDimension coordinates whatever N is.
  std::vector<double> y(std::max(N, MaxDimension), 0.0);
  for (int j = 0; j < N; j++) {
    const char* Begin = Fields[j].c_str();
    char* End = nullptr;
    const double Value = std::strtod(Begin, &End);
    while (*End == ' ' || *End == '\t') End++;
    if (End == Begin || *End != '\0' || !std::isfinite(Value))
      throw TInputError{Where + "coordinate " + std::to_string(j + 1) +
                        " is not a finite number ('" + Fields[j] + "')"};
    y[j] = Value;
  }
  return y;
}

std::string Describe(const TException& e) {
  std::string Text = std::string(e.GetFunction()) + ": " + e.GetDescription();
  while (!Text.empty() && Text.back() == '\n') Text.pop_back();
  return Text;
}

// What the command line chooses.
struct TEvalConfig {
  TObjectiveChoice Objective;
  int Dimension = 0;
  TPrint Print = PrintValue;
};

[[noreturn]] void Missing(const char* Name) {
  throw TInputError{std::string("Value of ") + Name + " is missing"};
}

[[noreturn]] void Unknown(const char* Name) {
  throw TInputError{std::string("Option ") + Name + " is unknown\n" + Usage};
}

const char* const NoMessages[] = {nullptr};
const char* const PluginMessages[] = {"Value of -Plugin is empty", nullptr};
const char* const DataDirMessages[] = {"Value of -DataDir is empty", nullptr};
const char* const DimensionMessages[] = {"Dimension is out of range", nullptr};
const char* const PrintMessages[] = {
    "Print is out of range (value, solved, box or feasible)", nullptr};

// Every name must be known; each has a value, but for help's.
const TOptionPolicy<TEvalConfig> Policy = {true, Missing, Unknown};

// The group of the options read into the configuration, and help's, which
// is looked for before them.
constexpr unsigned ValueOptions = 1u;
constexpr unsigned HelpOption = 2u;

const std::vector<TOptionRow<TEvalConfig>>& Options() {
  static const std::vector<TOptionRow<TEvalConfig>> Rows = {
      {"-Problem", nullptr, ValueOptions, 1, "NAME", "the problem [rastrigin]",
       nullptr,
       [](const char* Value, TEvalConfig* c) { c->Objective.Problem = Value; },
       NoMessages},
      {"-Plugin", nullptr, ValueOptions, 1, "PATH",
       "objective from a shared library", nullptr,
       [](const char* Value, TEvalConfig* c) {
         if (Value[0] == '\0') throw TInputError{"Value of -Plugin is empty"};
         c->Objective.Plugin = Value;
       },
       PluginMessages},
      {"-DataDir", nullptr, ValueOptions, 1, "DIR", "test-class data", nullptr,
       [](const char* Value, TEvalConfig* c) {
         if (Value[0] == '\0') throw TInputError{"Value of -DataDir is empty"};
         c->Objective.DataDir = Value;
       },
       DataDirMessages},
      {"-Dimension", nullptr, ValueOptions, 1, "N",
       "coordinates [the problem's own]", nullptr,
       [](const char* Value, TEvalConfig* c) {
         if (!ReadSmallInteger(Value, &c->Dimension) || c->Dimension < 1 ||
             c->Dimension > MaxDimension)
           throw TInputError{"Dimension is out of range"};
       },
       DimensionMessages},
      {"-Print", nullptr, ValueOptions, 1, "value|solved|box|feasible",
       "what to print [value]", nullptr,
       [](const char* Value, TEvalConfig* c) {
         const std::string Text = Value;
         if (Text == "value")
           c->Print = PrintValue;
         else if (Text == "solved")
           c->Print = PrintSolved;
         else if (Text == "box")
           c->Print = PrintBox;
         else if (Text == "feasible")
           c->Print = PrintFeasible;
         else
           throw TInputError{
               "Print is out of range (value, solved, box or feasible)"};
       },
       PrintMessages},
      {"-help", "--help", HelpOption, 0, "",
       "print this text and end; takes no value", nullptr, nullptr, NoMessages},
  };
  return Rows;
}

// True when -help or --help stands in a name's place: the help then ends
// the run before any other option is read or refused.
bool HelpRequested(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2)
    if (findOption(Options(), HelpOption, argv[i]) != nullptr) return true;
  return false;
}

std::string HelpText() {
  return std::string(Usage) +
         "\n\n"
         "Prints the problem's value at each point read from standard input,\n"
         "one point a line, its N coordinates separated by commas. Options\n"
         "are name/value pairs and every name must be known. Defaults in\n"
         "brackets.\n"
         "\n" +
         optionHelp(Options());
}

int Run(int argc, char** argv) {
  const std::vector<TOptionRow<TEvalConfig>>& Rows = Options();
  if (HelpRequested(argc, argv)) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  TEvalConfig Config;
  std::vector<bool> Given(Rows.size(), false);
  readOptionPass(argc, argv, Rows, ValueOptions, 1, Policy, &Config, &Given);
  const std::size_t ProblemRow = static_cast<std::size_t>(
      findOption(Rows, ValueOptions, "-Problem") - Rows.data());
  if (Given[ProblemRow] && !Config.Objective.Plugin.empty())
    throw TInputError{"Problem and Plugin exclude each other"};
  const TPrint Print = Config.Print;

  const std::unique_ptr<TProblem> Problem =
      makeProblem(Config.Objective, Config.Dimension);
  if (Print == PrintSolved && !Problem->HasMinimizer())
    throw TInputError{"Problem has no known minimizer"};
  if (Print == PrintBox && !Problem->HasBoxCriterion())
    throw TInputError{"Problem has no Delta-box criterion"};

  const int N = Problem->GetN();
  std::string Line;
  for (int LineNumber = 1; std::getline(std::cin, Line); LineNumber++) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.find_first_not_of(" \t") == std::string::npos) {
      std::fputs("\n", stdout);
      continue;
    }
    const std::vector<double> y = ReadPoint(Line, LineNumber, N);
    try {
      if (Print == PrintValue)
        std::printf("%.17g\n", Problem->Evaluate(y.data()));
      else if (Print == PrintSolved)
        std::printf("%d\n", Problem->IsSolved(y.data()) ? 1 : 0);
      else if (Print == PrintFeasible)
        std::printf("%d\n", Problem->IsFeasible(y.data()) ? 1 : 0);
      else
        std::printf("%d\n", Problem->IsSolvedInBox(y.data()) ? 1 : 0);
    } catch (const TException& e) {
      throw TInputError{"line " + std::to_string(LineNumber) + ": " +
                        Describe(e)};
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const TInputError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "pelvaro-eval: %s\n", e.Message.c_str());
  } catch (const TException& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "pelvaro-eval: %s\n", Describe(e).c_str());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "pelvaro-eval: %s\n", e.what());
  }
  return 1;
}
