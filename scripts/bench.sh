#!/usr/bin/env bash
# Builds the benchmarks in a Release build and runs them: scripts/bench.sh [FILTER]
# FILTER is a Google Benchmark regular expression over benchmark names.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVORN_BUILD_TESTS=OFF \
  -DQVORN_BUILD_PYTHON=OFF >/dev/null
cmake --build "$root/build-release" -j "${QVORN_JOBS:-$(nproc)}"
for bench in "$root"/build-release/bench/qvorn_bench_*; do
  "$bench" --benchmark_filter="${1:-.}"
done
