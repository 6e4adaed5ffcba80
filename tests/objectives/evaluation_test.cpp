// The test classes and the sample problem, without MPI: the functions
// against their data and against an evaluation of their definitions written
// here independently, their boxes and their vicinity tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/catalogue.h"
#include "samples/problem.h"
#include "support/problem_by_name.h"
#include "support/test_support.h"

namespace {

using testsupport::MakeProblem;

// Two evaluations agree when they differ by at most 1e-12 relative to
// max(1, |f|): near a zero of f two correct codes may differ by a few ulps
// of the O(1) terms they subtract.
void ExpectClose(double Actual, double Expected, const std::string& Where) {
  EXPECT_LE(std::fabs(Actual - Expected),
            1e-12 * std::max(1.0, std::fabs(Expected)))
      << Where << ": " << Actual << " vs " << Expected;
}

// ------------------------------------------------ independent reference

// A CSV file as rows of column name -> text.
typedef std::map<std::string, std::string> TCsvRow;

std::vector<TCsvRow> ReadCsv(const std::string& Path) {
  std::ifstream In(Path);
  std::vector<TCsvRow> Rows;
  std::string Line;
  std::vector<std::string> Names;
  while (std::getline(In, Line)) {
    std::stringstream Fields(Line);
    std::vector<std::string> Items;
    for (std::string Item; std::getline(Fields, Item, ',');)
      Items.push_back(Item);
    if (Names.empty()) {
      Names = Items;
      continue;
    }
    TCsvRow Row;
    for (std::size_t i = 0; i < Names.size(); i++) Row[Names[i]] = Items.at(i);
    Rows.push_back(Row);
  }
  return Rows;
}

double Num(const TCsvRow& Row, const std::string& Name) {
  return std::stod(Row.at(Name));
}

// The ten rows of one GKLS function.
std::vector<TCsvRow> GklsRows(int N, bool Hard, int Number) {
  const std::string Path = std::string(DATA_DIR) + "/gkls/gkls-" +
                           std::to_string(N) + "d-" +
                           (Hard ? "hard" : "simple") + ".csv";
  std::vector<TCsvRow> Rows;
  for (const TCsvRow& Row : ReadCsv(Path))
    if (Num(Row, "function") == Number) Rows.push_back(Row);
  return Rows;
}

std::vector<double> Coordinates(const TCsvRow& Row, int N) {
  std::vector<double> x;
  for (int j = 1; j <= N; j++) x.push_back(Num(Row, "x" + std::to_string(j)));
  return x;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// The D-type GKLS function straight from its definition.
double GklsReference(const std::vector<TCsvRow>& Rows, int N,
                     const std::vector<double>& x) {
  const std::vector<double> T = Coordinates(Rows[0], N);
  const double t = Num(Rows[0], "value");
  for (std::size_t i = 1; i < Rows.size(); i++) {
    const std::vector<double> M = Coordinates(Rows[i], N);
    const double f = Num(Rows[i], "value");
    const double rho = Num(Rows[i], "radius");
    std::vector<double> d(N), e(N);
    for (int j = 0; j < N; j++) {
      d[j] = x[j] - M[j];
      e[j] = T[j] - M[j];
    }
    const double r = std::sqrt(Dot(d, d));
    if (r > rho) continue;
    if (r < 1e-10) return f;
    const double xi = Dot(d, e) / r;
    const double A = Dot(e, e) + t - f;
    return (2 * xi / std::pow(rho, 2) - 2 * A / std::pow(rho, 3)) *
               std::pow(r, 3) +
           (1 - 4 * xi / rho + 3 * A / std::pow(rho, 2)) * std::pow(r, 2) + f;
  }
  std::vector<double> g(N);
  for (int j = 0; j < N; j++) g[j] = x[j] - T[j];
  return Dot(g, g) + t;
}

TCsvRow GrishaginRow(int Number) {
  for (const TCsvRow& Row : ReadCsv(std::string(DATA_DIR) + "/grishagin.csv"))
    if (Num(Row, "function") == Number) return Row;
  return TCsvRow();
}

// Grishagin's function straight from its definition.
double GrishaginReference(const TCsvRow& Row, double y1, double y2) {
  const double Pi = std::acos(-1.0);
  double U = 0, V = 0;
  for (int i = 1; i <= 7; i++)
    for (int j = 1; j <= 7; j++) {
      const std::string ij = "_" + std::to_string(i) + "_" + std::to_string(j);
      const double a = std::sin(i * Pi * y1) * std::sin(j * Pi * y2);
      const double b = std::cos(i * Pi * y1) * std::cos(j * Pi * y2);
      U += Num(Row, "A" + ij) * a + Num(Row, "B" + ij) * b;
      V += Num(Row, "C" + ij) * a - Num(Row, "D" + ij) * b;
    }
  return -std::hypot(U, V);
}

// ------------------------------------------------------ class functions

struct TClassCase {
  std::string Name;  // the problem name
  int N;
  bool Hard;
  int Number;
  bool Gkls;
};

void PrintTo(const TClassCase& c, std::ostream* os) { *os << c.Name; }

std::vector<TClassCase> ClassCases() {
  std::vector<TClassCase> Cases;
  for (int N = 2; N <= 5; N++)
    for (bool Hard : {false, true})
      for (int Number : {1, 42, 100}) {
        const std::string Name = "gkls-" + std::to_string(N) + "d-" +
                                 (Hard ? "hard" : "simple") + ":" +
                                 std::to_string(Number);
        Cases.push_back({Name, N, Hard, Number, true});
      }
  // 3 has its minimizer in a corner, 96 the closest second minimum.
  for (int Number : {1, 3, 50, 96, 100})
    Cases.push_back(
        {"grishagin:" + std::to_string(Number), 2, false, Number, false});
  return Cases;
}

class ClassFunctionTest : public ::testing::TestWithParam<TClassCase> {};

TEST_P(ClassFunctionTest, KnownMinimizerGivesTheTabulatedValue) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = MakeProblem(c.Name, c.N);
  EXPECT_EQ(P->GetName(), c.Name);
  ASSERT_EQ(P->GetN(), c.N);
  ASSERT_TRUE(P->HasMinimizer());
  double x[5] = {0, 0, 0, 0, 0};
  P->GetMinimizer(x);
  if (c.Gkls) {
    const std::vector<TCsvRow> Rows = GklsRows(c.N, c.Hard, c.Number);
    ASSERT_EQ(Rows.size(), 10u);
    const std::vector<double> Star = Coordinates(Rows[1], c.N);
    for (int j = 0; j < c.N; j++) EXPECT_EQ(x[j], Star[j]);
    EXPECT_EQ(P->GetMinimum(), -1.0);
    ExpectClose(P->Evaluate(x), -1.0, "global minimizer");
    // Every local minimizer has its tabulated value.
    for (int i = 2; i < 10; i++) {
      const std::vector<double> M = Coordinates(Rows[i], c.N);
      ExpectClose(P->Evaluate(M.data()), Num(Rows[i], "value"),
                  "local minimizer " + std::to_string(i));
    }
  } else {
    const TCsvRow Row = GrishaginRow(c.Number);
    EXPECT_EQ(x[0], Num(Row, "x1_star"));
    EXPECT_EQ(x[1], Num(Row, "x2_star"));
    EXPECT_EQ(P->GetMinimum(), Num(Row, "f_star"));
    ExpectClose(P->Evaluate(x), Num(Row, "f_star"), "tabulated minimizer");
    const double Refined[2] = {Num(Row, "x1_refined"), Num(Row, "x2_refined")};
    ExpectClose(P->Evaluate(Refined), Num(Row, "f_refined"),
                "refined minimizer");
  }
}

// Points of a grid over the box, and points inside every ball at several
// fractions of its radius (where the cubic applies), against the reference.
TEST_P(ClassFunctionTest, FixedPointsEqualTheDefinition) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = MakeProblem(c.Name, c.N);
  double A[5], B[5];
  P->GetBounds(A, B);
  for (int j = 0; j < c.N; j++) {
    EXPECT_EQ(A[j], c.Gkls ? -1.0 : 0.0);
    EXPECT_EQ(B[j], 1.0);
  }
  std::vector<std::vector<double>> Points;
  const int Steps = c.N <= 3 ? 5 : 3;
  int Count = 1;
  for (int j = 0; j < c.N; j++) Count *= Steps;
  for (int k = 0; k < Count; k++) {
    std::vector<double> x(c.N);
    for (int j = 0, Code = k; j < c.N; j++, Code /= Steps)
      x[j] =
          std::min(B[j], A[j] + (B[j] - A[j]) * (Code % Steps) / (Steps - 1) +
                             0.0123 * j);
    Points.push_back(x);
  }
  if (c.Gkls) {
    const std::vector<TCsvRow> Rows = GklsRows(c.N, c.Hard, c.Number);
    for (std::size_t i = 1; i < Rows.size(); i++) {
      const std::vector<double> M = Coordinates(Rows[i], c.N);
      const double rho = Num(Rows[i], "radius");
      for (double Fraction : {0.1, 0.5, 0.9, 0.999}) {
        std::vector<double> x = M;
        // Along a fixed oblique direction, kept inside the box.
        for (int j = 0; j < c.N; j++) {
          const double Step =
              Fraction * rho / std::sqrt(c.N) * (j % 2 ? -1 : 1);
          x[j] = std::min(1.0, std::max(-1.0, M[j] + Step));
        }
        Points.push_back(x);
      }
    }
    for (const std::vector<double>& x : Points)
      ExpectClose(P->Evaluate(x.data()), GklsReference(Rows, c.N, x),
                  "at " + std::to_string(x[0]) + ", " + std::to_string(x[1]));
  } else {
    const TCsvRow Row = GrishaginRow(c.Number);
    Points.push_back({0.318309886, 0.707106781});
    Points.push_back({Num(Row, "x1_star") * 0.97, Num(Row, "x2_star") * 0.99});
    for (const std::vector<double>& x : Points)
      ExpectClose(P->Evaluate(x.data()), GrishaginReference(Row, x[0], x[1]),
                  "at " + std::to_string(x[0]) + ", " + std::to_string(x[1]));
  }
}

