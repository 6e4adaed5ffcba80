# The outside project's test, run with cmake -P: installs the build
# BUILD_DIR into WORK_DIR/prefix, checks what the install holds, configures
# and builds SOURCE_DIR against it alone, and runs the result and the
# installed programs under MPIEXEC with the settings MPI_ENV
# ("NAME=value ..."). Any failure ends the script with an error.
cmake_minimum_required(VERSION 3.18)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

separate_arguments(mpi_env UNIX_COMMAND "${MPI_ENV}")
foreach(item IN LISTS mpi_env)
  string(FIND "${item}" "=" eq)
  string(SUBSTRING "${item}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${item}" ${start} -1 value)
  set(ENV{${name}} "${value}")
endforeach()

# Runs a command in WORK_DIR; its standard output lands in the variable out.
function(run)
  cmake_parse_arguments(RUN "" "INPUT" "COMMAND" ${ARGN})
  set(input_args)
  if(RUN_INPUT)
    file(WRITE ${WORK_DIR}/input.txt "${RUN_INPUT}")
    set(input_args INPUT_FILE ${WORK_DIR}/input.txt)
  endif()
  execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY ${WORK_DIR}
    ${input_args} TIMEOUT 240
    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " text "${RUN_COMMAND}")
    message(FATAL_ERROR "${text}\nstatus ${rc}\n${stdout}\n${stderr}")
  endif()
  set(out "${stdout}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT "${text}" MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${text}")
  endif()
endfunction()

run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/pelvaro/process.h include/pelvaro/pelvaro_plugin.h
    bin/pelvaro bin/pelvaro-eval share/pelvaro/grishagin.csv
    share/pelvaro/gkls/gkls-5d-hard.csv share/pelvaro/README.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
file(GLOB config ${prefix}/lib*/cmake/pelvaro/pelvaroConfig.cmake)
if(NOT config)
  message(FATAL_ERROR "the install lacks the package configuration")
endif()

run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The outside objective on one level and on a tree of three processes:
# both find the minimum at (0.3, -0.4).
foreach(processes 1 3)
  run(COMMAND ${MPIEXEC} -n ${processes} ${WORK_DIR}/build/outside)
  expect("${out}"
    "outside: min = 0\\.000[0-9]* at \\(0\\.(29|30)[0-9]*, -0\\.(39|40)[0-9]*\\)")
  message(STATUS "${processes} processes: ${out}")
endforeach()

# The installed programs find the installed data by themselves.
run(COMMAND ${prefix}/bin/pelvaro-eval -Problem gkls-2d-hard:7
  INPUT "0,0\n")
expect("${out}" "^-?[0-9][-+.e0-9]*\n$")
run(COMMAND ${MPIEXEC} -n 1 ${prefix}/bin/pelvaro -Problem grishagin:1
  -Dimension 2 -DimInTaskLevel 2_)
expect("${out}" "\nmin = -13\\.5[0-9]+ \n")
