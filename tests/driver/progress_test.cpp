// The texts of the live status (-Progress yes): the status line made from
// its figures, and the words for each reason a search stops.
#include "samples/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// Two tables of cases pin the wording of the live status: progressLine turns a TProgressFigures
// into one line, and stopReasonText turns a TStopReason with its figures into a sentence. Each
// case carries its inputs beside the full expected text, and the parameterized test of its table
// compares the two for exact equality. A change of rounding, spacing, plural or punctuation in
// either function therefore has to be repeated in these strings. The cases share no state, and
// PrintTo shows a failing one by its Name instead of its raw bytes.
struct TLineCase {
  const char* Name;
  TProgressFigures Figures;
  std::string Line;
};

void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.Name; }

class ProgressLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ProgressLineTest, IsExactlyThis) {
  EXPECT_EQ(progressLine(GetParam().Figures), GetParam().Line);
}

// The arguments stand in the order in which the status line shows them, with HasBest just before
// the Best it governs. Where HasBest is false, Best still gets a number, so that a case can show
// it is ignored.
TProgressFigures Figures(int Iteration, long long Trials, bool HasBest,
                         double Best, double Accuracy, double Eps,
                         double Seconds) {
  TProgressFigures f;
  f.Iteration = Iteration;
  f.Trials = Trials;
  f.HasBest = HasBest;
  f.Best = Best;
  f.AchievedAccuracy = Accuracy;
  f.Eps = Eps;
  f.Seconds = Seconds;
  return f;
}

// The rate is Trials over Seconds as a whole number: 430 / 0.03 gives 14333, and 5000000000 /
// 2.004 gives 2495009980. Best has six decimals, so 0.0000004 shows as 0.000000, while the
// accuracy keeps three significant digits, 0.000123456 becoming 0.000123. In "NothingYet" the 7
// passed as Best must not appear.
INSTANTIATE_TEST_SUITE_P(
    Figures, ProgressLineTest,
    ::testing::Values(
        TLineCase{"Documented",
                  Figures(430, 430, true, -13.514478, 0.00089, 0.001, 0.03),
                  "pelvaro: iteration 430, 430 trials, best -13.514478, "
                  "accuracy 0.00089 of Eps 0.001, 0.03 s, 14333 trials/s"},
        TLineCase{"OneTrial", Figures(1, 1, true, 35.7846414, 0.1, 0.01, 0.5),
                  "pelvaro: iteration 1, 1 trial, best 35.784641, accuracy "
                  "0.1 of Eps 0.01, 0.50 s, 2 trials/s"},
        // Before the first value; no rate without time.
        TLineCase{"NothingYet", Figures(0, 0, false, 7, 1, 0.01, 0),
                  "pelvaro: iteration 0, 0 trials, best none yet, accuracy 1 "
                  "of Eps 0.01, 0.00 s"},
        // A tree: trials of every level, beyond 32 bits.
        TLineCase{"ManyTrials",
                  Figures(12, 5000000000LL, true, 0.0000004, 0.000123456, 1e-07,
                          2.004),
                  "pelvaro: iteration 12, 5000000000 trials, best 0.000000, "
                  "accuracy 0.000123 of Eps 1e-07, 2.00 s, 2495009980 "
                  "trials/s"}),
    testsupport::ByName());

struct TStopCase {
  const char* Name;
  TStopReason Stop;
  double Eps;
  int Budget;
  // Wider than Budget, because one case passes 3000000000, which is past the largest 32-bit int,
  // 2147483647.
  long long Evaluations;
  std::string Text;
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class StopReasonTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(StopReasonTest, SaysWhyInWords) {
  const TStopCase& c = GetParam();
  EXPECT_EQ(stopReasonText(c.Stop, c.Eps, c.Budget, c.Evaluations), c.Text);
}

// Each reason names only its own figure; the others are set apart from it.
INSTANTIATE_TEST_SUITE_P(
    Reasons, StopReasonTest,
    ::testing::Values(
        TStopCase{"Accuracy", TStopReason::Accuracy, 0.001, 100, 500,
                  "accuracy reached (an interval shorter than Eps 0.001 was "
                  "cut)"},
        TStopCase{"AccuracySmall", TStopReason::Accuracy, 1e-07, 7000000, 0,
                  "accuracy reached (an interval shorter than Eps 1e-07 was "
                  "cut)"},
        TStopCase{"Budget", TStopReason::Budget, 0.001, 100, 500,
                  "iteration budget spent (-MaxNumOfPoints 100)"},
        TStopCase{"Precision", TStopReason::Precision, 0.001, 100, 500,
                  "precision exhausted (an interval could not be cut in "
                  "double precision; a larger Eps or fewer coordinates per "
                  "level helps)"},
        TStopCase{"Evaluations", TStopReason::Evaluations, 0.001, 100, 500,
                  "evaluation budget spent (-MaxEvaluations 500)"},
        TStopCase{"Interrupted", TStopReason::Interrupted, 0.001, 100, 500,
                  "stopped by a signal (the search ends with its whole "
                  "iterations)"},
        TStopCase{"EvaluationsBeyond32Bits", TStopReason::Evaluations, 0.01, 50,
                  3000000000LL,
                  "evaluation budget spent (-MaxEvaluations 3000000000)"}),
    testsupport::ByName());

}  // namespace
