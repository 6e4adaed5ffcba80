// Evolvents: the curve's subcube rules, the walk from [0, 1] down the levels
// of subdivision and back, and the two families built on them.
//
// Owns nothing beyond each object's buffer of N doubles. Borrows TException
// for its checks. Every floating-point step below is written in the order
// that other builds of the same rules use, so that trial points agree to the
// last bit: keep each operation as it is (no hoisting of products, no fused
// forms; the build disables contraction).
#include "evolvent.h"

#include <cmath>
#include <cstdint>

#include "exception.h"

namespace {

// Allowed densities. Below 2 levels the curve is too coarse to be useful;
// 15 already passes what a double x can resolve once N*m > 53, and keeps the
// rotated family's table of 2^-i, i <= m + 1, within its 17 entries. A curve
// of more than MaxDimensionAtAnyDensity coordinates is held to N*m <=
// CurveBits (MaxDensity).
constexpr int HighestDensity = 15;
constexpr int MinDensity = 2;

}  // namespace

// ---------------------------------------------------------------- TEvolvent

TEvolvent::TEvolvent(int N, int m)
    : m(0),
      N(0),
      A(),
      B(),
      y(nullptr),
      SubcubeCount(0),
      CentreU(),
      CentreV(),
      CentreL(),
      BoxVersion(0),
      DigitScale(0),
      HalfCell(0) {
  if (N < 1 || N > MaxDimension)
    PELVARO_THROW("TEvolvent::TEvolvent", "N is out of range");
  this->N = N;
  y = new double[N]();
  if (m < MinDensity || m > MaxDensity(N)) {
    // A constructor that throws gets no destructor: release the buffer here.
    delete[] y;
    y = nullptr;
    PELVARO_THROW("TEvolvent::TEvolvent", "m is out of range");
  }
  this->m = m;
  SubcubeCount = 1.0;
  for (int i = 0; i < N; i++) SubcubeCount = SubcubeCount * 2;
  // The table is SubcubeCentre itself, so a look-up gives what the call
  // would; N = 1 never reaches it.
  const int Subcubes = 1 << N;
  CentreU.assign(Subcubes, 0);
  CentreV.assign(Subcubes, 0);
  CentreL.assign(Subcubes, 0);
  for (int s = 0; s < Subcubes; s++) {
    int u[MaxDimension], v[MaxDimension], l = 0;
    SubcubeCentre(s, N, u, v, &l);
    std::uint32_t U = 0, V = 0;
    for (int i = 0; i < N; i++) {
      if (u[i] < 0) U |= std::uint32_t{1} << i;
      if (v[i] < 0) V |= std::uint32_t{1} << i;
    }
    CentreU[s] = U;
    CentreV[s] = V;
    CentreL[s] = static_cast<unsigned char>(l);
  }
  if (N * m <= 62) DigitScale = std::ldexp(1.0, N * m);
  HalfCell = std::ldexp(1.0, -(m + 1));
}

TEvolvent::~TEvolvent() { delete[] y; }

int TEvolvent::MaxDensity(int N) {
  return N <= MaxDimensionAtAnyDensity ? HighestDensity : CurveBits / N;
}

int TEvolvent::FirstLevelPastDensity(const int* LevelDims, int Levels, int m) {
  for (int i = 0; i < Levels; i++) {
    const int N = LevelDims[i];
    if (N >= 1 && N <= MaxDimension && m > MaxDensity(N)) return i;
  }
  return -1;
}

void TEvolvent::SetBox(const double* A, const double* B) {
  BoxVersion++;
  for (int i = 0; i < N; i++) {
    this->A[i] = A[i];
    this->B[i] = B[i];
  }
}

void TEvolvent::GetImage(const double& x, double* y) {
  // Written as "not inside" so that a NaN is refused too.
  if (!(x >= 0 && x <= 1))
    PELVARO_THROW("TEvolvent::GetImage", "x is out of range");
  CurveToCube(x);
  CubeToBox();
  for (int i = 0; i < N; i++) y[i] = this->y[i];
}

