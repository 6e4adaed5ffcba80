// Shared pieces of the command-line fuzz targets: a one-process MPI start
// (the parser asks MPI for the job's size) and a hard failure that libFuzzer
// reports as a crash with the input that caused it.
//
// Borrows only the C library and MPI; the targets link the driver's parser
// and the engine from the repository sources.
#ifndef PELVARO_FUZZ_FUZZ_COMMON_H_
#define PELVARO_FUZZ_FUZZ_COMMON_H_

#include <mpi.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

// Starts MPI once per fuzzing process as an isolated singleton: no launcher
// and no helper daemon, so that every worker of a parallel run is a job of
// one process of its own. MPI stays up until the process exits, so what
// OpenMPI allocates while it starts is kept out of the leak checks; leaks
// of the code under test are still found.
inline void StartSingletonMpi(int* argc, char*** argv) {
  setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
  setenv("OMPI_MCA_btl", "self", 0);
  __lsan_disable();
  const int Status = MPI_Init(argc, argv);
  __lsan_enable();
  if (Status != MPI_SUCCESS) {
    std::fprintf(stderr, "fuzz: MPI_Init failed\n");
    std::abort();
  }
}

// A broken promise of the code under test: print why and abort, which
// libFuzzer records as a crash together with the input.
[[noreturn]] inline void Broken(const char* What, const char* Detail = "") {
  std::fprintf(stderr, "fuzz: broken promise: %s %s\n", What, Detail);
  std::abort();
}

#endif  // PELVARO_FUZZ_FUZZ_COMMON_H_
