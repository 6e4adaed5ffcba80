// A stored interval built by hand for the characteristic and estimate
// tests: its ends, their indices and values, and delta for N coordinates.
#ifndef PELVARO_TESTS_ENGINE_INTERVALS_H_
#define PELVARO_TESTS_ENGINE_INTERVALS_H_

#include <cmath>

#include "data.h"

inline TSearchInterval MakeInterval(double xl, double xr, int izl, double zl,
                                    int izr, double zr, int N) {
  TSearchInterval I;
  I.xl = xl;
  I.xr = xr;
  I.izl = izl;
  I.zl = zl;
  I.izr = izr;
  I.zr = zr;
  I.delta = std::pow(xr - xl, 1.0 / N);
  return I;
}

#endif  // PELVARO_TESTS_ENGINE_INTERVALS_H_
