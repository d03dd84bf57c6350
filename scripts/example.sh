#!/usr/bin/env bash
# Installs what is missing, builds the qvorn command and runs the main job on the bundled
# example workbook: it reads examples/sample.xls and writes it again as BIFF8 and as
# SpreadsheetML.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "${QVORN_JOBS:-$(nproc)}" --target qvorn_cli
qvorn="$root/build/cli/qvorn"
out="$root/build/example"
mkdir -p "$out"
"$qvorn" info "$root/examples/sample.xls"
"$qvorn" convert "$root/examples/sample.xls" "$out/sample-biff8.xls"
"$qvorn" xml "$root/examples/sample.xls" -o "$out/sample.xml"
echo "wrote $out/sample-biff8.xls and $out/sample.xml"
