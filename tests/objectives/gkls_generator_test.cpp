// The GKLS generator: its random stream against Knuth's published check,
// the classes of 2 to 5 coordinates against the class data (every number of
// every function), and every class, up to 10 coordinates, against the
// properties the construction promises: x* at distance d from T with value
// f*, disjoint balls of radius rho* and the generated radii, local minima at
// the generated points and values, nothing below f* under dense sampling and
// local polishing, and the kinds' smoothness at the spheres.
#include "objectives/gkls_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/catalogue.h"
#include "objectives/testclasses.h"
#include "support/expect_exception.h"

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& Path) {
  std::vector<std::vector<std::string>> Rows;
  std::ifstream In(Path);
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Fields;
    std::stringstream Items(Line);
    for (std::string Item; std::getline(Items, Item, ',');)
      Fields.push_back(Item);
    Rows.push_back(Fields);
  }
  return Rows;
}

std::string ClassName(int N, bool Hard) {
  return "gkls-" + std::to_string(N) + "d-" + (Hard ? "hard" : "simple");
}

double Distance(const double* a, const double* b, int N) {
  double Sum = 0;
  for (int j = 0; j < N; j++) Sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(Sum);
}

const double* PointOf(const TGklsFunctionData& Data, int i) {
  return &Data.Point[static_cast<std::size_t>(i) * Data.N];
}

// -------------------------------------------------------------- the stream

// Knuth's own check of ranf_array (TAOCP vol. 2, 3rd ed., 3.6): after
// starting from 310952 and 2009 blocks of 1009, the first fraction of the
// state, printed with 20 decimals, is 0.36410514377569680455; the same
// after 1009 blocks of 2009.
TEST(GklsRandom, StreamGivesKnuthsCheckValue) {
  for (const int Size : {1009, 2009}) {
    double State[TGklsRandom::Lag];
    std::vector<double> Block(Size);
    gklsRandomKnuthStart(310952, State);
    for (int Call = 0; Call < 3018 - Size; Call++)
      gklsRandomFill(State, Block.data(), Size);
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.20f", State[0]);
    EXPECT_STREQ(Text, "0.36410514377569680455") << "blocks of " << Size;
  }
}

