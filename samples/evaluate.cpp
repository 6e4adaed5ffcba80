// pelvaro-eval: the chosen problem's value at points read from standard
// input, without an MPI job.
//
//   pelvaro-eval [-Problem NAME | -Plugin PATH] [-DataDir DIR]
//                [-Dimension N] [-Print value|solved|box]
//
// Options are name/value pairs as for pelvaro, but every name must be
// known. Each input line is one point, its N coordinates separated by
// commas; each output line is the value there ("%.17g"), or with -Print
// solved / box the class's verdict 1 or 0 (infinity-norm vicinity of the
// known minimizer / the GKLS Delta-box). An empty input line gives an empty
// output line, so that blocks of a grid stay apart. The first bad line ends
// the run with a message naming it on standard error and status 1; the
// values of the lines before it have been printed. The problems and their
// options are problems.h's.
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
#include "problems.h"

namespace {

const char* const Usage =
    "usage: pelvaro-eval [-Problem NAME | -Plugin PATH] [-DataDir DIR] "
    "[-Dimension N] [-Print value|solved|box] < points";

enum TPrint { PrintValue, PrintSolved, PrintBox };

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
  std::vector<double> y(MaxDimension, 0.0);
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

int Run(int argc, char** argv) {
  TRunOptions Options;
  bool ProblemGiven = false;
  int Dimension = 0;
  TPrint Print = PrintValue;
  for (int i = 1; i < argc; i += 2) {
    const std::string Name = argv[i];
    if (i + 1 >= argc) throw TInputError{"Value of " + Name + " is missing"};
    const std::string Value = argv[i + 1];
    if (Name == "-Problem") {
      Options.Problem = Value;
      ProblemGiven = true;
    } else if (Name == "-Plugin") {
      if (Value.empty()) throw TInputError{"Value of -Plugin is empty"};
      Options.Plugin = Value;
    } else if (Name == "-DataDir") {
      if (Value.empty()) throw TInputError{"Value of -DataDir is empty"};
      Options.DataDir = Value;
    } else if (Name == "-Dimension") {
      if (!ReadSmallInteger(Value, &Dimension) || Dimension < 1 ||
          Dimension > MaxDimension)
        throw TInputError{"Dimension is out of range"};
    } else if (Name == "-Print") {
      if (Value == "value")
        Print = PrintValue;
      else if (Value == "solved")
        Print = PrintSolved;
      else if (Value == "box")
        Print = PrintBox;
      else
        throw TInputError{"Print is out of range (value, solved or box)"};
    } else {
      throw TInputError{"Option " + Name + " is unknown\n" + Usage};
    }
  }
  if (ProblemGiven && !Options.Plugin.empty())
    throw TInputError{"Problem and Plugin exclude each other"};

  const std::unique_ptr<TProblem> Problem = makeProblem(Options, Dimension);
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
