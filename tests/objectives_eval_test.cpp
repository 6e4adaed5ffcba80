// The objectives chosen at run time, without MPI: the test classes against
// the data and against an evaluation of their definitions written here
// independently, the refusal of malformed data, problem names, the data
// directory, plug-in loading and the process-wide selection.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/plugin_loader.h"
#include "samples/problem.h"
#include "objectives/catalogue.h"
#include "support/test_support.h"
#include "objectives/testclasses.h"

namespace {

using testsupport::ReadFile;

// Two evaluations agree when they differ by at most 1e-12 relative to
// max(1, |f|): near a zero of f two correct codes may differ by a few ulps
// of the O(1) terms they subtract.
void ExpectClose(double Actual, double Expected, const std::string& Where) {
  // For an expected -1 the allowance is 1e-12 absolute, for an expected 250 it is 2.5e-10. A NaN
  // in Actual fails as well, because its comparison is false.
  EXPECT_LE(std::fabs(Actual - Expected),
            1e-12 * std::max(1.0, std::fabs(Expected)))
      << Where << ": " << Actual << " vs " << Expected;
}

// ------------------------------------------------ independent reference

// A CSV file as rows of column name -> text.
typedef std::map<std::string, std::string> TCsvRow;

// Splits on bare commas, with no support for quoting. The first line that yields fields becomes
// the header and supplies the keys of the later rows. A file that cannot be opened gives no rows
// rather than an error, so callers notice it by the row count or by a missing column.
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
    // A row shorter than the header throws std::out_of_range here instead of leaving columns
    // unset; fields beyond the header are ignored.
    for (std::size_t i = 0; i < Names.size(); i++) Row[Names[i]] = Items.at(i);
    Rows.push_back(Row);
  }
  return Rows;
}

// Throws std::out_of_range for an unknown column and std::invalid_argument for text that does not
// start with a number, so a wrong column name ends the test instead of reading as 0.
double Num(const TCsvRow& Row, const std::string& Name) {
  return std::stod(Row.at(Name));
}

// The ten rows of one GKLS function.
std::vector<TCsvRow> GklsRows(int N, bool Hard, int Number) {
  // N = 3 with Hard set gives DATA_DIR/gkls/gkls-3d-hard.csv, the same stem as the problem name
  // gkls-3d-hard.
  const std::string Path = std::string(DATA_DIR) + "/gkls/gkls-" +
                           std::to_string(N) + "d-" +
                           (Hard ? "hard" : "simple") + ".csv";
  // File order is kept, and the callers depend on it: row 0 is the vertex of the paraboloid, row 1
  // the global minimizer, rows 2 to 9 the other local minimizers.
  std::vector<TCsvRow> Rows;
  for (const TCsvRow& Row : ReadCsv(Path))
    if (Num(Row, "function") == Number) Rows.push_back(Row);
  return Rows;
}

// The columns are numbered from 1 and the vector from 0, so x1 lands in element 0.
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
  // T and t are the vertex of the paraboloid and its value there. The remaining rows each describe
  // a ball with centre M, value f at the centre and radius rho.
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
    // Distance of x from the centre of this ball. Beyond rho the ball has no say and the next one
    // is tried; the first ball that contains x decides the value.
    const double r = std::sqrt(Dot(d, d));
    if (r > rho) continue;
    // The projection below divides by r, which is 0 at the centre itself. The cubic tends to f
    // there, so f is returned directly.
    if (r < 1e-10) return f;
    // The component of T - M along the direction from M to x. It makes the cubic depend on the
    // direction in which x lies, not just on its distance.
    const double xi = Dot(d, e) / r;
    // How far the paraboloid at M lies above the value f that the ball puts there.
    const double A = Dot(e, e) + t - f;
    // At r = rho this reduces to rho^2 - 2 * xi * rho + A + f, which is |x - T|^2 + t. The cubic
    // thus meets the paraboloid at the ball's surface, and it does not matter that a point exactly
    // on the surface is counted as inside.
    return (2 * xi / std::pow(rho, 2) - 2 * A / std::pow(rho, 3)) *
               std::pow(r, 3) +
           (1 - 4 * xi / rho + 3 * A / std::pow(rho, 2)) * std::pow(r, 2) + f;
  }
  // Outside the balls the function is the plain paraboloid |x - T|^2 + t.
  std::vector<double> g(N);
  for (int j = 0; j < N; j++) g[j] = x[j] - T[j];
  return Dot(g, g) + t;
}

// An absent number gives an empty row, on which the next Num() throws instead of computing with
// zeros.
TCsvRow GrishaginRow(int Number) {
  for (const TCsvRow& Row : ReadCsv(std::string(DATA_DIR) + "/grishagin.csv"))
    if (Num(Row, "function") == Number) return Row;
  return TCsvRow();
}

