// Problem names, without MPI: what makeProblem reads or refuses in a name
// and a dimension, and the parts of a name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "exception.h"
#include "objectives/catalogue.h"
#include "support/problem_by_name.h"

namespace {

using testsupport::MakeProblem;

struct TNameCase {
  std::string Problem;
  int Dimension;
  std::string Expected;  // the message of makeProblem, "" for success
};

void PrintTo(const TNameCase& c, std::ostream* os) {
  *os << "Problem=" << c.Problem << " Dimension=" << c.Dimension;
}

class ProblemNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(ProblemNameTest, ReadsOrRefusesTheName) {
  const TNameCase& c = GetParam();
  try {
    const std::unique_ptr<TProblem> P = MakeProblem(c.Problem, c.Dimension);
    EXPECT_EQ(c.Expected, "");
    EXPECT_EQ(P->GetName(), c.Problem);
    EXPECT_EQ(P->GetN(), c.Dimension == 0 ? 4 : c.Dimension);
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.GetFunction()), "makeProblem");
    EXPECT_EQ(e.GetDescription(), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProblemNameTest,
    ::testing::Values(
        TNameCase{"rastrigin", 4, ""}, TNameCase{"rastrigin", 1, ""},
        TNameCase{"rastrigin", 0, ""}, TNameCase{"grishagin:100", 2, ""},
        TNameCase{"Rastrigin", 4, "Problem is unknown"},
        TNameCase{"rastrigin:1", 4, "Problem is unknown"},
        TNameCase{"", 4, "Problem is unknown"},
        TNameCase{"gkls-6d-hard:1", 5, "Problem is unknown"},
        TNameCase{"gkls-1d-simple:1", 1, "Problem is unknown"},
        TNameCase{"gkls-2d-medium:1", 2, "Problem is unknown"},
        TNameCase{"gkls-2d-simplex:1", 2, "Problem is unknown"},
        TNameCase{"grishagin", 2, "Problem number is missing"},
        TNameCase{"grishagin:", 2, "Problem number is missing"},
        TNameCase{"grishagin:0", 2, "Problem number is out of range"},
        TNameCase{"grishagin:101", 2, "Problem number is out of range"},
        TNameCase{"grishagin:-1", 2, "Problem number is out of range"},
        TNameCase{"grishagin:1x", 2, "Problem number is out of range"},
        TNameCase{"grishagin:99999999999", 2, "Problem number is out of range"},
        TNameCase{"grishagin:1", 4, "Problem needs Dimension 2"},
        TNameCase{"gkls-3d-simple:1", 2, "Problem needs Dimension 3"},
        TNameCase{"rastrigin", 6, "Dimension is out of range\n"}),
    [](const ::testing::TestParamInfo<TNameCase>& Info) {
      return "Case" + std::to_string(Info.index);
    });

// "007" reads as 7: leading zeros are digits like any other, up to three.
TEST(ProblemNameTest, NumberWithLeadingZeros) {
  TProblemName Name;
  EXPECT_EQ(readProblemName("gkls-5d-hard:0007", &Name),
            "Problem number is out of range");
  EXPECT_EQ(readProblemName("gkls-5d-hard:007", &Name), "");
  EXPECT_EQ(Name.Kind, TProblemName::Gkls);
  EXPECT_EQ(Name.N, 5);
  EXPECT_TRUE(Name.Hard);
  EXPECT_EQ(Name.Number, 7);
}

}  // namespace
