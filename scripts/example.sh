#!/usr/bin/env bash
# Installs what is missing, builds the qvorn command and runs it on the bundled example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "${QVORN_JOBS:-$(nproc)}" --target qvorn_cli
qvorn="$root/build/cli/qvorn"
"$qvorn" --version
"$qvorn" --help