// Grishagin's function straight from its definition.
double GrishaginReference(const TCsvRow& Row, double y1, double y2) {
  // Pi is computed here rather than shared with the code under test, in keeping with an
  // independent reference.
  const double Pi = std::acos(-1.0);
  double U = 0, V = 0;
  for (int i = 1; i <= 7; i++)
    for (int j = 1; j <= 7; j++) {
      const std::string ij = "_" + std::to_string(i) + "_" + std::to_string(j);
      const double a = std::sin(i * Pi * y1) * std::sin(j * Pi * y2);
      const double b = std::cos(i * Pi * y1) * std::cos(j * Pi * y2);
      // The signs differ on purpose: the cosine term is added in U but subtracted in V. Swapping
      // them gives another function.
      U += Num(Row, "A" + ij) * a + Num(Row, "B" + ij) * b;
      V += Num(Row, "C" + ij) * a - Num(Row, "D" + ij) * b;
    }
  // The negated root of U^2 + V^2, so no value lies above 0.
  return -std::hypot(U, V);
}

// ------------------------------------------------------ class functions

struct TClassCase {
  std::string Name;  // the problem name
  int N;
  // Read for GKLS cases alone; the Grishagin cases set it to false.
  bool Hard;
  int Number;
  // Selects the data file, the reference formula, the box and the vicinity that the tests expect.
  bool Gkls;
};

// GoogleTest finds this by argument-dependent lookup and prints the problem name in its messages
// instead of the bytes of the struct.
void PrintTo(const TClassCase& c, std::ostream* os) { *os << c.Name; }

// Four dimensions, two difficulties and three numbers make 24 GKLS cases; the five Grishagin cases
// bring the total to 29.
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

// Goes through makeProblem() as a caller of the library would, with Plugin left at its default.
// The caller owns the result, and a refusal arrives as a TException.
std::unique_ptr<TProblem> Make(const std::string& Name, int Dimension,
                               const std::string& DataDir = DATA_DIR) {
  TObjectiveChoice Options;
  Options.Problem = Name;
  Options.DataDir = DataDir;
  return makeProblem(Options, Dimension);
}

class ClassFunctionTest : public ::testing::TestWithParam<TClassCase> {};

// Checks the loader and the formula together: the minimizer must be the one in the file, and
// evaluating there must reproduce the tabulated value.
TEST_P(ClassFunctionTest, KnownMinimizerGivesTheTabulatedValue) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = Make(c.Name, c.N);
  EXPECT_EQ(P->GetName(), c.Name);
  ASSERT_EQ(P->GetN(), c.N);
  ASSERT_TRUE(P->HasMinimizer());
  // Five entries cover the largest class dimension, N = 5.
  double x[5] = {0, 0, 0, 0, 0};
  P->GetMinimizer(x);
  if (c.Gkls) {
    const std::vector<TCsvRow> Rows = GklsRows(c.N, c.Hard, c.Number);
    ASSERT_EQ(Rows.size(), 10u);
    const std::vector<double> Star = Coordinates(Rows[1], c.N);
    // Exact equality is intended: the coordinates are read from the table, not computed.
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
    // The table holds two points per function, each with its own value: the starred one that the
    // problem reports as its minimizer, and a refined one. Each has to be compared with its own
    // column.
    const double Refined[2] = {Num(Row, "x1_refined"), Num(Row, "x2_refined")};
    ExpectClose(P->Evaluate(Refined), Num(Row, "f_refined"),
                "refined minimizer");
  }
}

