// The main of the system tests: the launcher settings of the build
// (MPI_ENVIRONMENT, "NAME=value ...", leak checks off for OpenMPI's own
// allocations included) are applied to this process first, so that every
// job a test starts inherits them.
#include <gtest/gtest.h>

#include "support/test_support.h"

int main(int argc, char** argv) {
  testsupport::SetMpiEnvironment(MPI_ENVIRONMENT);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
