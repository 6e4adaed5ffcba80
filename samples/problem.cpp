// The sample objective and its box.
#include "samples/problem.h"

#include <cmath>

double rastrigin(const double* y) {
  double Sum = 0;
  for (int i = 0; i < 4; i++)
    Sum += (y[i] * y[i] - 10 * std::cos(6.28318530718 * y[i])) + 10;
  return Sum;
}

void initBounds(double* A, double* B) { initBounds(A, B, 5); }

void initBounds(double* A, double* B, int N) {
  for (int i = 0; i < N; i++) {
    A[i] = -2.2;
    B[i] = 1.8;
  }
}
