// Evolvents: the mapping between [0, 1] and the box of one task level along
// a Peano-type space-filling curve, and its two families.
//
// Owns: TEvolvent (the plain curve, approximated to m levels of subdivision
// of the cube into 2^N subcubes, so to 2^(N*m) cells), TShiftedEvolvent and
// TRotatedEvolvent (families built on its inner operations). Each object owns
// one working buffer of N doubles, allocated once in the constructor; every
// operation works in it, so one object serves one computation at a time.
// Borrows: MaxDimension (common.h) and TException with PELVARO_THROW
// (exception.h) for the few checks it makes.
//
// Coordinates: the unit cube is [-1/2, 1/2]^N centred at the origin; the box
// is the product of [A[i], B[i]]. The search must give the same trials to the
// last bit on every build, so the arithmetic of the inner operations follows
// the curve's rules operation by operation: do not regroup it.
#ifndef PELVARO_SRC_EVOLVENT_H_
#define PELVARO_SRC_EVOLVENT_H_

#include <cstdint>
#include <vector>

#include "common.h"

class TEvolvent {
 public:
  // N: dimension, 1..MaxDimension; m: subdivision levels, 2..MaxDensity(N).
  // Checked in this order, first failure wins; both throw TException from
  // "TEvolvent::TEvolvent": "N is out of range", "m is out of range". The box
  // is left unset (all zero): call SetBox before the first image. Builds the
  // subcube tables of 2^N entries (9 bytes each).
  TEvolvent(int N, int m);
  // Virtual so that a family can be deleted through a TEvolvent pointer.
  virtual ~TEvolvent();
  TEvolvent(const TEvolvent&) = delete;
  TEvolvent& operator=(const TEvolvent&) = delete;

  // Copies the first N lower bounds A and upper bounds B. Checks nothing:
  // A[i] > B[i] or A[i] == B[i] simply give a mirrored or flat image. May be
  // called again at any time.
  void SetBox(const double* A, const double* B);

  // Image of x in the box: the centre of the cell of x (for N = 1 the exact
  // point A[0] + (B[0] - A[0])*x, not snapped to a cell). x = 1 gives the
  // last cell. y receives N values. Throws TException from
  // "TEvolvent::GetImage" with "x is out of range" for x < 0, x > 1 or NaN;
  // both ends are accepted.
  void GetImage(const double& x, double* y);

  // A point of [0, 1] whose image is the centre of the cell of the box
  // point y (N values): the middle of the cell's stretch, so that it lies
  // strictly between the stretch's ends (for N = 1 the exact inverse).
  // Checks nothing.
  double GetPreimage(const double* y);

  // Largest m of a curve of N coordinates (1..MaxDimension): 15 up to
  // MaxDimensionAtAnyDensity coordinates, CurveBits / N above, so that the
  // 2^(N*m) cells of a wider curve have exact ends and midpoints in x.
  static int MaxDensity(int N);
  // The first of Levels levels (from 0) whose coordinates LevelDims[i]
  // cannot take m (MaxDensity), -1 when every level can. An entry outside
  // 1..MaxDimension is passed over: its own check refuses it.
  static int FirstLevelPastDensity(const int* LevelDims, int Levels, int m);

  int GetN() const { return N; }
  int Getm() const { return m; }
  // Number of SetBox calls so far: equal counts mean an unchanged box, so a
  // caller may keep an image it computed.
  unsigned long GetBoxVersion() const { return BoxVersion; }

 protected:
  // Writes the centre of the cell of x (cube coordinates) into the buffer
  // and returns the buffer. No range check: x outside [0, 1] gives a
  // meaningless point.
  double* CurveToCube(double x);
  // Reads a point of the unit cube from the buffer, destroying it, and
  // returns the left end k/2^(N*m) of the stretch of [0, 1] whose image is
  // the point's cell (for N = 1 the exact inverse y[0] + 1/2).
  double CubeToCurve();
  // Buffer in place, cube to box: y = (B - A)*y + (A + B)/2.
  void CubeToBox();
  // Buffer in place, box to cube: y = (y - (A + B)/2)/(B - A). A flat
  // coordinate (A == B) divides by zero.
  void BoxToCube();
  // Subcube number s (0..2^N - 1) to its side signs u (n entries, -1 or +1:
  // on which side of the parent's centre it lies), the reflection signs v
  // and the turn axis l of the curve inside it. n is always N.
  void SubcubeCentre(double s, int n, int* u, int* v, int* l);
  // Inverse of SubcubeCentre: side signs u to the number s, the reflection
  // signs v and the axis l.
  void SubcubeNumber(double* s, const int* u, int* v, int* l);

