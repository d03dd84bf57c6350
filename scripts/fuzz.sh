#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, as many at
# once as there are processors (each libFuzzer run uses one), so every target gets its
# seconds whatever the machine, and the wall time shrinks with the cores.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# QVORN_CLI may name an already built qvorn command (any build: the files it writes are
# the same) to write the seeds with; otherwise the fuzz build makes its own.
# Seeds come from the real-file corpus ($QVORN_CORPUS, else ../shared/corpus), from those
# files as our writer writes them, and from the files in tests/regressions/. A crash, hang or memory blow-up is copied to
# tests/regressions/<target>/ (the normal suite then reads it) and the run fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(compound_file read_compound read_plain continued_strings external_cache read_encrypted text_conversion
  write_xlsx write_xlsx_streamed write_biff formula_tokens formula_cells formula_text selection_text read_sheet_threads
  shared_string_threads zip_archive read_xlsx xlsx_part)
corpus=${QVORN_CORPUS:-$root/../shared/corpus}
build=$root/build-fuzz
jobs=${QVORN_JOBS:-$(nproc)}

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-dev)"; exit 1; }
# Line tables (-g1) are all that the sanitizers' reports need, and much cheaper to compile
# than -g. (-O1 compiles faster still, but in a trial ran the targets at half the speed.)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQVORN_FUZZ=ON \
  -DQVORN_BUILD_TESTS=OFF -DQVORN_BUILD_PYTHON=OFF -DQVORN_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cli=${QVORN_CLI:-}
build_targets=()
for target in "${targets[@]}"; do build_targets+=("qvorn_fuzz_$target"); done
[ -z "$cli" ] && { build_targets+=(qvorn_cli); cli=$build/cli/qvorn; }
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" || exit 1

# Files our own writer made are seeds too: the real files converted to BIFF8 (the ones
# that cannot be read, such as encrypted ones, are simply left out).
seeds=$build/seeds
written=$build/written
rm -rf "$seeds" "$written"
"$cli" convert -j "$jobs" --out "$written" "$corpus" "$root/examples" >"$build/written.log" 2>&1
/usr/bin/python3 "$root/scripts/fuzz_seeds.py" "$seeds" "$corpus" "$written" "${QVORN_CORPUS_XLSX:-$root/../shared/corpus-xlsx}" ||
  exit 1

# fuzz_one TARGET: one bounded libFuzzer run; its exit status is left in $build/TARGET.rc.
fuzz_one() {
  local target=$1
  local work=$build/work/$target artifacts=$build/artifacts/$target/
  # The targets' scratch files go to a folder of the run's own (TMPDIR), removed after it
  # however the run ended.
  local scratch=$build/scratch/$target
  rm -rf "$scratch" && mkdir -p "$scratch"
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 "$build/fuzz/qvorn_fuzz_$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "$seeds/$target" >"$build/$target.log" 2>&1
  echo $? >"$build/$target.rc"
  rm -rf "$scratch"
}

for target in "${targets[@]}"; do
  mkdir -p "$build/work/$target" "$build/artifacts/$target" "$seeds/$target"
  rm -f "$build/$target.rc"
  [ -d "$root/tests/regressions/$target" ] && cp "$root/tests/regressions/$target"/* "$seeds/$target/" 2>/dev/null
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n; done
  echo "=== fuzzing $target for ${seconds}s"
  fuzz_one "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  artifacts=$build/artifacts/$target/
  rc=$(cat "$build/$target.rc" 2>/dev/null || echo 1)
  echo "--- $target"
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov: " "$build/$target.log" | tail -3
  found=$(ls "$artifacts" 2>/dev/null)
  if [ "$rc" -ne 0 ] || [ -n "$found" ]; then
    status=1
    mkdir -p "$root/tests/regressions/$target"
    for f in $found; do cp "$artifacts/$f" "$root/tests/regressions/$target/$f"; done
    echo "fuzz: $target FAILED; inputs kept in tests/regressions/$target/:"
    grep -A20 -E "ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error" "$build/$target.log" | head -40
  fi
done
[ "$status" -eq 0 ] && echo "fuzz: PASS" || echo "fuzz: FAIL"
exit "$status"
