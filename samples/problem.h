// The sample problem of the pelvaro driver: the Rastrigin function of four
// variables over the box [-2.2, 1.8] in every coordinate, whose centre (-0.2)
// is not the minimizer (0, 0, 0, 0).
#ifndef PELVARO_SAMPLES_PROBLEM_H_
#define PELVARO_SAMPLES_PROBLEM_H_

// Sum over the first four coordinates of (y^2 - 10 cos(6.28318530718 y)) + 10.
// Reads exactly y[0..3] whatever the dimension; a coordinate past the
// problem's dimension reads as the zero the search keeps there, so lower
// dimensions are well defined. Global minimum 0 at the origin.
double rastrigin(const double* y);

// Fills the five entries of A with -2.2 and of B with 1.8.
void initBounds(double* A, double* B);
// The same box on the first N entries (the sample of more than five
// coordinates, whose coordinates past the fourth are flat).
void initBounds(double* A, double* B, int N);

#endif  // PELVARO_SAMPLES_PROBLEM_H_
