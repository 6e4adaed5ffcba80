// Tests of the evolvents: the plain curve (known cells for N = 2 and 3, box
// values, range checks, the properties every cell walk must have for N = 2
// to 5), and the two families (their size rules, the planes and powers of
// the rotated one, its turned images and the preimages that invert them).
//
// Borrows the library's TEvolvent, TShiftedEvolvent, TRotatedEvolvent and
// TException. The inner operations are reached through a derived probe.
// With the unit box [-1/2, 1/2]^N the box conversion is exact ((B - A) = 1,
// (A + B)/2 = 0), so box images there are cube coordinates to the bit.
#include "evolvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/density.h"
#include "exception.h"

namespace {

// Runs Action and expects a TException raised in evolvent.cpp by Function
// with Description. Any other exception escapes and fails the test.
template <typename F>
void ExpectFailure(F&& Action, const char* Function, const char* Description) {
  try {
    Action();
  } catch (const TException& E) {
    EXPECT_STREQ(E.GetFunction(), Function);
    EXPECT_STREQ(E.GetDescription(), Description);
    const std::string File = E.GetFile();
    const std::string Tail = "evolvent.cpp";
    EXPECT_TRUE(File.size() >= Tail.size() &&
                File.compare(File.size() - Tail.size(), Tail.size(), Tail) == 0)
        << File;
    return;
  }
  ADD_FAILURE() << "no TException; expected \"" << Description << "\" from "
                << Function;
}

// Sets the unit cube as the box of an evolvent of any dimension.
template <typename E>
void SetUnitBox(E& Evolvent) {
  const double A[MaxDimension] = {-0.5, -0.5, -0.5, -0.5, -0.5};
  const double B[MaxDimension] = {0.5, 0.5, 0.5, 0.5, 0.5};
  Evolvent.SetBox(A, B);
}

// Opens the inner operations of the plain curve.
class TEvolventProbe : public TEvolvent {
 public:
  using TEvolvent::TEvolvent;
  // Cell centre of x in cube coordinates, copied out of the buffer.
  std::vector<double> Cube(double x) {
    const double* Point = CurveToCube(x);
    return std::vector<double>(Point, Point + N);
  }
  // Left end of the stretch of the cell holding Point.
  double Curve(const std::vector<double>& Point) {
    for (int i = 0; i < N; i++) y[i] = Point[i];
    return CubeToCurve();
  }
  // Box coordinates of a cube point, and back.
  std::vector<double> ToBox(const std::vector<double>& Point) {
    for (int i = 0; i < N; i++) y[i] = Point[i];
    CubeToBox();
    return std::vector<double>(y, y + N);
  }
  std::vector<double> ToCube(const std::vector<double>& Point) {
    for (int i = 0; i < N; i++) y[i] = Point[i];
    BoxToCube();
    return std::vector<double>(y, y + N);
  }
};

// ------------------------------------------------ known cells for m = 2

struct TCellCase {
  int k;
  std::vector<int> Eighths;  // expected centre, in units of 1/8
};

void PrintTo(const TCellCase& c, std::ostream* os) {
  *os << "k=" << c.k << " centre=";
  for (std::size_t i = 0; i < c.Eighths.size(); i++)
    *os << (i ? "," : "") << c.Eighths[i] / 8.0;
}

std::vector<double> InEighths(const std::vector<int>& Eighths) {
  std::vector<double> Point;
  for (int e : Eighths) Point.push_back(e / 8.0);
  return Point;
}

std::vector<double> Image(TEvolvent& Evolvent, double x) {
  std::vector<double> Point(Evolvent.GetN());
  Evolvent.GetImage(x, Point.data());
  return Point;
}

class N2M2Cells : public ::testing::TestWithParam<TCellCase> {};

TEST_P(N2M2Cells, EveryXOfTheCellGivesItsCentre) {
  const TCellCase& Case = GetParam();
  TEvolvent Evolvent(2, 2);
  SetUnitBox(Evolvent);
  const std::vector<double> Expected = InEighths(Case.Eighths);
  const double Left = Case.k / 16.0;
  const double Right = (Case.k + 1) / 16.0;
  EXPECT_EQ(Image(Evolvent, Left), Expected) << "x = k/16";
  EXPECT_EQ(Image(Evolvent, (Left + Right) / 2), Expected) << "mid-cell";
  EXPECT_EQ(Image(Evolvent, std::nextafter(Right, 0.0)), Expected)
      << "just below (k+1)/16";
}

INSTANTIATE_TEST_SUITE_P(
    Table, N2M2Cells,
    ::testing::Values(TCellCase{0, {-3, -3}}, TCellCase{1, {-1, -3}},
                      TCellCase{2, {-1, -1}}, TCellCase{3, {-3, -1}},
                      TCellCase{4, {-3, 1}}, TCellCase{5, {-3, 3}},
                      TCellCase{6, {-1, 3}}, TCellCase{7, {-1, 1}},
                      TCellCase{8, {1, 1}}, TCellCase{9, {1, 3}},
                      TCellCase{10, {3, 3}}, TCellCase{11, {3, 1}},
                      TCellCase{12, {3, -1}}, TCellCase{13, {1, -1}},
                      TCellCase{14, {1, -3}}, TCellCase{15, {3, -3}}));

TEST(Evolvent, N2M2XOneGivesTheLastCell) {
  TEvolvent Evolvent(2, 2);
  SetUnitBox(Evolvent);
  EXPECT_EQ(Image(Evolvent, 1.0), InEighths({3, -3}));
}

class N3M2Cells : public ::testing::TestWithParam<TCellCase> {};

TEST_P(N3M2Cells, StartOfTheCurve) {
  const TCellCase& Case = GetParam();
  TEvolvent Evolvent(3, 2);
  SetUnitBox(Evolvent);
  EXPECT_EQ(Image(Evolvent, Case.k / 64.0), InEighths(Case.Eighths));
}

INSTANTIATE_TEST_SUITE_P(
    Table, N3M2Cells,
    ::testing::Values(TCellCase{0, {-3, -3, -3}}, TCellCase{1, {-1, -3, -3}},
                      TCellCase{2, {-1, -1, -3}}, TCellCase{3, {-3, -1, -3}},
                      TCellCase{4, {-3, -1, -1}}, TCellCase{5, {-1, -1, -1}},
                      TCellCase{6, {-1, -3, -1}}, TCellCase{7, {-3, -3, -1}},
                      TCellCase{8, {-3, -3, 1}}, TCellCase{9, {-3, -3, 3}},
                      TCellCase{10, {-1, -3, 3}}, TCellCase{11, {-1, -3, 1}},
                      TCellCase{12, {-1, -1, 1}}, TCellCase{13, {-1, -1, 3}},
                      TCellCase{14, {-3, -1, 3}}, TCellCase{15, {-3, -1, 1}}));

// ------------------------------------------------ box, range, N = 1

TEST(Evolvent, BoxImagesForN2M10) {
  TEvolvent Evolvent(2, 10);
  const double A[2] = {-2.2, -2.2};
  const double B[2] = {1.8, 1.8};
  Evolvent.SetBox(A, B);
  const std::vector<double> Start = Image(Evolvent, 0.0);
  const std::vector<double> Middle = Image(Evolvent, 0.5);
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(Start[i], -2.198046875, 1e-12) << i;
    EXPECT_NEAR(Middle[i], -0.198046875, 1e-12) << i;
  }
}

