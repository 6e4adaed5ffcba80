// parseArguments: the search's variables through the option table, with
// the job's size from MPI.
#include "samples/cmdline.h"

#include <mpi.h>

#include "exception.h"

namespace {

// Writes through every pointer unchecked, so none may be null. Each exit of parseArguments goes
// through here, failures included.
void Copy(const TSearchConfig& From, int* dimension, double* r, int* m,
          int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
          int* ChildInProcLevel, int* MaxNumOfPoints) {
  *dimension = From.Dimension;
  *r = From.r;
  *m = From.m;
  *NumOfTaskLevels = From.NumOfTaskLevels;
  // Copies all five entries whatever NumOfTaskLevels says, so each caller array needs that many
  // even for a one-level run.
  for (int i = 0; i < CommandLineLevels; i++) {
    Eps[i] = From.Eps[i];
    DimInTaskLevel[i] = From.DimInTaskLevel[i];
    ChildInProcLevel[i] = From.ChildInProcLevel[i];
    MaxNumOfPoints[i] = From.MaxNumOfPoints[i];
  }
}

}  // namespace

int mpiJobSize() {
  int ProcNum = 0;
  if (MPI_Comm_size(MPI_COMM_WORLD, &ProcNum) != MPI_SUCCESS)
    PELVARO_THROW("parseArguments", "Error in MPI_Comm_size call");
  return ProcNum;
}

void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints) {
  TRunConfig Config;
  // Only the lists are seeded from the caller; the scalars' incoming values are never read, just
  // overwritten by Copy.
  for (int i = 0; i < CommandLineLevels; i++) {
    Config.Search.Eps[i] = Eps[i];
    Config.Search.DimInTaskLevel[i] = DimInTaskLevel[i];
    Config.Search.ChildInProcLevel[i] = ChildInProcLevel[i];
    Config.Search.MaxNumOfPoints[i] = MaxNumOfPoints[i];
  }
  try {
    // mpiJobSize is passed uncalled; if it throws during the parse, the handler below still copies
    // the results out.
    parseRunConfig(argc, argv, SearchOptions, &Config, mpiJobSize);
  } catch (...) {
    // Catches everything because failures may be a TException or a std::string; the bare throw
    // keeps the original type.
    Copy(Config.Search, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
         ChildInProcLevel, MaxNumOfPoints);
    throw;
  }
  // With 6 levels, the caller gets NumOfTaskLevels 6 and the first five list entries, then the
  // exception.
  if (Config.Search.NumOfTaskLevels > CommandLineLevels) {
    Copy(Config.Search, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
         ChildInProcLevel, MaxNumOfPoints);
    PELVARO_THROW("parseArguments", "NumOfTaskLevels is out of range\n");
  }
  Copy(Config.Search, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
       ChildInProcLevel, MaxNumOfPoints);
}
