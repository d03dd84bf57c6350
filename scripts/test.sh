#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test (C++ and Python) twice: in
# the normal build and in an AddressSanitizer + UndefinedBehaviorSanitizer build; then
# the concurrency tests under ThreadSanitizer, and each fuzz target for a short while.
# The last line is the summary; the exit status is 0 only when everything passed.
# Each summary line ends with the stage's seconds (of the wall clock).
#
# What runs where, and why (docs/DEVELOPING.md has the figures):
# - Every C++ test and every Python test runs in both builds, except the Python peer
#   checks (LibreOffice or Gnumeric reading the files we wrote, see
#   tests/python/conftest.py), which are skipped in the sanitizer build: the files are
#   the same bytes in both builds, the peers are not instrumented, and the native work
#   behind those files (reading and writing every corpus file, from the command and
#   from Python) still runs under the sanitizers in the other tests of the same files.
# - The install tests check packaging and run in the normal build only.
# - -j comes from nproc (which honours taskset and CPU quotas), or QVORN_JOBS; ctest
#   starts the longest tests first (COST in tests/CMakeLists.txt).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QVORN_JOBS:-$(nproc)}

SECONDS=0
if ! "$root/scripts/install-deps.sh" test; then
  echo "qvorn tests: FAIL (the dependencies could not be installed)"
  exit 1
fi

results=("install: ${SECONDS} s")
status=0

# run_suite LABEL BUILD_DIR CMAKE_ARGS...
run_suite() {
  local label=$1 dir=$2
  shift 2
  echo "=== $label build ($dir)"
  SECONDS=0
  if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    results+=("$label: configure FAILED")
    status=1
    return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    results+=("$label: build FAILED")
    status=1
    return
  fi
  local built=$SECONDS
  SECONDS=0
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ] || [ -z "$line" ]; then
    status=1
    results+=("$label: FAILED (${line:-no test summary}; build $built s, tests $SECONDS s)")
  else
    results+=("$label: ${line} (build $built s, tests $SECONDS s)")
  fi
}

mkdir -p "$root/build" "$root/build-sanitize"
# Line tables (-g1) are all that failure reports and sanitizer stack traces need, and
# far cheaper to compile than full debug information.
run_suite normal "$root/build" -DQVORN_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
run_suite sanitizers "$root/build-sanitize" -DQVORN_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" \
  -DQVORN_SANITIZE=ON -DQVORN_BUILD_BENCH=OFF

# The concurrency test program alone (the library and that program) under
# ThreadSanitizer: separate controls on several threads share only the process-wide state.
echo "=== thread sanitizer build (concurrency tests)"
SECONDS=0
tsan="$root/build-tsan"
mkdir -p "$tsan/output"
if cmake -S "$root" -B "$tsan" -G Ninja -DQVORN_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DCMAKE_CXX_FLAGS=-fsanitize=thread \
     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DQVORN_BUILD_PYTHON=OFF -DQVORN_BUILD_BENCH=OFF \
     >"$tsan.configure.log" 2>&1 &&
   cmake --build "$tsan" -j "$jobs" --target qvorn_concurrency_tests >"$tsan.build.log" 2>&1 &&
   QVORN_CORPUS="${QVORN_CORPUS:-$root/../shared/corpus}" QVORN_TEST_OUTPUT="$tsan/output" \
     QVORN_CORPUS_XLSX="${QVORN_CORPUS_XLSX:-$root/../shared/corpus-xlsx}" \
     TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/qvorn_concurrency_tests" >"$tsan/run.log" 2>&1; then
  results+=("threads: the concurrency tests pass under ThreadSanitizer (${SECONDS} s)")
else
  tail -n 40 "$tsan.configure.log" "$tsan.build.log" "$tsan/run.log" 2>/dev/null
  results+=("threads: FAILED (see build-tsan/run.log)")
  status=1
fi

# The newcomer's path: the README's first command, then its one line that converts a
# folder (here the examples folder).
echo "=== the README's example and a folder conversion"
SECONDS=0
converted="$root/build/example/converted"
rm -rf "$converted"
if "$root/scripts/example.sh" > "$root/build/example.log" 2>&1 &&
   "$root/build/cli/qvorn" convert -j 4 --out "$converted" "$root/examples" >> "$root/build/example.log" 2>&1 &&
   [ -s "$converted/sample.xls" ]; then
  results+=("readme: example and folder conversion work (${SECONDS} s)")
else
  cat "$root/build/example.log"
  results+=("readme: FAILED (see above)")
  status=1
fi

# A short run of every fuzz target (15 s each, nproc of them at a time); scripts/fuzz.sh
# runs longer. The seeds are written by the normal build's command where it was built; the
# corpus it grows stays in build-fuzz/, apart from the long runs' corpora, so the run stays short.
echo "=== fuzz targets"
SECONDS=0
fuzz_cli=()
[ -x "$root/build/cli/qvorn" ] && fuzz_cli=("QVORN_CLI=$root/build/cli/qvorn")
if env "${fuzz_cli[@]}" "$root/scripts/fuzz.sh" --corpus-dir "$root/build-fuzz/corpus" "${QVORN_FUZZ_SECONDS:-15}" > "$root/build-fuzz.log" 2>&1; then
  results+=("fuzz: $(grep -c '^=== fuzzing' "$root/build-fuzz.log") targets, no failures (${SECONDS} s)")
else
  cat "$root/build-fuzz.log"
  results+=("fuzz: FAILED (see tests/regressions/)")
  status=1
fi

echo
for r in "${results[@]}"; do echo "  $r"; done
if [ "$status" -eq 0 ]; then
  echo "qvorn tests: PASS"
else
  echo "qvorn tests: FAIL"
fi
exit "$status"
