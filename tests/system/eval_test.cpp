// pelvaro-eval on points read from standard input: the values of the
// sample, the test classes and the example plug-in, the verdicts of the
// classes' tests, and every refusal of a line or of its command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "objectives/catalogue.h"
#include "support/job.h"
#include "support/problem_by_name.h"
#include "support/test_support.h"

namespace {

using testsupport::MakeProblem;
using testsupport::RunToEnd;
using testsupport::TJobResult;
using testsupport::TScratch;
using testsupport::Words;

// pelvaro-eval with Args (whitespace-separated) and Input on its standard
// input, in a directory of its own.
TJobResult RunEval(const std::string& Args, const std::string& Input) {
  // Scratch outlives the run: it is destroyed only after RunToEnd has returned its result, so the
  // directory is there for as long as the job needs it.
  const TScratch Scratch("eval");
  testsupport::TJobOptions Options;
  Options.Input = Input;
  // The program path goes in as one word, while Args is split at blanks, so a data directory or
  // plug-in path that contains a blank would reach the program in pieces.
  return RunToEnd(testsupport::Join({EVAL_BINARY}, Words(Args)), Scratch.Path,
                  Options);
}

// ------------------------------------------------ pelvaro-eval

struct TEvalCase {
  const char* Name;
  std::string Args;
  // The exact bytes fed to the program, line ends included; the Grishagin case uses this to end
  // its last line with \r\n.
  std::string Input;
  std::string ExpectedOut;
  // The whole error output, so an empty text demands silence and one extra message fails the case.
  std::string ExpectedErr;
  int Status;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// TEvalCase; without it a failure would show the bytes of the struct instead of the case's name.
void PrintTo(const TEvalCase& c, std::ostream* os) { *os << c.Name; }

class EvalTest : public ::testing::TestWithParam<TEvalCase> {};

TEST_P(EvalTest, PrintsValuesOrRefusesTheLine) {
  const TEvalCase& c = GetParam();
  const TJobResult Result = RunEval(c.Args, c.Input);
  // These checks do not stop the test, so one failing run shows its status, output and error text
  // together.
  EXPECT_EQ(Result.Status, c.Status) << Result.Err;
  EXPECT_EQ(Result.Out, c.ExpectedOut);
  EXPECT_EQ(Result.Err, c.ExpectedErr);
}

// "%.17g\n" of the problem's value at each point.
std::string Values(const std::string& Name,
                   const std::vector<std::vector<double>>& Points) {
  // The expected text is computed from the problem object itself, so cases built on Values compare
  // the program with a direct call of Evaluate and not with a stored number.
  const std::unique_ptr<TProblem> P = MakeProblem(Name, 0);
  std::string Text;
  for (std::vector<double> y : Points) {
    // Evaluate receives a bare pointer without a length. The copy is padded with zeros, {0.5, 0.5}
    // becoming {0.5, 0.5, 0, 0, 0}; a point of more than five coordinates would be cut, so Values
    // suits problems of up to five.
    y.resize(5, 0.0);
    char Line[64];
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values. The longest such number takes 24 characters, which leaves room for the line end and
    // the terminator.
    std::snprintf(Line, sizeof Line, "%.17g\n", P->Evaluate(y.data()));
    Text += Line;
  }
  return Text;
}

// The tabulated global minimizer of a problem as an input line, moved by
// Shift in the last coordinate.
std::string MinimizerLine(const std::string& Name, double Shift = 0) {
  const std::unique_ptr<TProblem> P = MakeProblem(Name, 0);
  // Sized by the problem and not by a fixed five, which lets the 8- and 10-dimensional classes use
  // this function.
  std::vector<double> x(P->GetN());
  P->GetMinimizer(x.data());
  // For gkls-4d-hard:17 a shift of 0.03 is no longer solved but still lies in the box, and 0.07
  // lies outside it; the GklsSolved and GklsDeltaBox cases rest on these two distances.
  x[P->GetN() - 1] += Shift;
  std::string Line;
  char Item[32];
  for (int j = 0; j < P->GetN(); j++) {
    // Printed with 17 digits so that reading the line back can restore the same double;
    // GklsAtItsMinimizer expects exactly -1 there.
    std::snprintf(Item, sizeof Item, "%.17g", x[j]);
    Line += (j ? "," : "") + std::string(Item);
  }
  // The line end lets calls be joined with + into an input of several points.
  return Line + "\n";
}

// The list is built as a whole when gtest registers the suite, so Values and MinimizerLine create
// their problems even for cases that a filter leaves out.
std::vector<TEvalCase> EvalCases() {
  // The leading blank separates the option from the problem name it is appended to; without it
  // "grishagin:96" and "-DataDir" would fuse into one word.
  const std::string Data = std::string(" -DataDir ") + DATA_DIR;
  return {
      TEvalCase{"SampleByDefault", "", "0,0,0,0\n1,1,1,1\n0.5,0.5,0.5,0.5\n",
                "0\n4\n81\n", "", 0},
      TEvalCase{"SampleOfTwoCoordinates", "-Dimension 2", "0.5, 0.5\n",
                "40.5\n", "", 0},
      TEvalCase{"Grishagin", "-Problem grishagin:96" + Data,
                "0.836,0.752\n0.47,0.31\n\n0,1\r\n",
                Values("grishagin:96", {{0.836, 0.752}, {0.47, 0.31}}) + "\n" +
                    Values("grishagin:96", {{0, 1}}),
                "", 0},
      TEvalCase{"GklsAtItsMinimizer", "-Problem gkls-5d-hard:100" + Data,
                MinimizerLine("gkls-5d-hard:100"), "-1\n", "", 0},
      // A generated class of more coordinates than a run takes, in its own
      // dimension.
      TEvalCase{"GklsBeyondFive", "-Problem gkls-10d-hard:100 -Print solved",
                MinimizerLine("gkls-10d-hard:100") +
                    MinimizerLine("gkls-10d-hard:100", 0.03),
                "1\n0\n", "", 0},
      TEvalCase{"GklsBeyondFiveValue", "-Problem gkls-8d-simple:3",
                MinimizerLine("gkls-8d-simple:3"), "-1\n", "", 0},
      TEvalCase{"GklsSolved", "-Problem gkls-4d-hard:17 -Print solved",
                MinimizerLine("gkls-4d-hard:17") +
                    MinimizerLine("gkls-4d-hard:17", 0.03),
                "1\n0\n", "", 0},
      TEvalCase{"GklsDeltaBox", "-Problem gkls-4d-hard:17 -Print box",
                MinimizerLine("gkls-4d-hard:17", 0.03) +
                    MinimizerLine("gkls-4d-hard:17", 0.07),
                "1\n0\n", "", 0},
      TEvalCase{"ExamplePlugin", std::string("-Plugin ") + EXAMPLE_PLUGIN,
                "0.114614,0.555649,0.852547\n", "-3.8627797869493365\n", "", 0},
      // 20 coordinates: the plug-in at one of its minimizers (each pair
      // at (pi + 0.3k, 2.275 - 0.2k)), and 21 refused.
      TEvalCase{"TwentyCoordinates", std::string("-Plugin ") + BRANIN20_PLUGIN,
                "3.14159,2.275,3.44159,2.075,3.74159,1.875,4.04159,1.675,"
                "4.34159,1.475,4.64159,1.275,4.94159,1.075,5.24159,0.875,"
                "5.54159,0.675,5.84159,0.475\n",
                "3.978873577678268\n", "", 0},
      TEvalCase{"TwentyOneCoordinates", "-Dimension 21", "0\n", "",
                "pelvaro-eval: Dimension is out of range\n", 1},
      TEvalCase{"MalformedLine", "-Problem grishagin:1" + Data,
                "0.5,0.5\n0.5,x\n0.5,0.5\n",
                Values("grishagin:1", {{0.5, 0.5}}),
                "pelvaro-eval: line 2: coordinate 2 is not a finite number "
                "('x')\n",
                1},
      TEvalCase{"EmptyCoordinate", "-Problem grishagin:1" + Data, "0.5,\n", "",
                "pelvaro-eval: line 1: coordinate 2 is not a finite number "
                "('')\n",
                1},
      TEvalCase{"NotFinite", "", "0,0,inf,0\n", "",
                "pelvaro-eval: line 1: coordinate 3 is not a finite number "
                "('inf')\n",
                1},
      TEvalCase{"WrongCount", "-Problem gkls-2d-hard:3" + Data,
                "0,0\n\n0,0,0\n", Values("gkls-2d-hard:3", {{0, 0}}) + "\n",
                "pelvaro-eval: line 3: 3 coordinates, expected 2\n", 1},
      TEvalCase{"BlankSeparated", "-Problem grishagin:1" + Data, "0.5 0.5\n",
                "", "pelvaro-eval: line 1: 1 coordinate, expected 2\n", 1},
      TEvalCase{"UnknownProblem", "-Problem sphere", "0,0\n", "",
                "pelvaro-eval: makeProblem: Problem is unknown\n", 1},
      TEvalCase{"ProblemDimension", "-Problem grishagin:1 -Dimension 3", "", "",
                "pelvaro-eval: makeProblem: Problem needs Dimension 2\n", 1},
      TEvalCase{"PluginWithoutMinimizer",
                std::string("-Plugin ") + EXAMPLE_PLUGIN + " -Print solved", "",
                "", "pelvaro-eval: Problem has no known minimizer\n", 1},
      TEvalCase{"NoDeltaBox", "-Problem grishagin:1 -Print box", "", "",
                "pelvaro-eval: Problem has no Delta-box criterion\n", 1},
      TEvalCase{"DataMissing", "-Problem gkls-2d-hard:3 -DataDir /nonexistent",
                "", "",
                "pelvaro-eval: TGklsProblem::TGklsProblem: "
                "/nonexistent/gkls/classes.csv: cannot be opened (No such "
                "file or directory)\n",
                1},
      TEvalCase{"UnknownOption", "-Foo 1", "", "",
                "pelvaro-eval: Option -Foo is unknown\nusage: pelvaro-eval "
                "[-Problem NAME | -Plugin PATH] [-DataDir DIR] [-Dimension N] "
                "[-Print value|solved|box|feasible] < points\n",
                1},
      TEvalCase{"MissingValue", "-Problem", "", "",
                "pelvaro-eval: Value of -Problem is missing\n", 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, EvalTest, ::testing::ValuesIn(EvalCases()),
                         testsupport::ByName());

// -help or --help in a name's place prints the usage and a line per option
// and ends at once with status 0, whatever else the line holds: a name
// that would be refused, a missing value, points on the input.
class EvalHelpTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EvalHelpTest, PrintsTheOptionsAndEnds) {
  // The point is valid for the default problem and has the value 0 there, so a run that went on to
  // evaluate it would print the "0" line that the last check looks for.
  const TJobResult Result = RunEval(GetParam(), "0,0,0,0\n");
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  // Requested help goes to standard output, whereas the usage after an unknown option goes to the
  // error output with status 1.
  EXPECT_EQ(Result.Err, "");
  // A backward search from position 0 can match only at the very start, so this tests a prefix and
  // rejects anything printed before the usage.
  EXPECT_EQ(Result.Out.rfind("usage: pelvaro-eval [-Problem NAME | -Plugin "
                             "PATH] [-DataDir DIR] [-Dimension N] [-Print "
                             "value|solved|box|feasible] < points\n\n",
                             0),
            0u)
      << Result.Out;
  // The line ends on both sides make each text match a complete line. The searches are
  // independent, so neighbouring lines may share a line end, and the order of the options is not
  // checked.
  for (const char* Line :
       {"\n  -Problem NAME           the problem [rastrigin]\n",
        "\n  -Plugin PATH            objective from a shared library\n",
        "\n  -DataDir DIR            test-class data\n",
        "\n  -Dimension N            coordinates [the problem's own]\n",
        "\n  -Print value|solved|box|feasible what to print [value]\n",
        "\n  -help, --help           print this text and end; takes no "
        "value\n"})
    EXPECT_NE(Result.Out.find(Line), std::string::npos) << Line << Result.Out;
  // The help alone: no value of the point on the input.
  EXPECT_EQ(Result.Out.find("\n0\n"), std::string::npos) << Result.Out;
}

// The help word stands where an option name is expected, after complete name and value pairs or
// first on the line. No name generator is given, so gtest numbers these tests; the texts hold
// blanks and dashes, which test names may not contain.
INSTANTIATE_TEST_SUITE_P(
    Lines, EvalHelpTest,
    ::testing::Values("-help", "--help", "-Problem grishagin:1 -help",
                      "-Foo 1 --help", "-help -Problem",
                      "-Problem sphere -Dimension 9 -help"));

}  // namespace