// Points of a grid over the box, and points inside every ball at several
// fractions of its radius (where the cubic applies), against the reference.
TEST_P(ClassFunctionTest, FixedPointsEqualTheDefinition) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = Make(c.Name, c.N);
  double A[5], B[5];
  P->GetBounds(A, B);
  for (int j = 0; j < c.N; j++) {
    EXPECT_EQ(A[j], c.Gkls ? -1.0 : 0.0);
    EXPECT_EQ(B[j], 1.0);
  }
  std::vector<std::vector<double>> Points;
  // The grid has Steps^N points: 25 and 125 for N = 2 and 3, then 81 and 243 for N = 4 and 5,
  // where five steps would already mean 625 and 3125.
  const int Steps = c.N <= 3 ? 5 : 3;
  int Count = 1;
  for (int j = 0; j < c.N; j++) Count *= Steps;
  for (int k = 0; k < Count; k++) {
    std::vector<double> x(c.N);
    // The digits of k in base Steps pick the grid position of each coordinate. With N = 2 on [-1,
    // 1], k = 7 has the digits 2 and 1, giving x[0] = -1 + 2 * 2 / 4 = 0 and x[1] = -1 + 2 * 1 / 4
    // + 0.0123 = -0.4877. The small shift grows with j and breaks the symmetry of the grid;
    // std::min keeps the shifted upper edge inside the box.
    for (int j = 0, Code = k; j < c.N; j++, Code /= Steps)
      x[j] =
          std::min(B[j], A[j] + (B[j] - A[j]) * (Code % Steps) / (Steps - 1) +
                             0.0123 * j);
    Points.push_back(x);
  }
  if (c.Gkls) {
    const std::vector<TCsvRow> Rows = GklsRows(c.N, c.Hard, c.Number);
    // Starts at 1 because row 0 is the vertex, whose row describes no ball.
    for (std::size_t i = 1; i < Rows.size(); i++) {
      const std::vector<double> M = Coordinates(Rows[i], c.N);
      const double rho = Num(Rows[i], "radius");
      for (double Fraction : {0.1, 0.5, 0.9, 0.999}) {
        std::vector<double> x = M;
        // Along a fixed oblique direction, kept inside the box.
        for (int j = 0; j < c.N; j++) {
          // N components of this size make a step of length Fraction * rho. Their alternating
          // signs keep the direction off the axes.
          const double Step =
              Fraction * rho / std::sqrt(c.N) * (j % 2 ? -1 : 1);
          // The centre lies in the box, so clamping can only shorten the step. The point stays
          // inside the ball.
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
    // A point near the tabulated minimizer but not on it, so that the surroundings of the minimum
    // are compared too.
    Points.push_back({Num(Row, "x1_star") * 0.97, Num(Row, "x2_star") * 0.99});
    for (const std::vector<double>& x : Points)
      ExpectClose(P->Evaluate(x.data()), GrishaginReference(Row, x[0], x[1]),
                  "at " + std::to_string(x[0]) + ", " + std::to_string(x[1]));
  }
}

// The class's vicinity test, just inside and just outside its half-width.
TEST_P(ClassFunctionTest, SolvedWithinTheClassVicinity) {
  const TClassCase& c = GetParam();
  const std::unique_ptr<TProblem> P = Make(c.Name, c.N);
  // GKLS classes use a half-width of 0.02 per coordinate, Grishagin's 0.01.
  const double Width = c.Gkls ? 0.02 : 0.01;
  EXPECT_EQ(P->GetSolvedHalfWidth(), Width);
  // Zeroed because the copies below take five entries, whatever N is.
  double Star[5] = {0, 0, 0, 0, 0};
  P->GetMinimizer(Star);
  EXPECT_TRUE(P->IsSolved(Star));
  for (int j = 0; j < c.N; j++)
    for (double Sign : {-1.0, 1.0}) {
      double y[5];
      std::copy(Star, Star + 5, y);
      // One coordinate moves at a time, so each must be tested by itself for the outer point to be
      // refused. The margin of 1e-9 is far above rounding error and far below the width.
      y[j] = Star[j] + Sign * (Width - 1e-9);
      EXPECT_TRUE(P->IsSolved(y)) << j;
      y[j] = Star[j] + Sign * (Width + 1e-9);
      EXPECT_FALSE(P->IsSolved(y)) << j;
    }
  EXPECT_EQ(P->HasBoxCriterion(), c.Gkls);
  if (!c.Gkls) {
    // A class without the box criterion has to throw; an answer of false could be mistaken for a
    // point that is not solved.
    EXPECT_THROW(P->IsSolvedInBox(Star), TException);
    return;
  }
  // Delta^(1/N) * 2: 0.02 for N = 2, 3; wider for N = 4, 5.
  const double Delta = c.N == 2 ? 1e-4 : c.N <= 4 ? 1e-6 : 1e-7;
  // For N = 2 this is sqrt(1e-4) * 2 = 0.02. For N = 4 it is about 0.0632 and for N = 5 about
  // 0.0796.
  const double Box = std::pow(Delta, 1.0 / c.N) * 2;
  double y[5];
  std::copy(Star, Star + 5, y);
  y[c.N - 1] += Box * 0.999;
  EXPECT_TRUE(P->IsSolvedInBox(y));
  // The two criteria part here. For N = 3 the offset is 0.01998, inside the 0.02 of IsSolved();
  // for N = 4 it is about 0.063, which the box criterion accepts and IsSolved() refuses.
  EXPECT_EQ(P->IsSolved(y), c.N <= 3);
  // Set from Star again rather than from y, which still carries the previous offset.
  y[c.N - 1] = Star[c.N - 1] - Box * 1.001;
  EXPECT_FALSE(P->IsSolvedInBox(y));
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassFunctionTest,
                         ::testing::ValuesIn(ClassCases()),
                         [](const ::testing::TestParamInfo<TClassCase>& Info) {
                           // GoogleTest allows letters, digits and underscores in parameter names,
                           // so gkls-2d-simple:1 becomes gkls_2d_simple_1. The names must stay
                           // distinct after the replacement.
                           std::string Name = Info.param.Name;
                           for (char& ch : Name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return Name;
                         });

// Outside the box the GKLS functions take the generator's 1e100.
TEST(GklsTest, OutsideTheBoxIsHuge) {
  const std::unique_ptr<TProblem> P = Make("gkls-2d-simple:5", 2);
  // A point 5e-11 beyond the edge still counts as inside and one 1e-9 beyond does not, so the
  // tolerance of the box test must lie between the two.
  const double Inside[2] = {1 + 5e-11, -1 - 5e-11};
  const double Outside[2] = {0.5, -1 - 1e-9};
  EXPECT_LT(P->Evaluate(Inside), 1e10);
  EXPECT_EQ(P->Evaluate(Outside), 1e100);
}

// ------------------------------------------------------ malformed data

// A scratch copy of the data directory, removed at the end of the test.
class TScratchData {
 public:
  // Copies just the files that the cases need. A case for another class has to add its file both
  // here and in the destructor's list.
  TScratchData() {
    // mkdtemp() writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char Template[] = "/tmp/pelvaro-data-XXXXXX";
    Dir = mkdtemp(Template);
    mkdir((Dir + "/gkls").c_str(), 0755);
    for (const char* Name :
         {"grishagin.csv", "gkls/classes.csv", "gkls/gkls-3d-hard.csv"})
      Write(Name, ReadFile(std::string(DATA_DIR) + "/" + Name));
  }
  // rmdir() removes empty directories only, hence files first, then gkls, then Dir. A file that
  // the test has already removed makes std::remove fail, which is ignored.
  ~TScratchData() {
    for (const char* Name :
         {"grishagin.csv", "gkls/classes.csv", "gkls/gkls-3d-hard.csv"})
      std::remove((Dir + "/" + Name).c_str());
    rmdir((Dir + "/gkls").c_str());
    rmdir(Dir.c_str());
  }
  // Replaces the whole file. Binary mode keeps CR-LF line ends as given.
  void Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(Dir + "/" + Name, std::ios::binary) << Text;
  }
  // Has no trailing slash; the expected messages are built as Dir + "/" + the rest.
  std::string Dir;
};

// Lines of a text and back.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::stringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// Ends each line with a line break, the last included. An empty list gives an empty text, which is
// how the case of an empty file is made.
std::string Join(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\n";
  return Text;
}

// Replaces field Column (from 0) of line Line (from 1).
std::function<void(std::vector<std::string>&)> SetField(int Line, int Column,
                                                        std::string Value) {
  // Captures by value because the edit runs long after SetField() has returned, when the
  // parameters are gone. SetField(5, 2, "abc") replaces the third field of the fifth line, which
  // is the fourth data row.
  return [=](std::vector<std::string>& L) {
    std::vector<std::string> Fields;
    std::stringstream In(L[Line - 1]);
    for (std::string Item; std::getline(In, Item, ',');) Fields.push_back(Item);
    Fields[Column] = Value;
    std::string Row;
    for (std::size_t i = 0; i < Fields.size(); i++)
      Row += (i ? "," : "") + Fields[i];
    L[Line - 1] = Row;
  };
}

struct TDataCase {
  const char* Name;
  const char* File;  // relative to the data directory; "" for none
  // Changes the lines in place and is not called when Remove is set.
  std::function<void(std::vector<std::string>&)> Edit;
  bool Remove;           // remove the file instead of editing it
  const char* Problem;   // what to load
  const char* Expected;  // the message after "<dir>/"
};

void PrintTo(const TDataCase& c, std::ostream* os) { *os << c.Name; }

class DataErrorTest : public ::testing::TestWithParam<TDataCase> {};

// Damages one file of a fresh scratch copy, then loads a problem from that copy. The whole message
// is compared, so the file, the line and the column named in it are all checked.
TEST_P(DataErrorTest, RefusedWithFileAndLine) {
  const TDataCase& c = GetParam();
  TScratchData Data;
  const std::string Path = Data.Dir + "/" + c.File;
  if (c.Remove) {
    std::remove(Path.c_str());
  } else {
    std::vector<std::string> L = Lines(ReadFile(Path));
    c.Edit(L);
    Data.Write(c.File, Join(L));
  }
  // The dimension must suit the problem, or the load would fail on Dimension before it reached the
  // data. The GKLS cases here use the 3d class, Grishagin has two variables.
  const int N = std::string(c.Problem).rfind("gkls", 0) == 0 ? 3 : 2;
  try {
    Make(c.Problem, N, Data.Dir);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_EQ(e.GetDescription(), Data.Dir + "/" + c.Expected);
    // The error must come from the constructor that reads the data, not from makeProblem(), which
    // reports bad names.
    const std::string Function = e.GetFunction();
    EXPECT_TRUE(Function == "TGklsProblem::TGklsProblem" ||
                Function == "TGrishaginProblem::TGrishaginProblem")
        << Function;
  }
}

// Fills the Edit member in the cases that remove the file.
const auto Keep = [](std::vector<std::string>&) {};

INSTANTIATE_TEST_SUITE_P(
    Files, DataErrorTest,
    ::testing::Values(
        TDataCase{"GrishaginMissing", "grishagin.csv", Keep, true,
                  "grishagin:1",
                  "grishagin.csv: cannot be opened (No such file or "
                  "directory)"},
        TDataCase{"GrishaginEmpty", "grishagin.csv",
                  [](std::vector<std::string>& L) { L.clear(); }, false,
                  "grishagin:1", "grishagin.csv: the file is empty"},
        // Another function's row than the one asked for: every row counts.
        TDataCase{"GrishaginNotANumber", "grishagin.csv", SetField(5, 2, "abc"),
                  false, "grishagin:1",
                  "grishagin.csv, line 5: x2_star is not a finite number "
                  "('abc')"},
        TDataCase{"GrishaginEmptyField", "grishagin.csv", SetField(7, 40, ""),
                  false, "grishagin:1",
                  "grishagin.csv, line 7: A_5_5 is not a finite number ('')"},
        TDataCase{"GrishaginOverflow", "grishagin.csv", SetField(2, 3, "1e400"),
                  false, "grishagin:2",
                  "grishagin.csv, line 2: f_star is not a finite number "
                  "('1e400')"},
        TDataCase{"GrishaginTrailingText", "grishagin.csv",
                  SetField(3, 9, "0.5x"), false, "grishagin:2",
                  "grishagin.csv, line 3: A_1_2 is not a finite number "
                  "('0.5x')"},
        TDataCase{
            "GrishaginShortRow", "grishagin.csv",
            [](std::vector<std::string>& L) { L[4].erase(L[4].rfind(',')); },
            false, "grishagin:1",
            "grishagin.csv, line 5: 203 fields, expected 204"},
        TDataCase{"GrishaginHeader", "grishagin.csv", SetField(1, 3, "fstar"),
                  false, "grishagin:1",
                  "grishagin.csv, line 1: column 4 of the header is 'fstar', "
                  "expected 'f_star'"},
        TDataCase{"GrishaginRowMissing", "grishagin.csv",
                  [](std::vector<std::string>& L) { L.pop_back(); }, false,
                  "grishagin:1", "grishagin.csv: 99 functions, expected 100"},
        TDataCase{"GrishaginRowsSwapped", "grishagin.csv",
                  [](std::vector<std::string>& L) { std::swap(L[2], L[3]); },
                  false, "grishagin:1",
                  "grishagin.csv, line 3: function is 3, expected 2"},
        TDataCase{"GrishaginMinimizerOutside", "grishagin.csv",
                  SetField(10, 1, "1.5"), false, "grishagin:1",
                  "grishagin.csv, line 10: x1_star is outside [0, 1]"},
        TDataCase{"ClassesMissing", "gkls/classes.csv", Keep, true,
                  "gkls-3d-hard:4",
                  "gkls/classes.csv: cannot be opened (No such file or "
                  "directory)"},
        TDataCase{"ClassRowMissing", "gkls/classes.csv",
                  [](std::vector<std::string>& L) { L.erase(L.begin() + 4); },
                  false, "gkls-3d-hard:4",
                  "gkls/classes.csv: no row for class gkls-3d-hard.csv"},
        TDataCase{"ClassNotANumber", "gkls/classes.csv", SetField(2, 13, "-"),
                  false, "gkls-3d-hard:4",
                  "gkls/classes.csv, line 2: inf_halfwidth is not a finite "
                  "number ('-')"},
        TDataCase{"ClassDimension", "gkls/classes.csv", SetField(5, 2, "4"),
                  false, "gkls-3d-hard:4",
                  "gkls/classes.csv, line 5: N is 4, expected 3"},
        TDataCase{"GklsMissing", "gkls/gkls-3d-hard.csv", Keep, true,
                  "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv: cannot be opened (No such file or "
                  "directory)"},
        TDataCase{"GklsNan", "gkls/gkls-3d-hard.csv", SetField(900, 3, "nan"),
                  false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 900: value is not a finite "
                  "number ('nan')"},
        TDataCase{"GklsRole", "gkls/gkls-3d-hard.csv",
                  SetField(32, 2, "global"), false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 32: role is 'global', expected "
                  "'vertex'"},
        TDataCase{"GklsRadius", "gkls/gkls-3d-hard.csv", SetField(35, 4, "0"),
                  false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 35: radius is not above 0"},
        TDataCase{"GklsOutsideTheBox", "gkls/gkls-3d-hard.csv",
                  SetField(36, 7, "1.25"), false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 36: x3 is outside the box"},
        TDataCase{"GklsRowMissing", "gkls/gkls-3d-hard.csv",
                  [](std::vector<std::string>& L) { L.erase(L.begin() + 40); },
                  false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv: 999 rows, expected 1000"},
        TDataCase{"GklsMinimumOrder", "gkls/gkls-3d-hard.csv",
                  SetField(44, 1, "7"), false, "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 44: minimum is 7, expected 2"},
        TDataCase{"GklsHeader", "gkls/gkls-3d-hard.csv",
                  [](std::vector<std::string>& L) { L[0] += ",x4"; }, false,
                  "gkls-3d-hard:4",
                  "gkls/gkls-3d-hard.csv, line 1: the header has 10 columns, "
                  "expected 9"}),
    [](const ::testing::TestParamInfo<TDataCase>& Info) {
      // The names in the table are already valid test names and must stay unique.
      return std::string(Info.param.Name);
    });

// The scratch copy itself loads: the refusals above come from the edits.
TEST(DataTest, UneditedCopyLoads) {
  TScratchData Data;
  EXPECT_NO_THROW(Make("grishagin:1", 2, Data.Dir));
  EXPECT_NO_THROW(Make("gkls-3d-hard:4", 3, Data.Dir));
  // CR-LF line ends and a missing final line break are accepted.
  std::string Text = ReadFile(Data.Dir + "/grishagin.csv");
  std::string Crlf;
  for (char ch : Text)
    Crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Drops the final CR-LF pair. This relies on the data file ending with a line break.
  Crlf.erase(Crlf.size() - 2);
  Data.Write("grishagin.csv", Crlf);
  // Function 100 is in the last row, the one that has lost its line break.
  const std::unique_ptr<TProblem> P = Make("grishagin:100", 2, Data.Dir);
  const std::unique_ptr<TProblem> Q = Make("grishagin:100", 2);
  double x[2];
  Q->GetMinimizer(x);
  // Exact, since both problems run the same code on the same numbers.
  EXPECT_EQ(P->Evaluate(x), Q->Evaluate(x));
}

TEST(DataTest, DataDirectoryCandidates) {
  // The list is in order of preference: the directory relative to the executable comes before the
  // one built in. The path is joined as text, so the ".." stays in it.
  const std::vector<std::string> Candidates =
      dataDirCandidates("/opt/pelvaro/bin/pelvaro");
  ASSERT_GE(Candidates.size(), 2u);
  EXPECT_EQ(Candidates[0], "/opt/pelvaro/bin/../share/pelvaro");
  EXPECT_EQ(Candidates[1], DATA_DIR);
  // Without an executable path there is nothing to be relative to, and the built-in directory
  // moves to the front.
  EXPECT_EQ(dataDirCandidates("").at(0), DATA_DIR);
  // A directory given explicitly is returned as it stands, with no fallback to the candidates.
  EXPECT_EQ(findDataDir("/some/where"), "/some/where");
  // A test binary sits in no install tree: the source tree's data is found.
  EXPECT_EQ(findDataDir(""), DATA_DIR);
}

// ------------------------------------------------------------ names

struct TNameCase {
  std::string Problem;
  // 0 leaves the dimension to the problem.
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
    const std::unique_ptr<TProblem> P = Make(c.Problem, c.Dimension);
    // Reached when the name was accepted, so a case that expects a message fails here. In the
    // other direction, an unexpected exception fails below against the empty string.
    EXPECT_EQ(c.Expected, "");
    EXPECT_EQ(P->GetName(), c.Problem);
    // The one case with dimension 0 is rastrigin, which then takes 4.
    EXPECT_EQ(P->GetN(), c.Dimension == 0 ? 4 : c.Dimension);
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.GetFunction()), "makeProblem");
    EXPECT_EQ(e.GetDescription(), c.Expected);
  }
}

// The names are case-sensitive and must match as a whole: simplex is not simple, and rastrigin
// takes no number. The class and number are judged before the dimension, so gkls-6d-hard:1 is
// unknown rather than in need of another Dimension. 99999999999 does not fit a 32-bit int and must
// be refused, not wrapped into range. The message for rastrigin with 6 ends in a line break, which
// is part of the comparison.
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
      // Numbered by position because the problem names repeat, contain punctuation or are empty.
      return "Case" + std::to_string(Info.index);
    });

