# What a run leaves for scripts: the result document, the trial log, -help,
# the pictures and the class runner. Included from CMakeLists.txt beside
# this file, after the MPI settings of the suite (PELVARO_MPI_ENV).
if(NOT TARGET pelvaro_outputs)
  return()
endif()
find_package(nlohmann_json 3 REQUIRED)

# The writers without an MPI job.
add_executable(results_test results_test.cpp)
target_link_libraries(results_test PRIVATE pelvaro_outputs pelvaro_sample
  nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(results_test PRIVATE
  DATA_DIR="${PROJECT_SOURCE_DIR}/data")
gtest_discover_tests(results_test DISCOVERY_TIMEOUT 60
  TEST_PREFIX results_test. PROPERTIES TIMEOUT 120)

# pelvaro with an objective that fails on the top process mid-search.
add_executable(results_fault_driver results_fault_driver.cpp)
target_link_libraries(results_fault_driver PRIVATE pelvaro_driver)

# The real programs and scripts: pelvaro under the launcher, the picture
# scripts and the class runner under Debian's Python.
if(TARGET pelvaro-nlopt-peers)
  set(PELVARO_PEERS_BINARY $<TARGET_FILE:pelvaro-nlopt-peers>)
  set(PELVARO_PEERS_TARGET pelvaro-nlopt-peers)
else()
  set(PELVARO_PEERS_BINARY "")
  set(PELVARO_PEERS_TARGET "")
endif()
add_executable(results_e2e_test results_e2e_test.cpp)
target_link_libraries(results_e2e_test PRIVATE pelvaro_driver
  nlohmann_json::nlohmann_json GTest::gtest)
target_compile_definitions(results_e2e_test PRIVATE
  PELVARO_BINARY="$<TARGET_FILE:pelvaro>"
  EVAL_BINARY="$<TARGET_FILE:pelvaro-eval>"
  FAULT_DRIVER="$<TARGET_FILE:results_fault_driver>"
  PEERS_BINARY="${PELVARO_PEERS_BINARY}"
  TOOLS_DIR="${PROJECT_SOURCE_DIR}/scripts"
  PYTHON="/usr/bin/python3"
  MPIEXEC="${MPIEXEC_EXECUTABLE}"
  MPI_ENVIRONMENT="${PELVARO_MPI_ENV_WORDS}")
add_dependencies(results_e2e_test pelvaro pelvaro-eval results_fault_driver
  ${PELVARO_PEERS_TARGET})
gtest_discover_tests(results_e2e_test DISCOVERY_TIMEOUT 60
  TEST_PREFIX results_e2e. PROPERTIES TIMEOUT 300)
