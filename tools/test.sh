#!/usr/bin/env bash
# Builds pelvaro and runs the whole test suite twice: an optimised build (with
# the valgrind run of the one-process program), then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzz targets of
# the command line (clang, libFuzzer) over their seeds and a short fuzz run.
# Installs missing Debian packages first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
jobs="$(nproc)"

# run_suite BUILD_DIR SOURCE_DIR [cmake options...]
run_suite() {
  local dir="$1" src="$2"; shift 2
  echo "== $dir"
  cmake -S "$src" -B "$dir" "$@" > /dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

run_suite "$root/build" "$root" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELVARO_BUILD_BENCHMARKS=ON
run_suite "$root/build-asan" "$root" -DCMAKE_BUILD_TYPE=Debug -DPELVARO_SANITIZE=ON

# The fuzz targets need clang; every test there is bounded (seconds per
# target, see fuzz/CMakeLists.txt) and fails on a crash.
run_suite "$root/build-fuzz" "$root/fuzz" -DCMAKE_CXX_COMPILER=clang++