// "007" reads as 7: leading zeros are digits like any other, up to three.
TEST(ProblemNameTest, NumberWithLeadingZeros) {
  TProblemName Name;
  // readProblemName() reports by its return value, "" for success, and does not throw for a bad
  // name. Four digits are refused even though their value would be 7.
  EXPECT_EQ(readProblemName("gkls-5d-hard:0007", &Name),
            "Problem number is out of range");
  EXPECT_EQ(readProblemName("gkls-5d-hard:007", &Name), "");
  EXPECT_EQ(Name.Kind, TProblemName::Gkls);
  EXPECT_EQ(Name.N, 5);
  EXPECT_TRUE(Name.Hard);
  EXPECT_EQ(Name.Number, 7);
}

TEST(SampleProblemTest, IsTheDriversObjectiveOnItsBox) {
  // Default options mean the sample problem: neither a problem name nor a plug-in has to be set.
  TObjectiveChoice Options;
  EXPECT_TRUE(Options.IsSample());
  const std::unique_ptr<TProblem> P = makeProblem(Options, 3);
  EXPECT_EQ(P->GetName(), "rastrigin");
  double A[5], B[5];
  P->GetBounds(A, B);
  EXPECT_EQ(A[2], -2.2);
  EXPECT_EQ(B[2], 1.8);
  const double y[5] = {0.5, 0.5, 0.5, 0, 0};
  // Exact equality, because the problem should hand the point to rastrigin() itself.
  EXPECT_EQ(P->Evaluate(y), rastrigin(y));
  EXPECT_EQ(P->GetMinimum(), 0.0);
  EXPECT_TRUE(P->IsSolved(y) == false);
  // Offsets of 0.04 count as solved and 0.5 above does not, so the half-width lies between them.
  const double Near[5] = {0.04, -0.04, 0, 0, 0};
  EXPECT_TRUE(P->IsSolved(Near));
}