void TEvolvent::SubcubeCentre(double s, int n, int* u, int* v, int* l) {
  int Axis = 0;
  int q = 1;
  if (s == 0) {
    // First subcube: every side negative, turn on the last axis.
    *l = n - 1;
    for (int i = 0; i < n; i++) u[i] = v[i] = -1;
    return;
  }
  if (s == SubcubeCount - 1) {
    // Last subcube: the curve leaves along the first axis.
    *l = n - 1;
    u[0] = v[0] = 1;
    for (int i = 1; i < n; i++) u[i] = v[i] = -1;
    v[n - 1] = 1;
    return;
  }
  // Reflected Gray code of s, most significant bit first; the bit where s
  // sits just at or just below a power of two gives the turn axis.
  double f = SubcubeCount;
  int k1 = -1;
  int k2;
  for (int i = 0; i < n; i++) {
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
  v[n - 1] = -v[n - 1];
  *l = Axis;
}

void TEvolvent::SubcubeNumber(double* s, const int* u, int* v, int* l) {
  double f = SubcubeCount;
  double Number = 0;
  int k1 = -1;
  int k2;
  int Axis = 0;  // last i with k2 >= 0; always set when Number > 0
  int l1 = 0;    // last i with k2 < 0
  for (int i = 0; i < N; i++) {
    f = f / 2;
    k2 = -k1 * u[i];
    v[i] = u[i];
    k1 = k2;
    if (k2 < 0) {
      l1 = i;
    } else {
      Number = Number + f;
      Axis = i;
    }
  }
  if (Number == 0) {
    Axis = N - 1;
  } else {
    v[N - 1] = -v[N - 1];
    if (Number == SubcubeCount - 1) {
      Axis = N - 1;
    } else if (l1 == N - 1) {
      v[Axis] = -v[Axis];
    } else {
      Axis = l1;
    }
  }
  *s = Number;
  *l = Axis;
}

double* TEvolvent::CurveToCube(double x) {
  if (N == 1) {
    y[0] = x - 0.5;
    return y;
  }
  // Outside [0, 1] (NaN included) the digits are not digits any more: only
  // the rules themselves say what comes out.
  if (!(x >= 0 && x <= 1)) return CurveToCubeByRules(x);
  // The level digits of the rules, s_j = trunc(d) with d = d * 2^N and then
  // d = d - s_j, are exact operations on x (scaling by a power of two,
  // truncation, and a subtraction that Sterbenz's lemma makes exact), so
  // s_j is digit j of x in base 2^N: bits (m-1-j)*N .. of the integer
  // trunc(x * 2^(N*m)), itself exact while N*m <= 62. x = 1 takes the last
  // subcube at every level, as in the rules.
  int Digits[HighestDensity];
  const int Last = (1 << N) - 1;
  if (x == 1) {
    for (int j = 0; j < m; j++) Digits[j] = Last;
  } else if (DigitScale != 0) {
    const std::uint64_t Bits = static_cast<std::uint64_t>(x * DigitScale);
    for (int j = 0; j < m; j++)
      Digits[j] = static_cast<int>((Bits >> ((m - 1 - j) * N)) & Last);
  } else {
    double d = x;
    for (int j = 0; j < m; j++) {
      d = d * SubcubeCount;
      const double Digit = std::trunc(d);
      d = d - Digit;
      Digits[j] = static_cast<int>(Digit);
    }
  }
  // The rules' sign vectors as bit sets (bit i set: coordinate i is -1),
  // level after level: swap of entries 0 and t, the products with w, the
  // new w, the new axis t.
  const unsigned All = static_cast<unsigned>(Last);
  unsigned w = 0;  // w[i] = 1 everywhere
  int t = 0;
  unsigned Signs[MaxDimension] = {};
  for (int j = 0; j < m; j++) {
    const int s = Digits[j];
    unsigned u = CentreU[s];
    unsigned v = CentreV[s];
    // Without branches: the digits are as good as random.
    const unsigned Swap = 1u | (1u << t);
    u ^= ((u ^ (u >> t)) & 1u) * Swap;
    v ^= ((v ^ (v >> t)) & 1u) * Swap;
    const int l = CentreL[s];
    t = l == 0 ? t : (l == t ? 0 : l);
    u ^= w;              // u[i] = u[i] * w[i]
    w = ~(v ^ w) & All;  // w[i] = -v[i] * w[i]
    for (int i = 0; i < N; i++) Signs[i] = (Signs[i] << 1) | ((u >> i) & 1u);
  }
  // The rules add u[i] * r with r = 2^-(j+2) at level j, starting from 0.
  // Every partial sum is a multiple of 2^-(m+1) below 1/2 in magnitude, so
  // each addition is exact and the result is the exact sum: with the signs
  // as the bits of Signs[i] (set for -1, level 0 first), that sum is
  // (2^m - 1 - 2 * Signs[i]) * 2^-(m+1), never zero, and so is this.
  const int Top = (1 << m) - 1;
  for (int i = 0; i < N; i++)
    y[i] = static_cast<double>(Top - 2 * static_cast<int>(Signs[i])) * HalfCell;
  return y;
}

double* TEvolvent::CurveToCubeByRules(double x) {
  int u[MaxDimension];
  int v[MaxDimension];
  int w[MaxDimension];
  double d = x;
  double r = 0.5;
  double s;
  int t = 0;
  int l;
  for (int i = 0; i < N; i++) {
    w[i] = 1;
    y[i] = 0;
  }
  // x = 1 has no next digit; it is sent down the last subcube of every
  // level, so it lands in the last cell.
  const bool IsEnd = (x == 1);
  for (int j = 0; j < m; j++) {
    if (IsEnd) {
      s = SubcubeCount - 1;
      d = 0;
    } else {
      d = d * SubcubeCount;
      s = std::trunc(d);
      d = d - s;
    }
    SubcubeCentre(s, N, u, v, &l);
    int Swap = u[0];
    u[0] = u[t];
    u[t] = Swap;
    Swap = v[0];
    v[0] = v[t];
    v[t] = Swap;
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
  return y;
}

double TEvolvent::CubeToCurve() {
  if (N == 1) return y[0] + 0.5;
  int u[MaxDimension];
  int v[MaxDimension];
  int w[MaxDimension];
  double r = 0.5;
  double r1 = 1;
  double x = 0;
  double s;
  int t = 0;
  int l;
  for (int i = 0; i < N; i++) w[i] = 1;
  for (int j = 0; j < m; j++) {
    r = r / 2;
    for (int i = 0; i < N; i++) {
      // A coordinate of exactly 0 lies on the upper side.
      u[i] = y[i] < 0 ? -1 : 1;
      y[i] = y[i] - u[i] * r;
      u[i] = u[i] * w[i];
    }
    int Swap = u[0];
    u[0] = u[t];
    u[t] = Swap;
    SubcubeNumber(&s, u, v, &l);
    Swap = v[0];
    v[0] = v[t];
    v[t] = Swap;
    for (int i = 0; i < N; i++) w[i] = -v[i] * w[i];
    if (l == 0)
      l = t;
    else if (l == t)
      l = 0;
    t = l;
    r1 = r1 / SubcubeCount;
    x = x + r1 * s;
  }
  return x;
}

void TEvolvent::CubeToBox() {
  for (int i = 0; i < N; i++) y[i] = (B[i] - A[i]) * y[i] + (A[i] + B[i]) / 2;
}

double TEvolvent::GetPreimage(const double* y) {
  for (int i = 0; i < N; i++) this->y[i] = y[i];
  BoxToCube();
  const double Left = CubeToCurve();
  if (N == 1) return Left;
  // A stretch is 2^-(N*m) long.
  return Left + std::ldexp(0.5, -N * m);
}

void TEvolvent::BoxToCube() {
  for (int i = 0; i < N; i++) y[i] = (y[i] - (A[i] + B[i]) / 2) / (B[i] - A[i]);
}

// --------------------------------------------------------- TShiftedEvolvent

TShiftedEvolvent::TShiftedEvolvent(int N, int m, int L)
    : TEvolvent(N, m), L(0) {
  // The base is complete here, so its destructor releases the buffer if
  // this throws.
  if (L < 0 || L > m)
    PELVARO_THROW("TShiftedEvolvent::TShiftedEvolvent", "L is out of range");
  this->L = L;
}

TShiftedEvolvent::~TShiftedEvolvent() {}

// Deliberately empty: this family keeps its size only; no shifted member is
// defined, and nothing in the engine asks for one.
void TShiftedEvolvent::GetFamilyImage(const double& /*x*/,
                                      int /*EvolventIndex*/, double* /*y*/) {}

// Deliberately empty, like GetFamilyImage: x is left as the caller had it.
void TShiftedEvolvent::GetAllPreimages(const double* /*y*/, double* /*x*/) {}

// --------------------------------------------------------- TRotatedEvolvent

TRotatedEvolvent::TRotatedEvolvent(int N, int m, int L)
    : TEvolvent(N, m), L(0), NumOfPlanes(0), PlaneAxes(), HalfPowers() {
  NumOfPlanes = N * (N - 1) / 2;
  // One plane per rotated member; N = 1 has no plane and always fails.
  // The base is complete here, so its destructor releases the buffer.
  if (L < 1 || L > NumOfPlanes)
    PELVARO_THROW("TRotatedEvolvent::TRotatedEvolvent", "L is out of range");
  this->L = L;
  BuildPlanes();
  HalfPowers[0] = 1;
  for (int i = 1; i <= m + 1; i++) HalfPowers[i] = HalfPowers[i - 1] / 2;
}

TRotatedEvolvent::~TRotatedEvolvent() {}

void TRotatedEvolvent::BuildPlanes() {
  // Every pair a < b in lexicographic order: (0, 1), (0, 2), .., (N-2, N-1).
  // Plain nested loops: a walk that only moves its first axis on after the
  // second reaches N - 1 would, for N = 2, step on past (0, 1) to (1, 2).
  int p = 0;
  for (int a = 0; a < N - 1; a++)
    for (int b = a + 1; b < N; b++) {
      PlaneAxes[p][0] = a;
      PlaneAxes[p][1] = b;
      p++;
    }
}

void TRotatedEvolvent::TurnBuffer(int p) {
  // Shifting by h first puts the cell centres (odd multiples of h) on the
  // lattice of even multiples, which a quarter turn about the origin keeps;
  // the turned coordinate's range moves by one cell, so the image of a cell
  // at the top of b lands one cell below the cube on a.
  const double h = HalfPowers[m + 1];
  const int a = PlaneAxes[p][0];
  const int b = PlaneAxes[p][1];
  for (int i = 0; i < N; i++) y[i] = y[i] + h;
  const double OldA = y[a];
  y[a] = -y[b];
  y[b] = OldA;
  for (int i = 0; i < N; i++) y[i] = y[i] - h;
}

void TRotatedEvolvent::UnturnBuffer(int p) {
  // The same shift around the reverse turn, so that the preimage inverts
  // TurnBuffer exactly on cell centres.
  const double h = HalfPowers[m + 1];
  const int a = PlaneAxes[p][0];
  const int b = PlaneAxes[p][1];
  for (int i = 0; i < N; i++) y[i] = y[i] + h;
  const double OldA = y[a];
  y[a] = y[b];
  y[b] = -OldA;
  for (int i = 0; i < N; i++) y[i] = y[i] - h;
}

void TRotatedEvolvent::GetFamilyImage(const double& x, int EvolventIndex,
                                      double* y) {
  if (EvolventIndex == 0 || L == 1) {
    GetImage(x, y);
    return;
  }
  CurveToCube(x);
  TurnBuffer((EvolventIndex - 1) % NumOfPlanes);
  CubeToBox();
  for (int i = 0; i < N; i++) y[i] = this->y[i];
}

void TRotatedEvolvent::GetAllPreimages(const double* y, double* x) {
  for (int i = 0; i < N; i++) this->y[i] = y[i];
  BoxToCube();
  x[0] = CubeToCurve();
  // L counts the members with member 0, as GetFamilyImage reads L = 1 as the
  // plain curve alone: members 1..L-1 follow, L values in all.
  for (int k = 1; k < L; k++) {
    for (int i = 0; i < N; i++) this->y[i] = y[i];
    BoxToCube();
    UnturnBuffer((k - 1) % NumOfPlanes);
    x[k] = CubeToCurve();
  }
}