TEST(GklsRandom, StreamIsFractionsAndRefusesShortBlocks) {
  TGklsRandom Random(2000900);
  std::vector<double> Block(TGklsRandom::Block);
  for (int Call = 0; Call < 20; Call++) {
    Random.Fill(Block.data(), TGklsRandom::Block);
    for (double u : Block) {
      ASSERT_GE(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  }
  // Two seeds give two streams.
  TGklsRandom Other(2000901);
  std::vector<double> OtherBlock(TGklsRandom::Block);
  Other.Fill(OtherBlock.data(), TGklsRandom::Block);
  TGklsRandom Again(2000900);
  Again.Fill(Block.data(), TGklsRandom::Block);
  EXPECT_NE(Block, OtherBlock);
  ExpectException([&] { Random.Fill(Block.data(), TGklsRandom::Lag - 1); },
                  "TGklsRandom::Fill", "Block is too short");
}

// ------------------------------------------------- the data of N = 2 .. 5

struct TDataClass {
  int N;
  bool Hard;
};

class GklsDataClass : public ::testing::TestWithParam<TDataClass> {};

// The class's row of classes.csv holds the parameters the generator takes
// for it.
TEST_P(GklsDataClass, ParametersAreTheClassRow) {
  const TDataClass c = GetParam();
  const TGklsClassParameters Class = gklsClassParameters(c.N, c.Hard);
  const std::vector<std::vector<std::string>> Rows =
      ReadCsv(std::string(DATA_DIR) + "/gkls/classes.csv");
  int Found = 0;
  for (const std::vector<std::string>& Row : Rows)
    if (Row.size() > 10 && Row[1] == ClassName(c.N, c.Hard) + ".csv") {
      Found++;
      EXPECT_EQ(std::stoi(Row[2]), Class.N);
      EXPECT_EQ(Row[3], c.Hard ? "hard" : "simple");
      EXPECT_EQ(std::stoi(Row[4]), Class.NumOfMinima);
      EXPECT_EQ(std::stod(Row[5]), Class.GlobalValue);
      EXPECT_EQ(std::stod(Row[6]), Class.ParaboloidValue);
      EXPECT_EQ(std::stod(Row[7]), Class.GlobalDistance);
      EXPECT_EQ(std::stod(Row[8]), Class.GlobalRadius);
      EXPECT_EQ(std::stod(Row[9]), Class.Lower);
      EXPECT_EQ(std::stod(Row[10]), Class.Upper);
    }
  EXPECT_EQ(Found, 1);
}

// Every number of every function: the vertex, x*, the local minimizers,
// their values and radii and delta, exactly.
TEST_P(GklsDataClass, EveryFunctionIsTheData) {
  const TDataClass c = GetParam();
  const TGklsClassParameters Class = gklsClassParameters(c.N, c.Hard);
  const std::vector<std::vector<std::string>> Rows = ReadCsv(
      std::string(DATA_DIR) + "/gkls/" + ClassName(c.N, c.Hard) + ".csv");
  const int m = Class.NumOfMinima;
  ASSERT_EQ(Rows.size(),
            1u + static_cast<std::size_t>(m) * NumOfClassFunctions);
  int Matching = 0;
  double MaxDeviation = 0;
  for (int K = 1; K <= NumOfClassFunctions; K++) {
    const TGklsFunctionData Data = generateGklsFunction(Class, K);
    ASSERT_EQ(Data.NumOfMinima, m);
    bool Same = true;
    auto Compare = [&](double Generated, const std::string& Field) {
      const double Deviation = std::fabs(Generated - std::stod(Field));
      MaxDeviation = std::max(MaxDeviation, Deviation);
      if (Generated != std::stod(Field)) Same = false;
    };
    for (int i = 0; i < m; i++) {
      const std::vector<std::string>& Row =
          Rows[1 + static_cast<std::size_t>(K - 1) * m + i];
      ASSERT_EQ(Row.size(), static_cast<std::size_t>(6 + c.N));
      ASSERT_EQ(std::stoi(Row[0]), K);
      ASSERT_EQ(std::stoi(Row[1]), i);
      Compare(Data.Value[i], Row[3]);
      Compare(Data.Radius[i], Row[4]);
      for (int j = 0; j < c.N; j++) Compare(PointOf(Data, i)[j], Row[5 + j]);
      Compare(Data.D2Delta, Row[5 + c.N]);
    }
    Matching += Same;
  }
  EXPECT_EQ(Matching, NumOfClassFunctions);
  EXPECT_EQ(MaxDeviation, 0.0);
}

// The class text is the data file byte for byte.
TEST_P(GklsDataClass, ClassTextIsTheDataFile) {
  const TDataClass c = GetParam();
  const std::string Expected = ReadFile(std::string(DATA_DIR) + "/gkls/" +
                                        ClassName(c.N, c.Hard) + ".csv");
  ASSERT_FALSE(Expected.empty());
  const std::string Text = gklsClassText(gklsClassParameters(c.N, c.Hard));
  if (Text == Expected) return;
  std::stringstream A(Text), B(Expected);
  std::string LineA, LineB;
  for (int Line = 1;; Line++) {
    const bool MoreA = static_cast<bool>(std::getline(A, LineA));
    const bool MoreB = static_cast<bool>(std::getline(B, LineB));
    if (!MoreA && !MoreB) break;
    if (LineA != LineB || MoreA != MoreB) {
      ADD_FAILURE() << "line " << Line << ": generated '" << LineA
                    << "', data '" << LineB << "'";
      break;
    }
  }
  ADD_FAILURE() << "the texts differ";
}

// A problem built from the generated function evaluates as the one read
// from the data.
TEST_P(GklsDataClass, ProblemFromGeneratorIsProblemFromData) {
  const TDataClass c = GetParam();
  std::mt19937_64 Random(7 + c.N);
  std::uniform_real_distribution<double> Coordinate(-1, 1);
  for (const int K : {1, 37, 100}) {
    const TGklsProblem FromData(DATA_DIR, c.N, c.Hard, K);
    const TGklsProblem Generated(
        generateGklsFunction(gklsClassParameters(c.N, c.Hard), K), c.Hard, K,
        c.N == 2   ? 1e-4
        : c.N == 5 ? 1e-7
                   : 1e-6);
    EXPECT_EQ(Generated.GetName(), FromData.GetName());
    EXPECT_EQ(Generated.GetSolvedHalfWidth(), FromData.GetSolvedHalfWidth());
    EXPECT_TRUE(Generated.HasBoxCriterion());
    double y[5], x[5];
    FromData.GetMinimizer(x);
    for (int Trial = 0; Trial < 2000; Trial++) {
      for (int j = 0; j < c.N; j++)
        y[j] = Trial % 2 == 0 ? Coordinate(Random)
                              : x[j] + 0.3 * Coordinate(Random);
      ASSERT_EQ(Generated.Evaluate(y), FromData.Evaluate(y));
      ASSERT_EQ(Generated.IsSolved(y), FromData.IsSolved(y));
      ASSERT_EQ(Generated.IsSolvedInBox(y), FromData.IsSolvedInBox(y));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, GklsDataClass,
    ::testing::Values(TDataClass{2, false}, TDataClass{2, true},
                      TDataClass{3, false}, TDataClass{3, true},
                      TDataClass{4, false}, TDataClass{4, true},
                      TDataClass{5, false}, TDataClass{5, true}),
    [](const ::testing::TestParamInfo<TDataClass>& Info) {
      return std::to_string(Info.param.N) + "d_" +
             (Info.param.Hard ? "hard" : "simple");
    });

// ----------------------------------------------- properties, N = 2 .. 10

class GklsClassProperties : public ::testing::TestWithParam<TDataClass> {};

// The construction's promises on every function of the class.
TEST_P(GklsClassProperties, MinimizersRadiiAndValuesAsPromised) {
  const TDataClass c = GetParam();
  const TGklsClassParameters Class = gklsClassParameters(c.N, c.Hard);
  const int N = c.N, m = Class.NumOfMinima;
  if (N >= 6) {
    EXPECT_EQ(m, 10);
    EXPECT_EQ(Class.GlobalValue, -1.0);
    EXPECT_EQ(Class.GlobalDistance, 2.0 / 3.0);
    EXPECT_EQ(Class.GlobalRadius, c.Hard ? 0.2 : 0.3);
    EXPECT_EQ(Class.Lower, -1.0);
    EXPECT_EQ(Class.Upper, 1.0);
  }
  for (int K = 1; K <= NumOfClassFunctions; K++) {
    const TGklsFunctionData Data = generateGklsFunction(Class, K);
    SCOPED_TRACE("function " + std::to_string(K));
    ASSERT_EQ(Data.N, N);
    ASSERT_EQ(Data.NumOfMinima, m);
    const double* T = PointOf(Data, 0);
    const double* X = PointOf(Data, 1);
    EXPECT_NEAR(Distance(T, X, N), Class.GlobalDistance, 1e-15);
    EXPECT_EQ(Data.Value[0], Class.ParaboloidValue);
    EXPECT_EQ(Data.Value[1], Class.GlobalValue);
    EXPECT_EQ(Data.Radius[1], Class.GlobalRadius);
    EXPECT_GT(Data.D2Delta, 0.0);
    EXPECT_LT(Data.D2Delta, 10.0);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < N; j++) {
        EXPECT_GE(PointOf(Data, i)[j], Class.Lower);
        EXPECT_LE(PointOf(Data, i)[j], Class.Upper);
      }
    for (int i = 1; i < m; i++) {
      const double* M = PointOf(Data, i);
      EXPECT_GT(Data.Radius[i], 0.0);
      // T lies in no ball; the balls are pairwise disjoint.
      EXPECT_GT(Distance(M, T, N), Data.Radius[i]);
      for (int k = i + 1; k < m; k++)
        EXPECT_GT(Distance(M, PointOf(Data, k), N),
                  Data.Radius[i] + Data.Radius[k])
            << "balls " << i << " and " << k;
      if (i < 2) continue;
      EXPECT_GE(Distance(M, X, N), 2 * Class.GlobalRadius);
      // f* < f_i < the paraboloid's least value on the ball.
      const double Gap = Distance(M, T, N) - Data.Radius[i];
      EXPECT_GT(Data.Value[i], Class.GlobalValue);
      EXPECT_LT(Data.Value[i], Gap * Gap + Class.ParaboloidValue);
    }
    // Each minimizer has its value, in every kind, and the D kind is the
    // problem's.
    const TGklsProblem Problem(Data, c.Hard, K, 0);
    EXPECT_EQ(Problem.GetName(),
              ClassName(N, c.Hard) + ":" + std::to_string(K));
    EXPECT_EQ(Problem.GetN(), N);
    EXPECT_FALSE(Problem.HasBoxCriterion());
    EXPECT_TRUE(Problem.IsSolved(X));
    for (int i = 1; i < m; i++)
      for (const TGklsKind Kind : {TGklsKind::ND, TGklsKind::D, TGklsKind::D2})
        EXPECT_EQ(evaluateGkls(Data, Kind, PointOf(Data, i)), Data.Value[i]);
    EXPECT_EQ(Problem.Evaluate(X), -1.0);
  }
}

// Inside a ball the polynomial is at least f_i at every radius and meets
// the paraboloid on the sphere: ND continuously, D with the radial slope too,
// D2 with the curvature too. Checked along random directions through every
// sphere.
TEST_P(GklsClassProperties, KindsJoinTheParaboloidOnTheSpheres) {
  const TDataClass c = GetParam();
  const TGklsClassParameters Class = gklsClassParameters(c.N, c.Hard);
  const int N = c.N;
  std::mt19937_64 Random(11 * N + c.Hard);
  std::normal_distribution<double> Normal;
  std::uniform_real_distribution<double> Fraction(0, 1);
  std::vector<double> Direction(N), y(N);
  for (int K = 1; K <= NumOfClassFunctions; K++) {
    const TGklsFunctionData Data = generateGklsFunction(Class, K);
    const double* T = PointOf(Data, 0);
    for (int i = 1; i < Data.NumOfMinima; i++) {
      const double* M = PointOf(Data, i);
      const double rho = Data.Radius[i];
      for (int Trial = 0; Trial < 20; Trial++) {
        double Norm = 0;
        for (int j = 0; j < N; j++) {
          Direction[j] = Normal(Random);
          Norm += Direction[j] * Direction[j];
        }
        for (int j = 0; j < N; j++) Direction[j] /= std::sqrt(Norm);
        auto At = [&](TGklsKind Kind, double r) {
          for (int j = 0; j < N; j++) y[j] = M[j] + r * Direction[j];
          double Squares = 0;
          for (int j = 0; j < N; j++) Squares += (y[j] - T[j]) * (y[j] - T[j]);
          // Outside the box the class gives 1e100; the polynomial is then
          // compared with the paraboloid itself.
          bool Inside = true;
          for (int j = 0; j < N; j++)
            if (y[j] < Data.Lower || y[j] > Data.Upper) Inside = false;
          if (r > rho) return Squares + Data.Value[0];
          if (!Inside) {
            TGklsFunctionData Wide = Data;
            Wide.Lower = -1e9;
            Wide.Upper = 1e9;
            return evaluateGkls(Wide, Kind, y.data());
          }
          return evaluateGkls(Data, Kind, y.data());
        };
        // The polynomials' slopes are bounded by a multiple of
        // 1 + D + A / rho and their curvatures by one of
        // 1 + D / rho + A / rho^2 (D = |T - M_i|, A = D^2 + t - f_i): the
        // differences over h are held to those scales.
        const double D = Distance(M, T, N);
        const double A = D * D + Data.Value[0] - Data.Value[i];
        const double h = 1e-6 * rho;
        const double ValueTolerance = 10 * h * (1 + D + A / rho);
        const double SlopeTolerance =
            10 * h * (1 + D / rho + A / (rho * rho)) + 1e-7;
        for (const TGklsKind Kind :
             {TGklsKind::ND, TGklsKind::D, TGklsKind::D2}) {
          const double In = At(Kind, rho - h), Out = At(Kind, rho + h);
          const double OnSphere = At(Kind, rho);
          EXPECT_NEAR(In, Out, ValueTolerance) << "ball " << i;
          // f_i is the least value of the whole ball: at every radius.
          for (const double Part : {0.1, 0.5, 0.9, Fraction(Random)})
            EXPECT_GE(At(Kind, Part * rho), Data.Value[i])
                << "ball " << i << " at " << Part << " rho";
          if (Kind == TGklsKind::ND) continue;
          // Slope: the one-sided differences agree.
          const double SlopeIn = (OnSphere - In) / h;
          const double SlopeOut = (Out - OnSphere) / h;
          EXPECT_NEAR(SlopeIn, SlopeOut, SlopeTolerance) << "ball " << i;
        }
      }
    }
  }
}

// Dense sampling of the box and local polishing from the best samples and
// from points near each minimizer: nothing below f*, the global minimum
// found at x*, each local minimizer a local minimum with its value.
TEST_P(GklsClassProperties, SamplingAndPolishingFindNothingBelowTheMinima) {
  const TDataClass c = GetParam();
  const TGklsClassParameters Class = gklsClassParameters(c.N, c.Hard);
  const int N = c.N;
  std::mt19937_64 Random(101 * N + c.Hard);
  std::uniform_real_distribution<double> Unit(0, 1);
  std::vector<double> y(N), z(N);
  // Compass search with halving steps, kept in the box.
  auto Polish = [&](const TGklsFunctionData& Data, std::vector<double> x,
                    double Step) {
    double f = evaluateGkls(Data, TGklsKind::D, x.data());
    while (Step > 1e-10) {
      bool Better = false;
      for (int j = 0; j < N; j++)
        for (const double Sign : {1.0, -1.0}) {
          z = x;
          z[j] = std::min(Data.Upper, std::max(Data.Lower, x[j] + Sign * Step));
          const double g = evaluateGkls(Data, TGklsKind::D, z.data());
          if (g < f) {
            f = g;
            x = z;
            Better = true;
          }
        }
      if (!Better) Step /= 2;
    }
    return std::make_pair(f, x);
  };
  for (int K = 1; K <= NumOfClassFunctions; K += 3) {
    const TGklsFunctionData Data = generateGklsFunction(Class, K);
    SCOPED_TRACE("function " + std::to_string(K));
    const double* X = PointOf(Data, 1);
    std::vector<std::pair<double, std::vector<double>>> Samples;
    for (int s = 0; s < 1000 * N; s++) {
      for (int j = 0; j < N; j++)
        y[j] = Data.Lower + Unit(Random) * (Data.Upper - Data.Lower);
      Samples.emplace_back(evaluateGkls(Data, TGklsKind::D, y.data()), y);
    }
    std::sort(Samples.begin(), Samples.end());
    ASSERT_GE(Samples.front().first, -1.0);
    for (int s = 0; s < 5; s++) {
      const auto Polished = Polish(Data, Samples[s].second, 0.05);
      EXPECT_GE(Polished.first, -1.0);
    }
    // From within the global ball the polish ends at x* with -1.
    for (int j = 0; j < N; j++)
      y[j] =
          X[j] + 0.3 * Data.Radius[1] * (2 * Unit(Random) - 1) / std::sqrt(N);
    const auto Global = Polish(Data, y, 0.02);
    EXPECT_NEAR(Global.first, -1.0, 1e-12);
    EXPECT_LT(Distance(Global.second.data(), X, N), 1e-6);
    // Near each local minimizer the function is not below its value, and a
    // polish from nearby returns to it.
    for (int i = 2; i < Data.NumOfMinima; i++) {
      const double* M = PointOf(Data, i);
      const double rho = Data.Radius[i];
      for (int Trial = 0; Trial < 50; Trial++) {
        for (int j = 0; j < N; j++)
          y[j] = M[j] + 0.2 * rho * (2 * Unit(Random) - 1) / std::sqrt(N);
        EXPECT_GE(evaluateGkls(Data, TGklsKind::D, y.data()), Data.Value[i]);
      }
      bool InsideBox = true;
      for (int j = 0; j < N; j++)
        if (y[j] < Data.Lower || y[j] > Data.Upper) InsideBox = false;
      if (!InsideBox) continue;
      const auto Local = Polish(Data, y, 0.05 * rho);
      EXPECT_NEAR(Local.first, Data.Value[i], 1e-10) << "minimizer " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, GklsClassProperties,
    ::testing::Values(TDataClass{2, false}, TDataClass{2, true},
                      TDataClass{3, false}, TDataClass{3, true},
                      TDataClass{4, false}, TDataClass{4, true},
                      TDataClass{5, false}, TDataClass{5, true},
                      TDataClass{6, false}, TDataClass{6, true},
                      TDataClass{8, false}, TDataClass{8, true},
                      TDataClass{10, false}, TDataClass{10, true}),
    [](const ::testing::TestParamInfo<TDataClass>& Info) {
      return std::to_string(Info.param.N) + "d_" +
             (Info.param.Hard ? "hard" : "simple");
    });

// The classes beyond five coordinates are fixed: function K is the same
// every time, and two functions of a class differ.
TEST(GklsGenerator, FunctionsAreReproducibleAndDistinct) {
  for (const int N : {6, 8, 10}) {
    const TGklsClassParameters Class = gklsClassParameters(N, false);
    const TGklsFunctionData A = generateGklsFunction(Class, 5);
    const TGklsFunctionData B = generateGklsFunction(Class, 5);
    const TGklsFunctionData C = generateGklsFunction(Class, 6);
    EXPECT_EQ(A.Point, B.Point);
    EXPECT_EQ(A.Value, B.Value);
    EXPECT_EQ(A.Radius, B.Radius);
    EXPECT_NE(A.Point, C.Point);
    // The hard class shares the stream but not the minimizers' balls.
    const TGklsFunctionData H =
        generateGklsFunction(gklsClassParameters(N, true), 5);
    EXPECT_EQ(H.Radius[1], 0.2);
    EXPECT_EQ(A.Radius[1], 0.3);
  }
}

// The catalogue's class problems: the data up to five coordinates, the
// generator beyond, with the names, the box and the vicinity test of the
// classes.
TEST(GklsGenerator, CatalogueTakesDataUpToFiveAndGeneratesBeyond) {
  for (const int N : {2, 5, 6, 8, 10})
    for (const bool Hard : {false, true}) {
      const int K = N * 7 + Hard;
      const std::unique_ptr<TProblem> Problem =
          makeGklsClassProblem(DATA_DIR, N, Hard, K);
      SCOPED_TRACE(Problem->GetName());
      EXPECT_EQ(Problem->GetName(),
                ClassName(N, Hard) + ":" + std::to_string(K));
      ASSERT_EQ(Problem->GetN(), N);
      EXPECT_EQ(Problem->HasBoxCriterion(), N <= 5);
      EXPECT_EQ(Problem->GetSolvedHalfWidth(), 0.02);
      std::vector<double> A(N), B(N), x(N);
      Problem->GetBounds(A.data(), B.data());
      EXPECT_EQ(A, std::vector<double>(N, -1.0));
      EXPECT_EQ(B, std::vector<double>(N, 1.0));
      Problem->GetMinimizer(x.data());
      EXPECT_EQ(Problem->GetMinimum(), -1.0);
      EXPECT_EQ(Problem->Evaluate(x.data()), -1.0);
      EXPECT_TRUE(Problem->IsSolved(x.data()));
      // No Delta-box test beyond five: not even x* passes one.
      if (N <= 5)
        EXPECT_TRUE(Problem->IsSolvedInBox(x.data()));
      else
        ExpectException([&] { Problem->IsSolvedInBox(x.data()); },
                        "TGklsProblem::IsSolvedInBox",
                        "Problem has no Delta-box criterion");
      const TGklsFunctionData Data =
          generateGklsFunction(gklsClassParameters(N, Hard), K);
      EXPECT_EQ(x, std::vector<double>(Data.Point.begin() + N,
                                       Data.Point.begin() + 2 * N));
      x[0] += x[0] > 0 ? -0.021 : 0.021;
      EXPECT_FALSE(Problem->IsSolved(x.data()));
      EXPECT_EQ(Problem->Evaluate(x.data()),
                evaluateGkls(Data, TGklsKind::D, x.data()));
    }
}

// Parameters the construction cannot honour are refused, each with its
// own message.
TEST(GklsGenerator, RefusesParametersItCannotHonour) {
  struct TCase {
    std::function<void(TGklsClassParameters&, int&)> Change;
    const char* Message;
  };
  const std::vector<TCase> Cases = {
      {[](TGklsClassParameters&, int& K) { K = 0; },
       "Problem number is out of range"},
      {[](TGklsClassParameters&, int& K) { K = 101; },
       "Problem number is out of range"},
      {[](TGklsClassParameters& C, int&) { C.N = 1; }, "N is out of range"},
      {[](TGklsClassParameters& C, int&) { C.N = 1001; }, "N is out of range"},
      {[](TGklsClassParameters& C, int&) { C.NumOfMinima = 1; },
       "NumOfMinima is out of range"},
      {[](TGklsClassParameters& C, int&) { C.Lower = 1; },
       "Lower is not below Upper"},
      {[](TGklsClassParameters& C, int&) { C.GlobalValue = 0; },
       "GlobalValue is not below ParaboloidValue"},
      {[](TGklsClassParameters& C, int&) { C.GlobalRadius = 0; },
       "GlobalRadius is out of range"},
      {[](TGklsClassParameters& C, int&) { C.GlobalRadius = 0.9; },
       "GlobalRadius is out of range"},
      {[](TGklsClassParameters& C, int&) { C.GlobalDistance = 1.01; },
       "GlobalDistance is out of range"},
      // Function 5 of this class puts x* where no point of the square is
      // 2 rho* = 1.998 away.
      {[](TGklsClassParameters& C, int& K) {
         C.GlobalDistance = 1;
         C.GlobalRadius = 0.999;
         K = 5;
       },
       "Local minimizers do not fit"},
  };
  for (const TCase& Case : Cases) {
    TGklsClassParameters Class = gklsClassParameters(2, false);
    int K = 1;
    Case.Change(Class, K);
    ExpectException([&] { generateGklsFunction(Class, K); },
                    "generateGklsFunction", Case.Message);
  }
  ExpectException([] { gklsClassParameters(1, false); }, "gklsClassParameters",
                  "N is out of range");
  TGklsFunctionData Bad =
      generateGklsFunction(gklsClassParameters(3, false), 1);
  Bad.Radius.pop_back();
  ExpectException([&] { TGklsProblem(Bad, false, 1, 0); },
                  "TGklsProblem::TGklsProblem", "Data is malformed");
}

}  // namespace
