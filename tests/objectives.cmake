# Objectives chosen at run time: the test classes, plug-ins, the evaluation
# command and the installed package. Included from CMakeLists.txt beside
# this file, after the MPI settings of the suite (PELVARO_MPI_ENV).

# Plug-ins for the tests, one variant of objectives_plugins.cpp each.
foreach(variant sample no_objective bad_box short_box bad_dimension)
  add_library(objectives_plugin_${variant} SHARED objectives_plugins.cpp)
  string(TOUPPER ${variant} upper)
  target_compile_definitions(objectives_plugin_${variant} PRIVATE PLUGIN_${upper})
endforeach()
# The sample objective compiled into the plug-in exactly as into the program.
target_sources(objectives_plugin_sample PRIVATE ${PROJECT_SOURCE_DIR}/samples/problem.cpp)
target_include_directories(objectives_plugin_sample PRIVATE ${PROJECT_SOURCE_DIR})

set(PELVARO_OBJECTIVES_PATHS
  DATA_DIR="${PROJECT_SOURCE_DIR}/data"
  EXAMPLE_PLUGIN="$<TARGET_FILE:pelvaro_hartmann3>"
  SAMPLE_PLUGIN="$<TARGET_FILE:objectives_plugin_sample>"
  NO_OBJECTIVE_PLUGIN="$<TARGET_FILE:objectives_plugin_no_objective>"
  BAD_BOX_PLUGIN="$<TARGET_FILE:objectives_plugin_bad_box>"
  SHORT_BOX_PLUGIN="$<TARGET_FILE:objectives_plugin_short_box>"
  BAD_DIMENSION_PLUGIN="$<TARGET_FILE:objectives_plugin_bad_dimension>")
set(PELVARO_OBJECTIVES_PLUGINS pelvaro_hartmann3 objectives_plugin_sample
  objectives_plugin_no_objective objectives_plugin_bad_box
  objectives_plugin_short_box objectives_plugin_bad_dimension)

# Evaluation, data, names, plug-in loading and selection: no MPI.
add_executable(objectives_eval_test objectives_eval_test.cpp)
target_link_libraries(objectives_eval_test PRIVATE pelvaro_objectives
  GTest::gtest GTest::gtest_main)
target_compile_definitions(objectives_eval_test PRIVATE ${PELVARO_OBJECTIVES_PATHS})
add_dependencies(objectives_eval_test ${PELVARO_OBJECTIVES_PLUGINS})
gtest_discover_tests(objectives_eval_test DISCOVERY_TIMEOUT 60
  TEST_PREFIX objectives_eval. PROPERTIES TIMEOUT 120)

# The command line's new options, as a one-process MPI job.
add_executable(objectives_cmdline_test objectives_cmdline_test.cpp support/mpi_test_main.cpp)
target_link_libraries(objectives_cmdline_test PRIVATE pelvaro_driver GTest::gtest)
add_test(NAME objectives_cmdline_test
  COMMAND ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} 1 $<TARGET_FILE:objectives_cmdline_test>)
set_tests_properties(objectives_cmdline_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "${PELVARO_MPI_ENV}")

# The real programs: pelvaro under the launcher with problems and plug-ins,
# and pelvaro-eval.
add_executable(objectives_e2e_test objectives_e2e_test.cpp)
target_link_libraries(objectives_e2e_test PRIVATE pelvaro_objectives GTest::gtest)
target_compile_definitions(objectives_e2e_test PRIVATE
  ${PELVARO_OBJECTIVES_PATHS}
  PELVARO_BINARY="$<TARGET_FILE:pelvaro>"
  EVAL_BINARY="$<TARGET_FILE:pelvaro-eval>"
  MPIEXEC="${MPIEXEC_EXECUTABLE}"
  MPI_ENVIRONMENT="${PELVARO_MPI_ENV_WORDS}")
add_dependencies(objectives_e2e_test pelvaro pelvaro-eval ${PELVARO_OBJECTIVES_PLUGINS})
gtest_discover_tests(objectives_e2e_test DISCOVERY_TIMEOUT 60
  TEST_PREFIX objectives_e2e. PROPERTIES TIMEOUT 300)

# An outside project against the installed package: install this build into
# a scratch prefix, configure, build and run the project there.
add_test(NAME objectives_outside_project
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/outside_project
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/outside_project
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DMPIEXEC=${MPIEXEC_EXECUTABLE}
    "-DMPI_ENV=${PELVARO_MPI_ENV_WORDS}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/outside_project/run.cmake)
set_tests_properties(objectives_outside_project PROPERTIES TIMEOUT 300)