// --------------------------------------------------------------- plug-ins

std::string PluginMessage(const std::string& Path, int N) {
  // Returns the message of a refused load, or "" when the plug-in loads. The object lives just for
  // this block, so nothing stays open for the caller to release.
  try {
    TPluginProblem P(Path, N);
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.GetFunction()), "TPluginProblem::TPluginProblem");
    return e.GetDescription();
  }
  return "";
}

TEST(PluginTest, ExampleExportsItsDimensionAndBox) {
  // Dimension 0 accepts whatever the plug-in exports, here 3.
  TPluginProblem P(EXAMPLE_PLUGIN, 0);
  EXPECT_EQ(P.GetN(), 3);
  EXPECT_EQ(P.GetName(), std::string("plugin ") + EXAMPLE_PLUGIN);
  // The 9s are markers: A[3] still being 9 afterwards shows that GetBounds() writes no more than N
  // entries.
  double A[5] = {9, 9, 9, 9, 9}, B[5] = {9, 9, 9, 9, 9};
  P.GetBounds(A, B);
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(A[j], 0.0);
    EXPECT_EQ(B[j], 1.0);
  }
  EXPECT_EQ(A[3], 9.0);
  const double Star[3] = {0.114614, 0.555649, 0.852547};
  // The point and the value are rounded decimals, hence the wide tolerance. The next check is
  // exact, since Evaluate() and the function from GetObjective() must agree bit for bit.
  EXPECT_NEAR(P.Evaluate(Star), -3.86278, 1e-5);
  EXPECT_EQ(P.Evaluate(Star), P.GetObjective()(Star));
  EXPECT_FALSE(P.HasMinimizer());
  // With no known minimizer there is nothing to compare with, so the question itself is an error.
  EXPECT_THROW(P.IsSolved(Star), TException);
  EXPECT_EQ(TPluginProblem(EXAMPLE_PLUGIN, 3).GetN(), 3);
}

