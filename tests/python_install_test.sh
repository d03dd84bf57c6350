#!/usr/bin/env bash
# pip install of a copy of the checkout into a temporary prefix (no network: Debian's
# setuptools drives CMake), pip wheel of the same, and a script run against the
# installed package.
#   python_install_test.sh SOURCE_DIR WORKBOOK
set -euo pipefail
source=$1 workbook=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The checkout without its build folders.
mkdir "$work/checkout"
tar -C "$source" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/checkout" -xf -
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
/usr/bin/python3 -m pip install --no-build-isolation --no-deps --no-index --prefix "$work/prefix" "$work/checkout" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
(cd "$work/checkout" && /usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index -w "$work/wheels" .) \
  >"$work/wheel.log" 2>&1 || { cat "$work/wheel.log"; exit 1; }
ls "$work/wheels"/qvorn-*.whl >/dev/null
package=$(dirname "$(find "$work/prefix" -path '*/qvorn/__init__.py' | head -n 1)")
[ -f "$package/py.typed" ] && [ -f "$package/__init__.pyi" ]
cd "$work"
PYTHONPATH=$(dirname "$package") QVORN_ACP=65001 /usr/bin/python3 - "$workbook" "$package" <<'PY'
import sys
import qvorn
assert qvorn.__file__.startswith(sys.argv[2]), qvorn.__file__
book = qvorn.read(sys.argv[1])
assert book.sheets and book[0].values()
made = qvorn.Book()
made.add_sheet("Installed").append(["works", 1.0])
made.save("installed.xls")
assert qvorn.read("installed.xls")[0].values() == [["works", 1.0]]
import qvorn.xlrd
assert qvorn.xlrd.open_workbook("installed.xls").sheet_by_index(0).row_values(0) == ["works", 1.0]
import inspect
assert str(inspect.signature(qvorn.read)) == "(path, dates=True, password=None, file_code_page=0)"
PY
# The console script (Debian's pip puts it in <prefix>/local/bin) and python -m qvorn run
# the command the package carries.
script=$(find "$work/prefix" -path '*/bin/qvorn' -type f | head -n 1)
[ -n "$script" ] || { echo "pip installed no qvorn script"; exit 1; }
version=$(PYTHONPATH=$(dirname "$package") "$script" --version)
[ "$version" = "$(PYTHONPATH=$(dirname "$package") /usr/bin/python3 -m qvorn --version)" ]
case $version in qvorn\ *) ;; *) echo "qvorn --version said: $version"; exit 1 ;; esac
PYTHONPATH=$(dirname "$package") "$script" info "$workbook" | grep -q "BIFF8"
status=0; PYTHONPATH=$(dirname "$package") "$script" info missing.xls 2>/dev/null || status=$?
[ "$status" = 1 ]
echo "the pip-installed package works"