// Other builds must meet these points to the bit, so the conversions are
// pinned to their exact operations: (B - A)*y + (A + B)/2 one way and
// (y - (A + B)/2)/(B - A) the other, not an algebraically equal form.
TEST(Evolvent, BoxConversionsKeepTheirOperations) {
  const double A[2] = {-2.2, 0.1};
  const double B[2] = {1.8, 0.7};
  TEvolventProbe Probe(2, 3);
  Probe.SetBox(A, B);
  for (int k = 0; k < 64; k++) {
    const std::vector<double> Centre = Probe.Cube(k / 64.0);
    std::vector<double> Box(2);
    Probe.GetImage(k / 64.0, Box.data());
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(Box[i], (B[i] - A[i]) * Centre[i] + (A[i] + B[i]) / 2)
          << "k = " << k << ", coordinate " << i;
    }
    ASSERT_EQ(Probe.ToBox(Centre), Box) << "k = " << k;
    const std::vector<double> Back = Probe.ToCube(Box);
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(Back[i], (Box[i] - (A[i] + B[i]) / 2) / (B[i] - A[i]))
          << "k = " << k << ", coordinate " << i;
    }
  }
}

TEST(Evolvent, GetImageAcceptsBothEnds) {
  TEvolvent Evolvent(3, 4);
  SetUnitBox(Evolvent);
  const double h = 1.0 / 32;  // half the side of a cell for m = 4
  EXPECT_EQ(Image(Evolvent, 0.0), std::vector<double>(3, -(0.5 - h)));
  EXPECT_EQ(Image(Evolvent, 1.0),
            (std::vector<double>{0.5 - h, -(0.5 - h), -(0.5 - h)}));
}

