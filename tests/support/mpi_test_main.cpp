// The main of the GoogleTest programs that run as a one-process MPI job:
// MPI is up for every test (the command line checks the job's size) and
// finalised once they are done.
#include <gtest/gtest.h>
#include <mpi.h>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  MPI_Finalize();
  return Result;
}
