// pelvaro's run of the sample problem with the results file switched on:
// the same defaults, command line and error report as the program, but its
// TProcess is built with IsPrintFile, so the top process appends its
// records to "optim.dat". The program itself never writes that file; the
// file tests need a process that does.
//
// Borrows the driver's command line and sample problem and the process
// tree.
#include <mpi.h>

#include <cstdio>

#include "samples/cmdline.h"
#include "exception.h"
#include "samples/problem.h"
#include "process.h"

int main(int argc, char** argv) {
  double A[5], B[5];
  initBounds(A, B);
  TaskFunction F[1] = {rastrigin};
  int DimInTaskLevel[5] = {4, 0, 0, 0, 0};
  int ChildInProcLevel[5] = {0, 0, 0, 0, 0};
  int MaxNumOfPoints[5] = {7000000, 1000000, 1000000, 1000000, 1000000};
  double Eps[5] = {0.01, 0.01, 0.01, 0.01, 0.01};
  int dimension = 4, NumOfTaskLevels = 1, m = 10;
  double r = 2.3;

  MPI_Init(&argc, &argv);
  try {
    parseArguments(argc, argv, &dimension, &r, &m, &NumOfTaskLevels, Eps,
                   DimInTaskLevel, ChildInProcLevel, MaxNumOfPoints);
    TProcess* Process =
        new TProcess(dimension, A, B, 1, F, NumOfTaskLevels, DimInTaskLevel,
                     ChildInProcLevel, MaxNumOfPoints, Eps, r, m, true, false);
    Process->Solve();
    delete Process;
    MPI_Finalize();
    return 0;
  } catch (TException e) {
    std::printf("\nEXCEPTION in file: %s, line %d, function: %s", e.GetFile(),
                e.GetLine(), e.GetFunction());
    std::printf("\nDESCRIPTION: %s", e.GetDescription());
  } catch (...) {
    std::printf("\nUNKNOWN EXCEPTION !!!");
  }
  std::fflush(stdout);
  MPI_Abort(MPI_COMM_WORLD, 1);
  MPI_Finalize();
  return 1;
}
