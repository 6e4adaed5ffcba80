#!/usr/bin/env bash
# Installs the Debian packages pelvaro needs to build and test, when missing.
# Safe to run repeatedly; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev
          openmpi-bin libopenmpi-dev
          clang libclang-rt-14-dev clang-format valgrind
          nlohmann-json3-dev python3-matplotlib
          pybind11-dev python3-numpy python3-pytest python3-scipy  # the Python module
          python3-nlopt  # the Python peers benchmark
          libnlopt-dev  # NLopt: the local search's BOBYQA and the class runner's peers
          iproute2 util-linux procps bc)  # the simulated hosts of tests/hosts
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
