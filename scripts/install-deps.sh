#!/usr/bin/env bash
# Installs the Debian packages Qvorn needs that are missing.
#   scripts/install-deps.sh build   compilers, CMake, GoogleTest, Google Benchmark, pybind11
#   scripts/install-deps.sh test    the above, pytest, the peer programs the
#                                   interoperability tests compare our files with, and
#                                   clang's libFuzzer for the fuzz targets
# As root it uses apt-get; otherwise sudo when there is one; else it names what is missing.
set -euo pipefail

profile=${1:-build}
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev pybind11-dev python3-dev)
if [ "$profile" = test ]; then
  packages+=(python3-pytest python3-xlrd python3-olefile python3-openpyxl libreoffice-calc-nogui gnumeric clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt=(sudo apt-get)
else
  echo "install-deps: missing Debian packages: ${missing[*]} (run as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