// The class's vicinity test, just inside and just outside its half-width.
TEST_P(ClassFunctionTest, SolvedWithinTheClassVicinity) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = MakeProblem(c.Name, c.N);
  const double Width = c.Gkls ? 0.02 : 0.01;
  EXPECT_EQ(P->GetSolvedHalfWidth(), Width);
  double Star[5] = {0, 0, 0, 0, 0};
  P->GetMinimizer(Star);
  EXPECT_TRUE(P->IsSolved(Star));
  for (int j = 0; j < c.N; j++)
    for (double Sign : {-1.0, 1.0}) {
      double y[5];
      std::copy(Star, Star + 5, y);
      y[j] = Star[j] + Sign * (Width - 1e-9);
      EXPECT_TRUE(P->IsSolved(y)) << j;
      y[j] = Star[j] + Sign * (Width + 1e-9);
      EXPECT_FALSE(P->IsSolved(y)) << j;
    }
  EXPECT_EQ(P->HasBoxCriterion(), c.Gkls);
  if (!c.Gkls) {
    EXPECT_THROW(P->IsSolvedInBox(Star), TException);
    return;
  }
  // Delta^(1/N) * 2: 0.02 for N = 2, 3; wider for N = 4, 5.
  const double Delta = c.N == 2 ? 1e-4 : c.N <= 4 ? 1e-6 : 1e-7;
  const double Box = std::pow(Delta, 1.0 / c.N) * 2;
  double y[5];
  std::copy(Star, Star + 5, y);
  y[c.N - 1] += Box * 0.999;
  EXPECT_TRUE(P->IsSolvedInBox(y));
  EXPECT_EQ(P->IsSolved(y), c.N <= 3);
  y[c.N - 1] = Star[c.N - 1] - Box * 1.001;
  EXPECT_FALSE(P->IsSolvedInBox(y));
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassFunctionTest,
                         ::testing::ValuesIn(ClassCases()),
                         [](const ::testing::TestParamInfo<TClassCase>& Info) {
                           std::string Name = Info.param.Name;
                           for (char& ch : Name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return Name;
                         });

