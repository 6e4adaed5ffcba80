# Reliability suite, included from tests/CMakeLists.txt (its variables and
# targets are in scope): command-line errors and injected faults under the
# launcher, hostile files, and a valgrind run of the one-process program.
# The fuzz targets are a project of their own in fuzz/ (they need clang).

add_executable(reliability_fault_driver reliability_fault_driver.cpp)
target_link_libraries(reliability_fault_driver PRIVATE pelvaro_driver)
add_executable(reliability_printfile_driver reliability_printfile_driver.cpp)
target_link_libraries(reliability_printfile_driver PRIVATE pelvaro_driver)

# Valgrind cannot run a program built with AddressSanitizer.
find_program(PELVARO_VALGRIND valgrind)

foreach(suite faults files)
  add_executable(reliability_${suite}_test reliability_${suite}_test.cpp)
  target_link_libraries(reliability_${suite}_test PRIVATE GTest::gtest)
  target_include_directories(reliability_${suite}_test PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(reliability_${suite}_test PRIVATE
    PELVARO_BINARY="$<TARGET_FILE:pelvaro>"
    FAULT_DRIVER="$<TARGET_FILE:reliability_fault_driver>"
    PRINTFILE_DRIVER="$<TARGET_FILE:reliability_printfile_driver>"
    MPIEXEC="${MPIEXEC_EXECUTABLE}"
    MPI_ENVIRONMENT="${PELVARO_MPI_ENV_WORDS}")
  if(PELVARO_VALGRIND AND NOT PELVARO_SANITIZE)
    target_compile_definitions(reliability_${suite}_test PRIVATE
      VALGRIND="${PELVARO_VALGRIND}"
      VALGRIND_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/reliability_valgrind.supp")
  endif()
  add_dependencies(reliability_${suite}_test pelvaro reliability_fault_driver
    reliability_printfile_driver)
  gtest_discover_tests(reliability_${suite}_test DISCOVERY_TIMEOUT 60
    TEST_PREFIX reliability. PROPERTIES TIMEOUT 300)
endforeach()
