#!/usr/bin/env bash
# Damaged files through the command: scripts/damage.py writes variants of the corpus, and
# each goes through `qvorn info`, `dump`, and `convert` to .xls and to .xlsx, under a time
# and a memory limit. Counted per damage family: crashes (a signal), hangs (over the time
# limit), blow-ups (out of memory under the limit, or a peak over the blow-up size) and
# half-written outputs (a failed convert that leaves a file, or a done one whose file
# does not read back: .xls by `qvorn info`, .xlsx by `unzip -t`). Exit status 0 when
# there are none of those.
#   scripts/stress.sh [--variants N] [--jobs N] [--seed S] [--cli QVORN] [--work DIR]
#                     [--seconds S] [--memory-mb M] [--blowup-mb B] [SOURCE...]
# QVORN_STRESS_KNOWN may hold a regular expression of damage texts (MANIFEST.tsv's last
# column) whose failures are a known fault being mended: they are counted as "known" and
# do not fail the run.
# SOURCE: .xls and .xlsx files or folders (default: $QVORN_CORPUS, else ../shared/corpus,
# and $QVORN_CORPUS_XLSX, else ../shared/corpus-xlsx). QVORN
# defaults to build/cli/qvorn. The variants and the results (results.tsv, the failing
# variants under failures/) stay in DIR (default ${TMPDIR:-/tmp}/qvorn-stress).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variants=10000
jobs=${QVORN_JOBS:-$(nproc)}
seed=1
cli=$root/build/cli/qvorn
work=${TMPDIR:-/tmp}/qvorn-stress
seconds=20
memory_mb=4096
blowup_mb=1024
sources=()
while [ $# -gt 0 ]; do
  case $1 in
    --variants) variants=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --seed) seed=${2:?}; shift ;;
    --cli) cli=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    --seconds) seconds=${2:?}; shift ;;
    --memory-mb) memory_mb=${2:?}; shift ;;
    --blowup-mb) blowup_mb=${2:?}; shift ;;
    -h|--help) sed -n '2,/^set -uo/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "stress: unknown option $1"; exit 2 ;;
    *) sources+=("$1") ;;
  esac
  shift
done
[ ${#sources[@]} -eq 0 ] && sources=("${QVORN_CORPUS:-$root/../shared/corpus}" "${QVORN_CORPUS_XLSX:-$root/../shared/corpus-xlsx}")
[ -x "$cli" ] || { echo "stress: no command at $cli (build it, or give --cli)"; exit 1; }

rm -rf "$work"
mkdir -p "$work/variants" "$work/runs" "$work/failures"
# The run uses a copy of the command: a build during the run does not change it.
cp "$cli" "$work/qvorn" && cli=$work/qvorn
# The password of the corpus's encrypted files; others refuse it (status 3), as they should.
echo password >"$work/password"
/usr/bin/python3 "$root/scripts/damage.py" --out "$work/variants" --count "$variants" --seed "$seed" "${sources[@]}" || exit 1

# run_one VARIANT: its four runs, one results line each:
# name, command, class (fine, refused, crash, hang, blowup, half_written), status, KB.
run_one() {
  local variant=$1 name
  name=$(basename "$variant")
  name=${name%.*}
  local dir=$work/runs/$name
  mkdir -p "$dir"
  # limited COMMAND...: the command under the limits; leaves its status and peak KB.
  limited() {
    ( ulimit -v $((memory_mb * 1024)); exec /usr/bin/time -f '%M' -o "$dir/time" \
        timeout -k 2 "$seconds" "$cli" "$1" --password-file "$work/password" "${@:2}" ) >"$dir/out" 2>"$dir/err" </dev/null
    status=$?
    peak=$(tail -1 "$dir/time" 2>/dev/null)
    [[ $peak =~ ^[0-9]+$ ]] || peak=0
  }
  classify() {
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then echo hang
    elif [ "$status" -ge 128 ] || grep -q "terminated by signal" "$dir/time" 2>/dev/null; then echo crash
    elif grep -qi "out of memory\|bad_alloc" "$dir/err" || [ "$peak" -gt $((blowup_mb * 1024)) ]; then echo blowup
    elif [ "$status" -eq 0 ]; then echo fine
    elif { [ "$status" -eq 1 ] || [ "$status" -eq 3 ]; } && [ -s "$dir/err" ]; then echo refused
    else echo "unexplained"
    fi
  }
  local command class
  for command in info dump xls xlsx; do
    case $command in
      info|dump) limited "$command" "$variant"; class=$(classify) ;;
      *)
        rm -rf "$dir/converted"
        mkdir -p "$dir/converted"
        limited convert "$variant" "$dir/converted/out.$command"
        class=$(classify)
        local left
        left=$(ls -A "$dir/converted")
        if [ "$class" = refused ] && [ -n "$left" ]; then class=half_written
        elif [ "$class" = fine ]; then
          if [ "$left" != "out.$command" ]; then class=half_written
          elif [ "$command" = xls ]; then
            timeout 30 "$cli" info --password-file "$work/password" "$dir/converted/out.xls" >/dev/null 2>&1 || class=half_written
          else
            unzip -tq "$dir/converted/out.xlsx" >/dev/null 2>&1 || class=half_written
          fi
        fi
        ;;
    esac
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$command" "$class" "$status" "$peak"
    case $class in
      fine|refused) ;;
      *) cp "$variant" "$work/failures/" ; cp "$dir/err" "$work/failures/$name.$command.err" ;;
    esac
  done
  rm -rf "$dir"
}
export -f run_one
export work cli seconds memory_mb blowup_mb

echo "stress: $(ls "$work/variants" | grep -c '\.xlsx\?$') variants, $jobs at a time, ${seconds} s and ${memory_mb} MB each run"
SECONDS=0
find "$work/variants" \( -name '*.xls' -o -name '*.xlsx' \) -print0 | sort -z |
  xargs -0 -P "$jobs" -n 1 bash -c 'run_one "$1"' _ >"$work/results.tsv"
echo "stress: ran in ${SECONDS} s"
/usr/bin/python3 "$root/scripts/stress_report.py" "$work/results.tsv" "$work/variants/MANIFEST.tsv"
status=$?
[ "$status" -eq 0 ] && echo "stress: PASS" || echo "stress: FAIL (variants and messages in $work/failures/)"
exit "$status"