// Outside the box the GKLS functions take the generator's 1e100.
TEST(GklsTest, OutsideTheBoxIsHuge) {
  const std::unique_ptr<TProblem> P = MakeProblem("gkls-2d-simple:5", 2);
  const double Inside[2] = {1 + 5e-11, -1 - 5e-11};
  const double Outside[2] = {0.5, -1 - 1e-9};
  EXPECT_LT(P->Evaluate(Inside), 1e10);
  EXPECT_EQ(P->Evaluate(Outside), 1e100);
}

TEST(SampleProblemTest, IsTheDriversObjectiveOnItsBox) {
  TObjectiveChoice Options;
  EXPECT_TRUE(Options.IsSample());
  const std::unique_ptr<TProblem> P = makeProblem(Options, 3);
  EXPECT_EQ(P->GetName(), "rastrigin");
  double A[5], B[5];
  P->GetBounds(A, B);
  EXPECT_EQ(A[2], -2.2);
  EXPECT_EQ(B[2], 1.8);
  const double y[5] = {0.5, 0.5, 0.5, 0, 0};
  EXPECT_EQ(P->Evaluate(y), rastrigin(y));
  EXPECT_EQ(P->GetMinimum(), 0.0);
  EXPECT_TRUE(P->IsSolved(y) == false);
  const double Near[5] = {0.04, -0.04, 0, 0, 0};
  EXPECT_TRUE(P->IsSolved(Near));
}

TEST(SampleProblemTest, RastriginValuesAndBox) {
  const double Origin[5] = {0, 0, 0, 0, 7};
  const double Ones[4] = {1, 1, 1, 1};
  const double Halves[4] = {0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(rastrigin(Origin), 0.0);
  EXPECT_EQ(rastrigin(Ones), 4.0);
  EXPECT_EQ(rastrigin(Halves), 81.0);
  double A[5], B[5];
  initBounds(A, B);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(A[i], -2.2);
    EXPECT_EQ(B[i], 1.8);
  }
}

}  // namespace