TEST(PluginTest, WithoutDimensionAndBoxTheSampleBoxServes) {
  // This plug-in leaves the dimension open, so the requested 2 is taken; with 0 it falls back to
  // 4, as rastrigin does by name.
  TPluginProblem P(SAMPLE_PLUGIN, 2);
  EXPECT_EQ(P.GetN(), 2);
  double A[5], B[5];
  P.GetBounds(A, B);
  EXPECT_EQ(A[1], -2.2);
  EXPECT_EQ(B[1], 1.8);
  const double y[5] = {0.3, -0.7, 0, 0, 0};
  EXPECT_EQ(P.Evaluate(y), rastrigin(y));
  EXPECT_EQ(TPluginProblem(SAMPLE_PLUGIN, 0).GetN(), 4);
}

TEST(PluginTest, FailureModes) {
  // The part after the path is the dynamic loader's own wording, so this expectation is tied to
  // the platform's C library.
  EXPECT_EQ(PluginMessage("/nonexistent/libnothing.so", 2),
            "Plugin cannot be loaded: /nonexistent/libnothing.so: cannot "
            "open shared object file: No such file or directory");
  // Compares just the beginning: the loader's reason for refusing a file that is no shared object
  // is left open.
  EXPECT_EQ(
      PluginMessage(DATA_DIR "/grishagin.csv", 2)
          .rfind("Plugin cannot be loaded: " DATA_DIR "/grishagin.csv: ", 0),
      0u);
  EXPECT_EQ(PluginMessage(NO_OBJECTIVE_PLUGIN, 2),
            std::string("Plugin ") + NO_OBJECTIVE_PLUGIN +
                " has no function objective");
  EXPECT_EQ(PluginMessage(EXAMPLE_PLUGIN, 2), "Plugin needs Dimension 3");
  EXPECT_EQ(PluginMessage(BAD_DIMENSION_PLUGIN, 2),
            "Plugin dimension 9 is out of range");
  // Coordinates are numbered from 0 here, so coordinate 1 is the second one. With N = 1 the same
  // plug-in loads, because its bad interval is then not part of the box.
  EXPECT_EQ(PluginMessage(BAD_BOX_PLUGIN, 2),
            "Plugin box is not finite with A < B in coordinate 1: [1, 0.5]");
  EXPECT_EQ(PluginMessage(BAD_BOX_PLUGIN, 1), "");
  // NaN bounds fail A < B, since comparisons with NaN are false.
  EXPECT_EQ(PluginMessage(SHORT_BOX_PLUGIN, 2),
            "Plugin box is not finite with A < B in coordinate 1: [nan, nan]");
}

