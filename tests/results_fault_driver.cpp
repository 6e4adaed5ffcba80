// pelvaro with an objective that fails at its 100th evaluation on one rank
// (0, or the rank in PELVARO_FAIL_RANK), to show what the trial log and the
// result document hold when a search ends in an error.
#include <mpi.h>

#include <cstdlib>

#include "samples/entry.h"
#include "exception.h"
#include "samples/problem.h"

namespace {

int Calls = 0;

double failingObjective(const double* y) {
  static const char* const Failing = std::getenv("PELVARO_FAIL_RANK");
  static const int FailingRank = Failing != nullptr ? std::atoi(Failing) : 0;
  int Rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  if (Rank == FailingRank && ++Calls == 100)
    PELVARO_THROW("failingObjective", "Injected failure");
  return rastrigin(y);
}

}  // namespace

int main(int argc, char** argv) {
  return runProcess(argc, argv, failingObjective);
}