  int m;
  int N;
  double A[MaxDimension];
  double B[MaxDimension];
  // Working buffer of N doubles: the latest point, in cube or box units.
  double* y;
  // 2^N, the number of subcubes of one level; an exact integer.
  double SubcubeCount;

 private:
  // CurveToCube step by step as the rules give it, for every x; the fast
  // path covers [0, 1] and agrees with it bit for bit.
  double* CurveToCubeByRules(double x);

  // SubcubeCentre of every subcube number s = 0 .. 2^N - 1, computed once,
  // its sign vectors as bit sets (bit i set: entry i is -1) and its axis:
  // the image looks them up instead of deriving them at each of its m
  // levels. 2^N entries each, sized in the constructor.
  std::vector<std::uint32_t> CentreU;
  std::vector<std::uint32_t> CentreV;
  std::vector<unsigned char> CentreL;
  // Counts the SetBox calls.
  unsigned long BoxVersion;
  // 2^(N*m) when N*m <= 62, so that the m digits of x in base 2^N are the
  // bits of the integer x * 2^(N*m); 0 otherwise.
  double DigitScale;
  // 2^-(m+1), half the side of a cell.
  double HalfCell;
};

// Family of shifted evolvents: a plain evolvent with a family size L. Nothing
// in the engine builds one; its family operations are deliberately empty.
class TShiftedEvolvent : public TEvolvent {
 public:
  // Base checks first (with the base's messages), then L < 0 or L > m throws
  // TException from "TShiftedEvolvent::TShiftedEvolvent" with "L is out of
  // range"; the base's buffer is released on the way out.
  TShiftedEvolvent(int N, int m, int L);
  ~TShiftedEvolvent() override;

  // Empty by design: leave y and the object unchanged.
  void GetFamilyImage(const double& x, int EvolventIndex, double* y);
  // Empty by design: leave x and the object unchanged.
  void GetAllPreimages(const double* y, double* x);

  int GetL() const { return L; }

 protected:
  int L;
};

// Family of rotated evolvents: member 0 is the plain curve; member k >= 1 is
// the same curve turned a quarter turn in plane (k - 1) mod NumOfPlanes of
// two coordinates.
class TRotatedEvolvent : public TEvolvent {
 public:
  // Base checks first (with the base's messages); then L < 1 or L >
  // N*(N - 1)/2 throws TException from "TRotatedEvolvent::TRotatedEvolvent"
  // with "L is out of range" (so N = 1 always fails); the base's buffer is
  // released on the way out. L is the number of members, member 0 included.
  TRotatedEvolvent(int N, int m, int L);
  ~TRotatedEvolvent() override;

  // Image of x under member EvolventIndex (>= 0; not compared with L), in
  // the box, into y (N values). Member 0, or any member when L = 1, is
  // GetImage with its range check and "x is out of range" from
  // "TEvolvent::GetImage". A rotated member checks nothing, and its image
  // may lie up to one cell outside the box along the turned coordinate.
  void GetFamilyImage(const double& x, int EvolventIndex, double* y);
  // Preimages of the box point y (N values) under members 0..L-1, into
  // x[0..L-1]; exactly L values are written. For an image of
  // GetFamilyImage(x', k, .) x[k] is the left end of the cell of x'.
  // Checks nothing.
  void GetAllPreimages(const double* y, double* x);

  int GetL() const { return L; }
  int GetNumOfPlanes() const { return NumOfPlanes; }
  // The pair (a, b), a < b, of plane p, 0 <= p < NumOfPlanes.
  const int* GetPlaneAxes(int p) const { return PlaneAxes[p]; }
  // 2^-i for i = 0..m+1; entry m+1 is half the side of a cell.
  const double* GetHalfPowers() const { return HalfPowers; }

 protected:
  int L;
  // N*(N - 1)/2, at most MaxPlanes.
  int NumOfPlanes;
  static constexpr int MaxPlanes = MaxDimension * (MaxDimension - 1) / 2;
  // Entries 0..NumOfPlanes-1: every pair a < b in lexicographic order.
  int PlaneAxes[MaxPlanes][2];
  double HalfPowers[17];
  void BuildPlanes();

 private:
  // Quarter turn of the buffer in plane p about the point (-h, .., -h):
  // forward as the image does it, or back as the preimage undoes it.
  void TurnBuffer(int p);
  void UnturnBuffer(int p);
};

#endif  // PELVARO_SRC_EVOLVENT_H_
