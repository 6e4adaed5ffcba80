// Problem names, without MPI: what makeProblem reads or refuses in a name
// and a dimension, and the parts of a name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/catalogue.h"
#include "objectives/gkls_generator.h"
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
        TNameCase{"gkls-7d-hard:1", 5, "Problem is unknown"},
        TNameCase{"gkls-06d-hard:1", 5, "Problem is unknown"},
        TNameCase{"gkls-010d-simple:1", 5, "Problem is unknown"},
        TNameCase{"gkls-12d-simple:1", 5, "Problem is unknown"},
        TNameCase{"gkls-10d-medium:1", 5, "Problem is unknown"},
        TNameCase{"gkls-10dsimple:1", 5, "Problem is unknown"},
        TNameCase{"gkls-8d-hard", 2, "Problem number is missing"},
        TNameCase{"gkls-8d-hard:0", 2, "Problem number is out of range"},
        TNameCase{"gkls-10d-simple:101", 2, "Problem number is out of range"},
        TNameCase{"gkls-6d-hard:1", 5, "Problem needs Dimension 6"},
        TNameCase{"gkls-10d-simple:1", 2, "Problem needs Dimension 10"},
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
        TNameCase{"rastrigin", 21, "Dimension is out of range\n"}),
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
  EXPECT_EQ(readProblemName("gkls-10d-simple:0100", &Name),
            "Problem number is out of range");
  EXPECT_EQ(readProblemName("gkls-10d-simple:007", &Name), "");
  EXPECT_EQ(Name.Kind, TProblemName::Gkls);
  EXPECT_EQ(Name.N, 10);
  EXPECT_FALSE(Name.Hard);
  EXPECT_EQ(Name.Number, 7);
}

// The generated classes of 6, 8 and 10 coordinates by name: what the name
// says, and the problem makeProblem builds from it without a dimension (the
// class's own): its box, its global minimizer x* and the value -1 there,
// the same function as makeGklsClassProblem's.
struct TClassName {
  std::string Problem;
  int N;
  bool Hard;
  int Number;
};

void PrintTo(const TClassName& c, std::ostream* os) { *os << c.Problem; }

class ClassBeyondFiveTest : public ::testing::TestWithParam<TClassName> {};

TEST_P(ClassBeyondFiveTest, NameGivesTheGeneratedFunction) {
  const TClassName& c = GetParam();
  TProblemName Name;
  ASSERT_EQ(readProblemName(c.Problem, &Name), "");
  EXPECT_EQ(Name.Kind, TProblemName::Gkls);
  EXPECT_EQ(Name.N, c.N);
  EXPECT_EQ(Name.Hard, c.Hard);
  EXPECT_EQ(Name.Number, c.Number);
  EXPECT_EQ(checkProblemDimension(Name, c.N), "");
  EXPECT_EQ(checkProblemDimension(Name, 5),
            "Problem needs Dimension " + std::to_string(c.N));

  const std::unique_ptr<TProblem> P = MakeProblem(c.Problem, 0);
  EXPECT_EQ(P->GetName(), c.Problem);
  ASSERT_EQ(P->GetN(), c.N);
  std::vector<double> A(c.N), B(c.N), x(c.N);
  P->GetBounds(A.data(), B.data());
  EXPECT_EQ(A, std::vector<double>(c.N, -1.0));
  EXPECT_EQ(B, std::vector<double>(c.N, 1.0));
  ASSERT_TRUE(P->HasMinimizer());
  P->GetMinimizer(x.data());
  EXPECT_EQ(P->GetMinimum(), -1.0);
  EXPECT_EQ(P->Evaluate(x.data()), -1.0);
  EXPECT_TRUE(P->IsSolved(x.data()));

  const TGklsFunctionData Data =
      generateGklsFunction(gklsClassParameters(c.N, c.Hard), c.Number);
  EXPECT_EQ(x, std::vector<double>(Data.Point.begin() + c.N,
                                   Data.Point.begin() + 2 * c.N));
  const std::unique_ptr<TProblem> Same =
      makeGklsClassProblem(DATA_DIR, c.N, c.Hard, c.Number);
  // Away from x*: a point halfway to the paraboloid's vertex.
  for (int j = 0; j < c.N; j++) x[j] = (x[j] + Data.Point[j]) / 2;
  EXPECT_EQ(P->Evaluate(x.data()), Same->Evaluate(x.data()));
  EXPECT_EQ(P->Evaluate(x.data()), evaluateGkls(Data, TGklsKind::D, x.data()));
  EXPECT_GT(P->Evaluate(x.data()), -1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ClassBeyondFiveTest,
    ::testing::Values(TClassName{"gkls-6d-simple:1", 6, false, 1},
                      TClassName{"gkls-6d-hard:37", 6, true, 37},
                      TClassName{"gkls-8d-simple:100", 8, false, 100},
                      TClassName{"gkls-8d-hard:2", 8, true, 2},
                      TClassName{"gkls-10d-simple:55", 10, false, 55},
                      TClassName{"gkls-10d-hard:100", 10, true, 100}),
    [](const ::testing::TestParamInfo<TClassName>& Info) {
      std::string Name = Info.param.Problem;
      for (char& Letter : Name)
        if (Letter == '-' || Letter == ':') Letter = '_';
      return Name;
    });

}  // namespace
