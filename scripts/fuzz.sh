#!/usr/bin/env bash
# Builds the libFuzzer targets (every fuzz/<target>_fuzzer.cpp) with clang and runs them.
#   scripts/fuzz.sh [OPTIONS] [SECONDS_PER_TARGET] [TARGET...]
#   scripts/fuzz.sh [OPTIONS] --budget CPU_TIME [TARGET...]
# With SECONDS_PER_TARGET (15 unless given; the test run's form) each target runs that long
# on one core, as many at once as there are cores. With --budget (seconds, or 90m, 16h)
# the CPU time is shared out evenly: as many targets at once as the cores allow, each
# with libFuzzer's -fork over the cores left to it, crashes, hangs and blow-ups counted
# and the run going on.
# Options:
#   --corpus-dir DIR  where each target's growing corpus is kept between runs
#                     (DIR/<target>/); default $QVORN_FUZZ_CORPUS, else
#                     ${XDG_CACHE_HOME:-~/.cache}/qvorn/fuzz: outside the checkout
#   --jobs N          cores to use (default $QVORN_JOBS, else nproc)
#   --build-dir DIR   the fuzz build (default build-fuzz/ in the checkout): two runs at
#                     once need one each
#   --minimize        after the run (or alone with --budget 0), shrink each kept corpus
#                     to the inputs that still add coverage (libFuzzer -merge)
#   --coverage        after the run, a coverage build runs every kept corpus and seed
#                     once, and scripts/fuzz_coverage.py reports the branches reached per
#                     source folder and file (build-fuzz-cov/coverage.txt)
# QVORN_CLI may name an already built qvorn command (any build: the files it writes are
# the same) to write the seeds with; otherwise the fuzz build makes its own.
# Seeds come from the real-file corpus ($QVORN_CORPUS, else ../shared/corpus), from those
# files as our writer writes them, and from the files in tests/regressions/. A crash, hang
# or memory blow-up is copied to tests/regressions/<target>/ (the normal suite then reads
# it) and the run fails. Per target it prints executions, coverage, corpus size, findings.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,/^set -uo/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
seconds=15
budget=
jobs=${QVORN_JOBS:-$(nproc)}
corpus_root=${QVORN_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/qvorn/fuzz}
build=$root/build-fuzz
minimize=0
coverage=0
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --budget) budget=${2:?}; shift ;;
    --corpus-dir) corpus_root=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --build-dir) build=${2:?}; shift ;;
    --minimize) minimize=1 ;;
    --coverage) coverage=1 ;;
    -h|--help) usage 0 ;;
    -*) echo "fuzz: unknown option $1"; usage ;;
    *) if [ ${#targets[@]} -eq 0 ] && [[ $1 =~ ^[0-9]+$ ]] && [ -z "$budget" ]; then seconds=$1; else targets+=("$1"); fi ;;
  esac
  shift
done
# Every target there is, so that a new fuzz/<name>_fuzzer.cpp is fuzzed without more ado.
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" _fuzzer.cpp)
    targets+=("$name")
  done
fi
for target in "${targets[@]}"; do
  [ -f "$root/fuzz/${target}_fuzzer.cpp" ] || { echo "fuzz: no target $target (fuzz/${target}_fuzzer.cpp)"; exit 2; }
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: --jobs wants a positive number"; exit 2; }

# The CPU budget in seconds: a number of seconds, or minutes (m) or hours (h).
seconds_of() {
  case $1 in
    *h) echo $(( ${1%h} * 3600 )) ;;
    *m) echo $(( ${1%m} * 60 )) ;;
    *s) echo "${1%s}" ;;
    *) echo "$1" ;;
  esac
}
count=${#targets[@]}
if [ -n "$budget" ]; then
  budget=$(seconds_of "$budget")
  [[ $budget =~ ^[0-9]+$ ]] || { echo "fuzz: --budget wants seconds, or minutes (90m) or hours (2h)"; exit 2; }
  at_once=$(( count < jobs ? count : jobs ))
  forks=$(( jobs / at_once ))
  # Each target's share of the CPU, run by FORKS processes: its wall time is the share
  # divided among them.
  share=$(( budget / count ))
  wall=$(( share / forks ))
  [ "$budget" -gt 0 ] && [ "$wall" -lt 1 ] && wall=1
else
  at_once=$jobs
  forks=1
  wall=$seconds
fi
corpus=${QVORN_CORPUS:-$root/../shared/corpus}
mkdir -p "$build" && build=$(cd "$build" && pwd)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-dev)"; exit 1; }
# configure_fuzz_build DIR [CMAKE ARGS...]: the fuzz targets' build, alone.
# Line tables (-g1) are all that the sanitizers' reports need, and much cheaper to compile
# than -g. (-O1 compiles faster still, but in a trial ran the targets at half the speed.)
configure_fuzz_build() {
  local dir=$1
  shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQVORN_FUZZ=ON \
    -DQVORN_BUILD_TESTS=OFF -DQVORN_BUILD_PYTHON=OFF -DQVORN_BUILD_BENCH=OFF "${launcher[@]}" "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
}
configure_fuzz_build "$build"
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