// A name without a slash is a file of the working directory, never one of
// the system's library path.
TEST(PluginTest, NameWithoutSlashIsInTheWorkingDirectory) {
  // Given without a slash, this name would let dlopen() search the system's directories and find
  // the maths library. The "./" in the message shows that the search was avoided.
  EXPECT_EQ(PluginMessage("libm.so.6", 2),
            "Plugin cannot be loaded: ./libm.so.6: cannot open shared object "
            "file: No such file or directory");
  const std::string Path = SAMPLE_PLUGIN;
  const std::string Dir = Path.substr(0, Path.rfind('/'));
  const std::string File = Path.substr(Path.rfind('/') + 1);
  char Here[4096];
  ASSERT_NE(getcwd(Here, sizeof Here), nullptr);
  // The working directory belongs to the whole process, so it has to be restored for the tests
  // that follow. The check in between is an EXPECT, which lets the test go on to the restoring
  // call even when it fails.
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  EXPECT_EQ(PluginMessage(File, 4), "");
  ASSERT_EQ(chdir(Here), 0);
}

TEST(PluginTest, MakeProblemLoadsThePlugin) {
  TObjectiveChoice Options;
  Options.Plugin = EXAMPLE_PLUGIN;
  EXPECT_FALSE(Options.IsSample());
  EXPECT_EQ(makeProblem(Options, 0)->GetN(), 3);
  // Either setting is valid alone; together they are refused rather than one silently winning.
  Options.Problem = "grishagin:1";
  try {
    makeProblem(Options, 2);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetDescription(), "Problem and Plugin exclude each other");
  }
}

