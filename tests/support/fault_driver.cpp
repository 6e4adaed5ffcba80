// pelvaro for the system tests: the real entry (runProcess) with the sample
// objective wrapped so that it fails on demand, and optionally the results
// file switched on. Its own settings come from the environment, so the
// command line is exactly the program's:
//   PELVARO_FAULT        none (unset), throw, alloc, exit, abort, slow,
//                        sigterm or segv
//   PELVARO_FAULT_RANK   the rank that fails (default 1), or "children" for
//                        every rank but the top
//   PELVARO_FAULT_AFTER  the call of that rank's objective that fails
//                        (default 50); in slow mode, the pause of every call
//                        in microseconds
//   PELVARO_PRINT_FILE   1: the top process appends its records to
//                        "optim.dat" (the program never does)
// throw raises TException("injectedObjective", "Injected failure"), alloc
// raises std::bad_alloc, exit ends the process at once without MPI, abort
// kills it with SIGABRT, slow delays every evaluation of every rank (a long
// search to interrupt from outside), sigterm sends SIGTERM to the failing
// rank itself once, at that call (a stop request that lands at a known
// point of a search), segv crashes it with SIGSEGV inside the call.
// With a fault set, every process writes its pid to "rank<R>.pid" in the
// working directory before MPI starts, so that a test can watch or kill any
// rank.
//
// Borrows the driver's entry and the sample objective.
#include <mpi.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "exception.h"
#include "samples/entry.h"
#include "samples/problem.h"

namespace {

std::string Setting(const char* Name, const char* Default) {
  const char* Value = std::getenv(Name);
  return Value != nullptr ? Value : Default;
}

const std::string Mode = Setting("PELVARO_FAULT", "none");
const std::string FaultRank = Setting("PELVARO_FAULT_RANK", "1");
const long FaultAfter = std::atol(Setting("PELVARO_FAULT_AFTER", "50").c_str());
long Calls = 0;

bool IsFailingRank(int Rank) {
  if (FaultRank == "children") return Rank != 0;
  return Rank == std::atoi(FaultRank.c_str());
}

double injectedObjective(const double* y) {
  if (Mode == "none") return rastrigin(y);
  if (Mode == "slow") {
    usleep(static_cast<useconds_t>(FaultAfter));
    return rastrigin(y);
  }
  int Rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  if (IsFailingRank(Rank) && ++Calls >= FaultAfter) {
    if (Mode == "throw") PELVARO_THROW("injectedObjective", "Injected failure");
    if (Mode == "alloc") throw std::bad_alloc();
    if (Mode == "exit") std::_Exit(7);
    if (Mode == "abort") std::abort();
    if (Mode == "sigterm" && Calls == FaultAfter) std::raise(SIGTERM);
    if (Mode == "segv") std::raise(SIGSEGV);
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
  if (Mode != "none") {
    const std::string PidFile =
        "rank" + std::to_string(LauncherRank()) + ".pid";
    if (FILE* File = std::fopen(PidFile.c_str(), "w")) {
      std::fprintf(File, "%d\n", static_cast<int>(getpid()));
      std::fclose(File);
    }
  }
  return runProcess(argc, argv, injectedObjective,
                    Setting("PELVARO_PRINT_FILE", "0") == "1");
}
