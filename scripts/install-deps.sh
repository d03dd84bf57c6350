#!/usr/bin/env bash
# Installs the Debian packages Qvorn needs that are missing.
#   scripts/install-deps.sh build   compilers, CMake, GoogleTest, Google Benchmark, pybind11,
#                                   Nettle, pip
#   scripts/install-deps.sh test    the above, pytest, the peer programs the
#                                   interoperability tests compare our files with, and
#                                   clang's libFuzzer for the fuzz targets; SheetJS (npm
#                                   `xlsx`) goes into build/npm, for the files it writes
# As root it uses apt-get; otherwise sudo when there is one; else it names what is missing.
set -euo pipefail

profile=${1:-build}
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev pybind11-dev python3-dev nettle-dev zlib1g-dev libexpat1-dev)
packages+=(python3-pip python3-setuptools python3-wheel)  # pip install . (offline)
if [ "$profile" = test ]; then
  packages+=(python3-pytest python3-xlrd python3-olefile libreoffice-calc-nogui gnumeric clang libclang-rt-dev
             nodejs python3-msoffcrypto-tool python3-cryptography python3-uno)
  packages+=(python3-numpy python3-pandas python3-dask python3-distributed)
  packages+=(python3-openpyxl unzip)  # read back the .xlsx files we write
  packages+=(python3-xlwt)  # writes files whose built-in formats are ids alone
  # Some nodejs builds bring npm along and conflict with Debian's npm package.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

# The npm packages of the test profile, in the project's own folder (never global).
install_npm_packages() {
  [ "$profile" = test ] || return 0
  local root prefix
  root=$(cd "$(dirname "$0")/.." && pwd)
  prefix="$root/build/npm"
  [ -f "$prefix/node_modules/xlsx/package.json" ] && return 0
  echo "install-deps: installing npm xlsx into $prefix" >&2
  mkdir -p "$prefix"
  npm install --prefix "$prefix" --no-audit --no-fund --no-save --loglevel=error xlsx@0.18.5 >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
  exit 0
fi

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
install_npm_packages
