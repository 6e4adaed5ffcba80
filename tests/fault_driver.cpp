// pelvaro with an objective that fails inside a child's search, to show that
// an error on any process ends the whole job with its report.
#include <mpi.h>

#include "samples/entry.h"
#include "exception.h"
#include "samples/problem.h"

namespace {

int Calls = 0;

// The sample objective, until a process below the top has evaluated it 50
// times.
double injectedObjective(const double* y) {
  int Rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  if (Rank != 0 && ++Calls > 50)
    PELVARO_THROW("injectedObjective", "Injected failure");
  return rastrigin(y);
}

}  // namespace

int main(int argc, char** argv) {
  return runProcess(argc, argv, injectedObjective);
}
