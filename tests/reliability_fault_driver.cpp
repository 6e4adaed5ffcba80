// pelvaro with faults injected into the objective, for the end-to-end fault
// tests. The program is the real entry (runProcess) with the sample
// objective wrapped; the fault is chosen by options of its own, which the
// command-line parser skips as unknown option/value pairs:
//   -Fault MODE      none (default), throw, alloc, exit, abort or slow
//   -FaultRank R     the rank that fails (default 1)
//   -FaultAfter N    the failing call of that rank's objective (default 50);
//                    in slow mode, the pause of every call in microseconds
// throw raises TException("injectedObjective", "Injected failure"), alloc
// raises std::bad_alloc, exit ends the process at once without MPI, abort
// kills it with SIGABRT, slow delays every evaluation of every rank (a long
// search to interrupt from outside).
// Every process writes its pid to "rank<R>.pid" in the working directory
// before MPI starts, so that a test can watch or kill any rank.
//
// Borrows the driver's entry and the sample objective.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "samples/entry.h"
#include "exception.h"
#include "samples/problem.h"

namespace {

std::string Mode = "none";
int FaultRank = 1;
long FaultAfter = 50;
long Calls = 0;

double injectedObjective(const double* y) {
  if (Mode == "slow") {
    usleep(static_cast<useconds_t>(FaultAfter));
    return rastrigin(y);
  }
  int Rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  if (Rank == FaultRank && ++Calls >= FaultAfter) {
    if (Mode == "throw") PELVARO_THROW("injectedObjective", "Injected failure");
    if (Mode == "alloc") throw std::bad_alloc();
    if (Mode == "exit") std::_Exit(7);
    if (Mode == "abort") std::abort();
  }
  return rastrigin(y);
}

// The rank the launcher gives this process, known before MPI starts; 0 for
// a process started without it.
int LauncherRank() {
  const char* Rank = std::getenv("OMPI_COMM_WORLD_RANK");
  return Rank != nullptr ? std::atoi(Rank) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-Fault") == 0) Mode = argv[i + 1];
    if (std::strcmp(argv[i], "-FaultRank") == 0)
      FaultRank = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "-FaultAfter") == 0)
      FaultAfter = std::atol(argv[i + 1]);
  }
  const std::string PidFile = "rank" + std::to_string(LauncherRank()) + ".pid";
  if (FILE* File = std::fopen(PidFile.c_str(), "w")) {
    std::fprintf(File, "%d\n", static_cast<int>(getpid()));
    std::fclose(File);
  }
  return runProcess(argc, argv, injectedObjective);
}