# The limits of every run: a unit over 10 s is a hang, over 2 GB of memory a blow-up.
limits=(-timeout=10 -rss_limit_mb=2048 -max_len=262144)
# fuzz_one TARGET: one bounded libFuzzer run; its exit status is left in $build/TARGET.rc.
fuzz_one() {
  local target=$1
  local artifacts=$build/artifacts/$target/
  local fork=()
  [ "$forks" -gt 1 ] || [ -n "$budget" ] && fork=(-fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # The targets' scratch files go to a folder of the run's own (TMPDIR), removed after it
  # however the run ended.
  local scratch=$build/scratch/$target
  rm -rf "$scratch" && mkdir -p "$scratch"
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 "$build/fuzz/qvorn_fuzz_$target" \
    -max_total_time="$wall" "${limits[@]}" "${fork[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus_root/$target" "$seeds/$target" >"$build/$target.log" 2>&1
  echo $? >"$build/$target.rc"
  rm -rf "$scratch"
}

# The kept corpus of TARGET: its number of files and kilobytes.
corpus_size() {
  local dir=$corpus_root/$1
  echo "$(find "$dir" -type f | wc -l) $(du -sk "$dir" | cut -f1)"
}

if [ -z "$budget" ] || [ "$budget" -gt 0 ]; then
  if [ -n "$budget" ]; then
    echo "fuzz: ${budget} CPU s over $count targets: $at_once at once, -fork=$forks, ${wall} s each"
  fi
  for target in "${targets[@]}"; do
    mkdir -p "$corpus_root/$target" "$build/artifacts/$target" "$seeds/$target"
    rm -f "$build/$target.rc"
    [ -d "$root/tests/regressions/$target" ] && cp "$root/tests/regressions/$target"/* "$seeds/$target/" 2>/dev/null
    while [ "$(jobs -pr | wc -l)" -ge "$at_once" ]; do wait -n; done
    echo "=== fuzzing $target for ${wall}s"
    fuzz_one "$target" &
  done
  wait
fi

status=0
table=()
for target in "${targets[@]}"; do
  [ -n "$budget" ] && [ "$budget" -eq 0 ] && break
  artifacts=$build/artifacts/$target/
  log=$build/$target.log
  rc=$(cat "$build/$target.rc" 2>/dev/null || echo 1)
  # The last status line of the run, plain ("#N DONE cov: ...") or forked ("#N: cov: ...").
  read -r execs cov ft < <(grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$log" | tail -1 |
    sed -E 's/^#([0-9]+).* cov: ([0-9]+) ft: ([0-9]+).*/\1 \2 \3/')
  # Findings: every input kept as an artifact, and in forked runs the counts of the
  # crashes, hangs and blow-ups the workers met.
  found=$(ls "$artifacts" 2>/dev/null)
  kept=$(printf '%s' "$found" | grep -c . || true)
  met=$(grep -E 'oom/timeout/crash: ' "$log" | tail -1 | sed -E 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#')
  findings=$kept
  if [ -n "$met" ]; then
    read -r ooms timeouts crashes <<<"$met"
    total=$(( ooms + timeouts + crashes ))
    [ "$total" -gt "$findings" ] && findings=$total
  fi
  table+=("$(printf '%-24s %12s %7s %8s %7s %9s %8s' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    $(corpus_size "$target") "$findings")")
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    mkdir -p "$root/tests/regressions/$target"
    for f in $found; do cp "$artifacts/$f" "$root/tests/regressions/$target/$f"; done
    echo "fuzz: $target FAILED; inputs kept in tests/regressions/$target/:"
    grep -A20 -E "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error" "$log" | head -40
  fi
done
if [ ${#table[@]} -gt 0 ]; then
  echo
  printf '%-24s %12s %7s %8s %7s %9s %8s\n' target executions cov features files corpus_kb findings
  printf '%s\n' "${table[@]}"
  echo "(corpora in $corpus_root)"
fi

if [ "$minimize" -eq 1 ]; then
  for target in "${targets[@]}"; do
    dir=$corpus_root/$target
    [ -d "$dir" ] || continue
    before=$(corpus_size "$target")
    rm -rf "$dir.min"
    mkdir -p "$dir.min"
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 "$build/fuzz/qvorn_fuzz_$target" -merge=1 \
      "${limits[@]}" "$dir.min" "$dir" >"$build/$target.minimize.log" 2>&1 &&
      rm -rf "$dir" && mv "$dir.min" "$dir" ||
      { echo "fuzz: minimizing $target failed (kept as it was; see $build/$target.minimize.log)"; rm -rf "$dir.min"; status=1; continue; }
    echo "minimized $target: files/KB $before -> $(corpus_size "$target")"
  done
fi

if [ "$coverage" -eq 1 ]; then
  cov_build=$root/build-fuzz-cov
  configure_fuzz_build "$cov_build" "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate"
  cov_targets=()
  for target in "${targets[@]}"; do cov_targets+=("qvorn_fuzz_$target"); done
  cmake --build "$cov_build" -j "$jobs" --target "${cov_targets[@]}" || exit 1
  rm -rf "$cov_build/profiles"
  mkdir -p "$cov_build/profiles"
  objects=()
  for target in "${targets[@]}"; do
    # Each kept input and seed run once (-runs=0); a crash there was reported above.
    while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n; done
    mkdir -p "$corpus_root/$target" "$seeds/$target"
    LLVM_PROFILE_FILE="$cov_build/profiles/$target-%p.profraw" ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
      "$cov_build/fuzz/qvorn_fuzz_$target" -runs=0 "${limits[@]}" "$corpus_root/$target" "$seeds/$target" \
      >"$cov_build/$target.log" 2>&1 &
    objects+=("-object=$cov_build/fuzz/qvorn_fuzz_$target")
  done
  wait
  llvm-profdata merge -sparse "$cov_build"/profiles/*.profraw -o "$cov_build/fuzz.profdata" || exit 1
  # The first program is named plainly, the others with -object.
  first=${objects[0]#-object=}
  llvm-cov export -summary-only -instr-profile="$cov_build/fuzz.profdata" "$first" "${objects[@]:1}" "$root/src" \
    >"$cov_build/coverage.json" || exit 1
  /usr/bin/python3 "$root/scripts/fuzz_coverage.py" "$cov_build/coverage.json" "$root/src" | tee "$cov_build/coverage.txt"
fi

[ "$status" -eq 0 ] && echo "fuzz: PASS" || echo "fuzz: FAIL"
exit "$status"