TEST(Evolvent, GetImageRefusesXOutsideAndLeavesYAlone) {
  TEvolvent Evolvent(2, 3);
  SetUnitBox(Evolvent);
  const double Outside[] = {std::nextafter(0.0, -1.0), std::nextafter(1.0, 2.0),
                            -1.0, 2.0,
                            std::numeric_limits<double>::quiet_NaN()};
  for (double x : Outside) {
    double Point[2] = {7.0, 7.0};
    ExpectFailure([&] { Evolvent.GetImage(x, Point); }, "TEvolvent::GetImage",
                  "x is out of range");
    EXPECT_EQ(Point[0], 7.0) << x;
    EXPECT_EQ(Point[1], 7.0) << x;
  }
}

TEST(Evolvent, OneDimensionIsTheStraightSegment) {
  TEvolvent Evolvent(1, 10);
  const double A[1] = {-1.0};
  const double B[1] = {3.0};
  Evolvent.SetBox(A, B);
  EXPECT_EQ(Image(Evolvent, 0.25)[0], 0.0);
  EXPECT_EQ(Image(Evolvent, 0.0)[0], -1.0);
  EXPECT_EQ(Image(Evolvent, 1.0)[0], 3.0);
  // Not snapped to a cell: m plays no part.
  EXPECT_EQ(Image(Evolvent, 0.3)[0], 4.0 * (0.3 - 0.5) + 1.0);
}

TEST(Evolvent, SetBoxReplacesTheBox) {
  TEvolvent Evolvent(2, 2);
  SetUnitBox(Evolvent);
  const double A[2] = {0.0, 10.0};
  const double B[2] = {8.0, 12.0};
  Evolvent.SetBox(A, B);
  // Cell 0 is (-3/8, -3/8) in the cube.
  EXPECT_EQ(Image(Evolvent, 0.0), (std::vector<double>{1.0, 10.25}));
}

// ------------------------------------------------ constructor checks

struct TCtorCase {
  int N;
  int m;
  const char* Description;  // nullptr: accepted
};

void PrintTo(const TCtorCase& c, std::ostream* os) {
  *os << "N=" << c.N << " m=" << c.m;
}

class EvolventCtor : public ::testing::TestWithParam<TCtorCase> {};

