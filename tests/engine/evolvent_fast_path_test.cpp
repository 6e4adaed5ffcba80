// The evolvent's image against the curve's rules carried out literally, step
// by step, in double precision: for every dimension (up to MaxDimension) and
// density the image must agree to the last bit, since trial points follow
// from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/density.h"
#include "evolvent.h"

namespace {

// The rules, without any shortcut: subcube centre, the walk down m levels,
// the conversion to the box.
class TRules {
 public:
  TRules(int N, int m, const double* A, const double* B) : N(N), m(m) {
    Count = 1;
    for (int i = 0; i < N; i++) Count = Count * 2;
    for (int i = 0; i < N; i++) {
      this->A[i] = A[i];
      this->B[i] = B[i];
    }
  }

  void Image(double x, double* Out) const {
    double y[MaxDimension] = {};
    if (N == 1) {
      y[0] = x - 0.5;
    } else {
      int u[MaxDimension], v[MaxDimension], w[MaxDimension], l = 0, t = 0;
      double d = x, r = 0.5, s;
      for (int i = 0; i < N; i++) w[i] = 1;
      for (int j = 0; j < m; j++) {
        if (x == 1) {
          s = Count - 1;
          d = 0;
        } else {
          d = d * Count;
          s = std::trunc(d);
          d = d - s;
        }
        Centre(s, u, v, &l);
        std::swap(u[0], u[t]);
        std::swap(v[0], v[t]);
        if (l == 0)
          l = t;
        else if (l == t)
          l = 0;
        r = r / 2;
        t = l;
        for (int i = 0; i < N; i++) {
          u[i] = u[i] * w[i];
          w[i] = -v[i] * w[i];
          y[i] = y[i] + u[i] * r;
        }
      }
    }
    for (int i = 0; i < N; i++)
      Out[i] = (B[i] - A[i]) * y[i] + (A[i] + B[i]) / 2;
  }

 private:
  void Centre(double s, int* u, int* v, int* l) const {
    int Axis = 0, q = 1;
    if (s == 0) {
      *l = N - 1;
      for (int i = 0; i < N; i++) u[i] = v[i] = -1;
      return;
    }
    if (s == Count - 1) {
      *l = N - 1;
      u[0] = v[0] = 1;
      for (int i = 1; i < N; i++) u[i] = v[i] = -1;
      v[N - 1] = 1;
      return;
    }
    double f = Count;
    int k1 = -1, k2;
    for (int i = 0; i < N; i++) {
      f = f / 2;
      if (s >= f) {
        if (s == f && s != 1) {
          Axis = i;
          q = -1;
        }
        s = s - f;
        k2 = 1;
      } else {
        k2 = -1;
        if (s == f - 1 && s != 0) {
          Axis = i;
          q = 1;
        }
      }
      u[i] = v[i] = -k1 * k2;
      k1 = k2;
    }
    v[Axis] = v[Axis] * q;
    v[N - 1] = -v[N - 1];
    *l = Axis;
  }

  int N, m;
  double Count;
  double A[MaxDimension], B[MaxDimension];
};

class ImageAgainstRules : public ::testing::TestWithParam<TDensity> {};

TEST_P(ImageAgainstRules, BitForBit) {
  const TDensity Case = GetParam();
  // An uneven box, so that no coordinate's conversion is trivial.
  const double A5[5] = {-2.2, -1.0, 0.3, -7.5, -0.001};
  const double B5[5] = {1.8, 3.0, 0.7, 2.25, 0.002};
  double A[MaxDimension], B[MaxDimension];
  for (int i = 0; i < MaxDimension; i++) {
    A[i] = A5[i % 5] - i / 5;
    B[i] = B5[i % 5] + i / 5;
  }
  TEvolvent Evolvent(Case.N, Case.m);
  Evolvent.SetBox(A, B);
  const TRules Rules(Case.N, Case.m, A, B);
  std::vector<double> Points = {0.0,
                                1.0,
                                std::nextafter(1.0, 0.0),
                                std::nextafter(0.0, 1.0),
                                0.5,
                                0.25,
                                1e-300,
                                0.1,
                                0.2,
                                1.0 / 3};
  // Cell boundaries and their neighbours, where the digits change.
  std::mt19937_64 Random(Case.N * 100 + Case.m);
  const int Bits = Case.N * Case.m < 60 ? Case.N * Case.m : 60;
  for (int k = 0; k < 200; k++) {
    const double Cell =
        std::ldexp(static_cast<double>(Random() >> (64 - Bits)), -Bits);
    Points.push_back(Cell);
    Points.push_back(std::nextafter(Cell, 0.0));
    Points.push_back(std::nextafter(Cell, 1.0));
  }
  std::uniform_real_distribution<double> Uniform(0.0, 1.0);
  for (int k = 0; k < 2000; k++) Points.push_back(Uniform(Random));
  for (double x : Points) {
    double Got[MaxDimension], Expected[MaxDimension];
    Evolvent.GetImage(x, Got);
    Rules.Image(x, Expected);
    ASSERT_EQ(std::memcmp(Got, Expected, sizeof(double) * Case.N), 0)
        << "N " << Case.N << ", m " << Case.m << ", x " << x;
  }
}

std::vector<TDensity> AllDensities() {
  std::vector<TDensity> Cases;
  // Up to five coordinates every m; past five every m the level takes.
  for (int N = 1; N <= MaxDimension; N++)
    for (int m = 2; m <= TEvolvent::MaxDensity(N); m++) Cases.push_back({N, m});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDimensionAndDensity, ImageAgainstRules,
                         ::testing::ValuesIn(AllDensities()), DensityName);

}  // namespace