// ------------------------------------------------------------ selection

// One test, since the selection lives as long as the process.
TEST(SelectionTest, SetOnceThenServesTheObjective) {
  const double y[2] = {0.25, 0.75};
  // Holds only while nothing else in this process has selected a problem, so no other test here
  // may call selectProblem().
  EXPECT_EQ(selectedProblem(), nullptr);
  try {
    selectedObjective(y);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "selectedObjective");
    EXPECT_STREQ(e.GetDescription(), "No problem is selected");
  }
  try {
    // A null pointer is refused without using up the one selection, as the successful call below
    // shows.
    selectProblem(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetDescription(), "Pointer Problem is NULL");
  }
  std::unique_ptr<TProblem> P = Make("grishagin:7", 2);
  const double Expected = P->Evaluate(y);
  // Taken before the move, which leaves P empty. It identifies the object now owned by the
  // selection.
  const TProblem* Raw = P.get();
  selectProblem(std::move(P));
  EXPECT_EQ(selectedProblem(), Raw);
  // The function receives just the point, so it must find the problem through the process-wide
  // selection. Its value must equal the one computed before the move.
  const TaskFunction F = selectedObjective;
  EXPECT_EQ(F(y), Expected);
  try {
    selectProblem(Make("grishagin:8", 2));
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "selectProblem");
    EXPECT_STREQ(e.GetDescription(), "Problem is already selected");
  }
  // The refused second call has left the first problem in place.
  EXPECT_EQ(selectedProblem(), Raw);
}

}  // namespace
