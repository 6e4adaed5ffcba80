// An example pelvaro plug-in: the Hartmann function of three variables on
// [0, 1]^3, a smooth function with four local minima whose global minimum
// -3.86278 lies at about (0.114614, 0.555649, 0.852547).
//
// Built as a shared library (target pelvaro_hartmann3); run it with
//   mpiexec -n 1 pelvaro -Plugin ./libpelvaro_hartmann3.so -Dimension 3
//       -DimInTaskLevel 3_
// It exports all three names of pelvaro_plugin.h.
#include <cmath>

#include "pelvaro_plugin.h"

namespace {

const double Alpha[4] = {1.0, 1.2, 3.0, 3.2};
const double Steep[4][3] = {
    {3.0, 10.0, 30.0}, {0.1, 10.0, 35.0}, {3.0, 10.0, 30.0}, {0.1, 10.0, 35.0}};
const double Centre[4][3] = {{0.3689, 0.1170, 0.2673},
                             {0.4699, 0.4387, 0.7470},
                             {0.1091, 0.8732, 0.5547},
                             {0.0381, 0.5743, 0.8828}};

}  // namespace

extern "C" {

double objective(const double* y) {
  double Sum = 0;
  for (int i = 0; i < 4; i++) {
    double Exponent = 0;
    for (int j = 0; j < 3; j++)
      Exponent += Steep[i][j] * (y[j] - Centre[i][j]) * (y[j] - Centre[i][j]);
    Sum += Alpha[i] * std::exp(-Exponent);
  }
  return -Sum;
}

int dimension(void) { return 3; }

void bounds(double* A, double* B) {
  for (int j = 0; j < 3; j++) {
    A[j] = 0.0;
    B[j] = 1.0;
  }
}

}  // extern "C"
