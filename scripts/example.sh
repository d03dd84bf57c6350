#!/usr/bin/env bash
# Installs what is missing, builds the qvorn command and the Python module, and runs the
# main job on the bundled example workbook: it reads examples/sample.xls, writes it again
# as BIFF8 and as SpreadsheetML, and reads it from Python as the README's first steps do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
# The module adds a few sources to the library the command needs anyway.
cmake --build "$root/build" -j "${QVORN_JOBS:-$(nproc)}" --target qvorn_cli qvorn_python
qvorn="$root/build/cli/qvorn"
out="$root/build/example"
mkdir -p "$out"
"$qvorn" info "$root/examples/sample.xls"
"$qvorn" convert "$root/examples/sample.xls" "$out/sample-biff8.xls"
"$qvorn" xml "$root/examples/sample.xls" -o "$out/sample.xml"
echo "wrote $out/sample-biff8.xls and $out/sample.xml"
PYTHONPATH="$root/build/python" /usr/bin/python3 -c '
import sys, qvorn
book = qvorn.read(sys.argv[1])
print("python: qvorn.read found", len(list(book)), "sheets in", sys.argv[1])' "$out/sample-biff8.xls"
