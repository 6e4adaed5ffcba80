// An outside program on the installed engine: its own objective of two
// variables, searched by a TProcess on one process (one level) or on three
// (two levels, two children), the result printed by the top process.
#include <mpi.h>

#include <cmath>
#include <cstdio>

#include "exception.h"
#include "process.h"

namespace {

// Minimum 0 at (0.3, -0.4), with ripples around it.
double Valley(const double* y) {
  const double a = y[0] - 0.3, b = y[1] + 0.4;
  return a * a + b * b + 0.1 * (1 - std::cos(10 * a)) * (1 - std::cos(10 * b));
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int Size = 0, Rank = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &Size);
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  const double A[2] = {-1, -1}, B[2] = {1, 1};
  const TaskFunction F[1] = {Valley};
  const bool Tree = Size == 3;
  const int Levels = Tree ? 2 : 1;
  const int Dims[2] = {Tree ? 1 : 2, 1};
  const int Children[2] = {Tree ? 2 : 0, 0};
  const int Budget[2] = {100000, 100000};
  const double Eps[2] = {0.001, 0.001};
  try {
    TProcess Process(2, A, B, 1, F, Levels, Dims, Children, Budget, Eps, 2.5,
                     10, false, true);
    Process.Solve();
    if (Rank == 0) {
      const TTrial Best = Process.GetMethod()->GetOptimEstimation();
      std::printf("outside: min = %.6f at (%.4f, %.4f)\n",
                  Best.FuncValue[Best.index], Best.y[0], Best.y[1]);
    }
  } catch (const TException& e) {
    std::printf("outside: %s: %s\n", e.GetFunction(), e.GetDescription());
    std::fflush(stdout);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  return 0;
}