TEST_P(EvolventCtor, ChecksNThenM) {
  const TCtorCase& Case = GetParam();
  if (Case.Description == nullptr) {
    TEvolvent Evolvent(Case.N, Case.m);
    EXPECT_EQ(Evolvent.GetN(), Case.N);
    EXPECT_EQ(Evolvent.Getm(), Case.m);
  } else {
    ExpectFailure([&] { TEvolvent Evolvent(Case.N, Case.m); },
                  "TEvolvent::TEvolvent", Case.Description);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EvolventCtor,
    ::testing::Values(
        TCtorCase{0, 10, "N is out of range"},
        TCtorCase{21, 2, "N is out of range"},
        TCtorCase{2, 1, "m is out of range"},
        TCtorCase{2, 16, "m is out of range"},
        TCtorCase{0, 1, "N is out of range"}, TCtorCase{1, 2, nullptr},
        TCtorCase{5, 15, nullptr},
        // Past five coordinates m is held to N*m <= 52.
        TCtorCase{6, 8, nullptr}, TCtorCase{6, 9, "m is out of range"},
        TCtorCase{10, 5, nullptr}, TCtorCase{10, 6, "m is out of range"},
        TCtorCase{17, 3, nullptr}, TCtorCase{18, 3, "m is out of range"},
        TCtorCase{20, 2, nullptr}, TCtorCase{20, 1, "m is out of range"}));

// The largest m of each N, against N*m <= 52 past five coordinates.
TEST(Evolvent, MaxDensityKeepsWideCurvesWithinADouble) {
  for (int N = 1; N <= MaxDimension; N++) {
    const int m = TEvolvent::MaxDensity(N);
    if (N <= 5) {
      EXPECT_EQ(m, 15) << "N = " << N;
    } else {
      EXPECT_LE(N * m, 52) << "N = " << N;
      EXPECT_GT(N * (m + 1), 52) << "N = " << N;
    }
  }
  EXPECT_EQ(TEvolvent::MaxDensity(20), 2);
}

// ------------------------------------------------ properties, N = 2..5

class CellWalk : public ::testing::TestWithParam<TDensity> {};

// Walks all 2^(N*m) cells: each centre lies on the grid of odd multiples of
// h = 2^-(m+1) inside the cube, neighbours along the curve share a face
// (one coordinate differs, by 2^-m), the whole stretch of a cell maps to its
// centre, and CubeToCurve returns the cell's left end k/2^(N*m).
TEST_P(CellWalk, NeighboursShareAFaceAndCubeToCurveInverts) {
  const int N = GetParam().N;
  const int m = GetParam().m;
  TEvolventProbe Probe(N, m);
  const double Cells = std::ldexp(1.0, N * m);
  const double Side = std::ldexp(1.0, -m);
  const double h = Side / 2;
  std::vector<double> Previous;
  for (int k = 0; k < static_cast<int>(Cells); k++) {
    const double x = k / Cells;
    const std::vector<double> Centre = Probe.Cube(x);
    for (int i = 0; i < N; i++) {
      const double Halves = Centre[i] / h;
      ASSERT_EQ(std::fmod(std::fabs(Halves), 2.0), 1.0)
          << "k = " << k << ", coordinate " << i << " = " << Centre[i];
      ASSERT_LE(std::fabs(Centre[i]), 0.5 - h) << "k = " << k;
    }
    if (k > 0) {
      int Changed = 0;
      for (int i = 0; i < N; i++) {
        if (Centre[i] == Previous[i]) continue;
        Changed++;
        ASSERT_EQ(std::fabs(Centre[i] - Previous[i]), Side)
            << "k = " << k << ", coordinate " << i;
      }
      ASSERT_EQ(Changed, 1) << "k = " << k;
    }
    ASSERT_EQ(Probe.Cube((k + 0.5) / Cells), Centre) << "mid-cell, k = " << k;
    ASSERT_EQ(Probe.Curve(Centre), x) << "k = " << k;
    // A coordinate on a cell boundary counts to the upper side, so the
    // lower corner of a cell belongs to that cell.
    std::vector<double> LowerCorner = Centre;
    for (double& c : LowerCorner) c = c - h;
    ASSERT_EQ(Probe.Curve(LowerCorner), x) << "lower corner, k = " << k;
    Previous = Centre;
  }
  // The curve starts in the all-negative corner cell and ends, at x = 1,
  // in the cell next to it along the first axis's far side.
  std::vector<double> End(N, -(0.5 - h));
  End[0] = 0.5 - h;
  EXPECT_EQ(Probe.Cube(0.0), std::vector<double>(N, -(0.5 - h)));
  EXPECT_EQ(Probe.Cube(1.0), End);
  EXPECT_EQ(Previous, End);
}

INSTANTIATE_TEST_SUITE_P(SmallDensities, CellWalk,
                         ::testing::Values(TDensity{2, 2}, TDensity{2, 3},
                                           TDensity{3, 2}, TDensity{3, 3},
                                           TDensity{4, 2}, TDensity{4, 3},
                                           TDensity{5, 2}, TDensity{5, 3},
                                           TDensity{6, 2}, TDensity{8, 2}),
                         DensityName);

// ------------------------------------------------ wide curves, N = 6..20

class WideCells : public ::testing::TestWithParam<TDensity> {};

// The cell walk's checks on cells spread over the whole curve (all 2^(N*m)
// are too many): each sampled cell and its successor. The fast image must
// agree with the rules' inverse, so CubeToCurve gives back the cell's left
// end; the tables hold 2^N entries and the digits N bits each.
TEST_P(WideCells, SampledNeighboursShareAFaceAndCubeToCurveInverts) {
  const int N = GetParam().N;
  const int m = GetParam().m;
  TEvolventProbe Probe(N, m);
  const double Cells = std::ldexp(1.0, N * m);
  const double Side = std::ldexp(1.0, -m);
  const double h = Side / 2;
  const int Samples = 4000;
  for (int s = 0; s <= Samples; s++) {
    // An uneven stride, so that the samples meet every digit position.
    const double k = std::floor((Cells - 2) * s / Samples * 0.999 +
                                std::fmod(s * 7919.0, 1000.0));
    const double x = k / Cells, Next = (k + 1) / Cells;
    const std::vector<double> Centre = Probe.Cube(x);
    const std::vector<double> After = Probe.Cube(Next);
    int Changed = 0;
    for (int i = 0; i < N; i++) {
      ASSERT_EQ(std::fmod(std::fabs(Centre[i] / h), 2.0), 1.0)
          << "k = " << k << ", coordinate " << i;
      ASSERT_LE(std::fabs(Centre[i]), 0.5 - h) << "k = " << k;
      if (After[i] == Centre[i]) continue;
      Changed++;
      ASSERT_EQ(std::fabs(After[i] - Centre[i]), Side) << "k = " << k;
    }
    ASSERT_EQ(Changed, 1) << "k = " << k;
    ASSERT_EQ(Probe.Cube((k + 0.5) / Cells), Centre) << "mid-cell, k = " << k;
    ASSERT_EQ(Probe.Curve(Centre), x) << "k = " << k;
    ASSERT_EQ(Probe.Curve(After), Next) << "k + 1 = " << k + 1;
  }
  std::vector<double> End(N, -(0.5 - h));
  End[0] = 0.5 - h;
  EXPECT_EQ(Probe.Cube(0.0), std::vector<double>(N, -(0.5 - h)));
  EXPECT_EQ(Probe.Cube(1.0), End);
  EXPECT_EQ(Probe.Cube(std::nextafter(1.0, 0.0)), End);
}

INSTANTIATE_TEST_SUITE_P(UpToTwenty, WideCells,
                         ::testing::Values(TDensity{6, 8}, TDensity{7, 7},
                                           TDensity{10, 5}, TDensity{13, 4},
                                           TDensity{17, 3}, TDensity{20, 2}),
                         DensityName);

// ------------------------------------------------ shifted family

struct TFamilyCase {
  int N;
  int m;
  int L;
  const char* Function;  // nullptr: accepted
  const char* Description;
};

void PrintTo(const TFamilyCase& c, std::ostream* os) {
  *os << "N=" << c.N << " m=" << c.m << " L=" << c.L;
}

class ShiftedCtor : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(ShiftedCtor, ChecksBaseThenL) {
  const TFamilyCase& Case = GetParam();
  if (Case.Function == nullptr) {
    TShiftedEvolvent Family(Case.N, Case.m, Case.L);
    EXPECT_EQ(Family.GetL(), Case.L);
    EXPECT_EQ(Family.GetN(), Case.N);
    EXPECT_EQ(Family.Getm(), Case.m);
  } else {
    ExpectFailure([&] { TShiftedEvolvent Family(Case.N, Case.m, Case.L); },
                  Case.Function, Case.Description);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShiftedCtor,
    ::testing::Values(
        TFamilyCase{2, 10, 0, nullptr, nullptr},
        TFamilyCase{2, 10, 10, nullptr, nullptr},
        TFamilyCase{2, 10, -1, "TShiftedEvolvent::TShiftedEvolvent",
                    "L is out of range"},
        TFamilyCase{2, 10, 11, "TShiftedEvolvent::TShiftedEvolvent",
                    "L is out of range"},
        TFamilyCase{0, 10, 99, "TEvolvent::TEvolvent", "N is out of range"},
        TFamilyCase{2, 1, 99, "TEvolvent::TEvolvent", "m is out of range"}));

TEST(ShiftedFamily, FamilyOperationsLeaveOutputsAlone) {
  TShiftedEvolvent Family(2, 4, 2);
  SetUnitBox(Family);
  double Point[2] = {7.0, 7.0};
  Family.GetFamilyImage(0.25, 1, Point);
  EXPECT_EQ(Point[0], 7.0);
  EXPECT_EQ(Point[1], 7.0);
  const double Box[2] = {0.1, -0.2};
  double Preimages[3] = {7.0, 7.0, 7.0};
  Family.GetAllPreimages(Box, Preimages);
  for (double p : Preimages) EXPECT_EQ(p, 7.0);
  // The plain image still works through the base.
  EXPECT_EQ(Image(Family, 0.0), std::vector<double>(2, -(0.5 - 1.0 / 32)));
}

TEST(ShiftedFamily, DeletesThroughTheBase) {
  TEvolvent* Evolvent = new TShiftedEvolvent(3, 5, 1);
  EXPECT_EQ(Evolvent->GetN(), 3);
  delete Evolvent;  // the leak checker of the sanitizer build watches this
}

// ------------------------------------------------ rotated family

class RotatedCtor : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(RotatedCtor, ChecksBaseThenL) {
  const TFamilyCase& Case = GetParam();
  if (Case.Function == nullptr) {
    TRotatedEvolvent Family(Case.N, Case.m, Case.L);
    EXPECT_EQ(Family.GetL(), Case.L);
    EXPECT_EQ(Family.GetNumOfPlanes(), Case.N * (Case.N - 1) / 2);
  } else {
    ExpectFailure([&] { TRotatedEvolvent Family(Case.N, Case.m, Case.L); },
                  Case.Function, Case.Description);
  }
}

constexpr const char* RotatedName = "TRotatedEvolvent::TRotatedEvolvent";

INSTANTIATE_TEST_SUITE_P(
    Table, RotatedCtor,
    ::testing::Values(
        TFamilyCase{1, 10, 0, RotatedName, "L is out of range"},
        TFamilyCase{1, 10, 1, RotatedName, "L is out of range"},
        TFamilyCase{1, 10, 5, RotatedName, "L is out of range"},
        TFamilyCase{2, 10, 1, nullptr, nullptr},
        TFamilyCase{2, 10, 0, RotatedName, "L is out of range"},
        TFamilyCase{2, 10, 2, RotatedName, "L is out of range"},
        TFamilyCase{5, 10, 1, nullptr, nullptr},
        TFamilyCase{5, 10, 10, nullptr, nullptr},
        TFamilyCase{5, 10, 11, RotatedName, "L is out of range"},
        TFamilyCase{20, 2, 190, nullptr, nullptr},
        TFamilyCase{20, 2, 191, RotatedName, "L is out of range"},
        TFamilyCase{3, 1, 1, "TEvolvent::TEvolvent", "m is out of range"},
        TFamilyCase{0, 10, 1, "TEvolvent::TEvolvent", "N is out of range"}));

struct TPlanesCase {
  int N;
  std::vector<std::vector<int>> Planes;
};

void PrintTo(const TPlanesCase& c, std::ostream* os) { *os << "N=" << c.N; }

class RotatedPlanes : public ::testing::TestWithParam<TPlanesCase> {};

TEST_P(RotatedPlanes, EveryPairInLexicographicOrder) {
  const TPlanesCase& Case = GetParam();
  TRotatedEvolvent Family(Case.N, 3, 1);
  ASSERT_EQ(Family.GetNumOfPlanes(), static_cast<int>(Case.Planes.size()));
  for (int p = 0; p < Family.GetNumOfPlanes(); p++) {
    const int* Axes = Family.GetPlaneAxes(p);
    EXPECT_EQ((std::vector<int>{Axes[0], Axes[1]}), Case.Planes[p]) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RotatedPlanes,
                         ::testing::Values(TPlanesCase{2, {{0, 1}}},
                                           TPlanesCase{
                                               3, {{0, 1}, {0, 2}, {1, 2}}},
                                           TPlanesCase{5,
                                                       {{0, 1},
                                                        {0, 2},
                                                        {0, 3},
                                                        {0, 4},
                                                        {1, 2},
                                                        {1, 3},
                                                        {1, 4},
                                                        {2, 3},
                                                        {2, 4},
                                                        {3, 4}}}));

TEST(RotatedFamily, HalfPowersForM2) {
  TRotatedEvolvent Family(2, 2, 1);
  const double* Powers = Family.GetHalfPowers();
  EXPECT_EQ((std::vector<double>(Powers, Powers + 4)),
            (std::vector<double>{1.0, 0.5, 0.25, 0.125}));
}

TEST(RotatedFamily, HalfPowersReachHalfACellForM15) {
  TRotatedEvolvent Family(2, 15, 1);
  EXPECT_EQ(Family.GetHalfPowers()[16], std::ldexp(1.0, -16));
}

TEST(RotatedFamily, MemberImagesAtZeroForN3M2) {
  TRotatedEvolvent Family(3, 2, 2);
  SetUnitBox(Family);
  struct {
    int Member;
    std::vector<int> Eighths;
  } const Cases[] = {
      {0, {-3, -3, -3}},  // the plain curve
      {1, {1, -3, -3}},   // plane (0, 1)
      {2, {1, -3, -3}},   // plane (0, 2)
      {3, {-3, 1, -3}},   // plane (1, 2)
      {4, {1, -3, -3}},   // plane (0, 1) again
  };
  for (const auto& Case : Cases) {
    std::vector<double> Point(3);
    Family.GetFamilyImage(0.0, Case.Member, Point.data());
    EXPECT_EQ(Point, InEighths(Case.Eighths)) << "member " << Case.Member;
  }
}

TEST(RotatedFamily, TurnedMemberFollowsTheTurnedCurve) {
  // Member 1 of N = 3 turns plane (0, 1) about (-h, -h): (p, q) goes to
  // (-q - 2h, p), applied to every centre of the plain curve.
  TRotatedEvolvent Family(3, 2, 2);
  TEvolvent Plain(3, 2);
  SetUnitBox(Family);
  SetUnitBox(Plain);
  const double h = 0.125;
  for (int k = 0; k < 64; k++) {
    const double x = k / 64.0;
    const std::vector<double> P = Image(Plain, x);
    std::vector<double> Turned(3);
    Family.GetFamilyImage(x, 1, Turned.data());
    EXPECT_EQ(Turned, (std::vector<double>{-P[1] - 2 * h, P[0], P[2]}))
        << "k = " << k;
  }
}

TEST(RotatedFamily, OnePlaneFamilyIsThePlainCurveForEveryIndex) {
  TRotatedEvolvent Family(2, 3, 1);
  TEvolvent Plain(2, 3);
  const double A[2] = {-2.2, 0.0};
  const double B[2] = {1.8, 5.0};
  Family.SetBox(A, B);
  Plain.SetBox(A, B);
  for (double x : {0.0, 0.3, 0.71, 1.0}) {
    for (int Index = 0; Index < 4; Index++) {
      std::vector<double> Point(2);
      Family.GetFamilyImage(x, Index, Point.data());
      EXPECT_EQ(Point, Image(Plain, x)) << "x = " << x << ", index " << Index;
    }
  }
  // Hence with the plain range check too.
  double Point[2];
  ExpectFailure([&] { Family.GetFamilyImage(1.5, 1, Point); },
                "TEvolvent::GetImage", "x is out of range");
}

TEST(RotatedFamily, MemberZeroChecksTheRange) {
  TRotatedEvolvent Family(3, 2, 3);
  SetUnitBox(Family);
  double Point[3];
  ExpectFailure(
      [&] { Family.GetFamilyImage(std::nextafter(0.0, -1.0), 0, Point); },
      "TEvolvent::GetImage", "x is out of range");
}

class RotatedPreimages : public ::testing::TestWithParam<TDensity> {};

// For every cell centre and every member k < L: the image under member k,
// taken back by GetAllPreimages, gives the cell's left end in x[k]; exactly
// L values are written.
TEST_P(RotatedPreimages, PreimageInvertsEveryMembersImage) {
  const int N = GetParam().N;
  const int m = GetParam().m;
  const int L = N * (N - 1) / 2;
  TRotatedEvolvent Family(N, m, L);
  const double A[MaxDimension] = {-2.2, -2.2, 0.0, -1.0, 3.0};
  const double B[MaxDimension] = {1.8, 1.8, 1.0, 1.0, 7.5};
  Family.SetBox(A, B);
  const double Cells = std::ldexp(1.0, N * m);
  const double Sentinel = -7.0;
  for (int k = 0; k < static_cast<int>(Cells); k++) {
    const double x = k / Cells;
    for (int Member = 0; Member < L; Member++) {
      double Point[MaxDimension];
      Family.GetFamilyImage(x, Member, Point);
      std::vector<double> Preimages(L + 1, Sentinel);
      Family.GetAllPreimages(Point, Preimages.data());
      ASSERT_EQ(Preimages[Member], x) << "k = " << k << ", member " << Member;
      ASSERT_EQ(Preimages[L], Sentinel) << "wrote past L values";
      for (int j = 0; j < L; j++)
        ASSERT_NE(Preimages[j], Sentinel) << "member " << j << " not written";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, RotatedPreimages,
                         ::testing::Values(TDensity{2, 3}, TDensity{3, 2},
                                           TDensity{3, 3}, TDensity{4, 2},
                                           TDensity{5, 2}),
                         DensityName);

}  // namespace
