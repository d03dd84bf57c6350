#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the C++ examples against the
# installed package (find_package) and with pkg-config, then runs one on a workbook.
#   install_test.sh BUILD_DIR SOURCE_DIR WORKBOOK
set -euo pipefail
build=$1 source=$2 workbook=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$source/examples/cpp" -B "$prefix/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/examples" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$prefix/examples/read_workbook" "$workbook" | grep -q "^sheet "
# A workbook built from nothing, written as .xls and SpreadsheetML, and read back.
LD_LIBRARY_PATH="$prefix/lib" "$prefix/examples/build_workbook" "$prefix/built.xls" "$prefix/built.xml" | grep -q "^wrote "
LD_LIBRARY_PATH="$prefix/lib" "$prefix/examples/read_workbook" "$prefix/built.xls" | grep -q '"Price list"'
grep -q '<Worksheet ss:Name="Prices">' "$prefix/built.xml"
# pkg-config gives the same library to a plain compiler command.
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" c++ "$source/examples/cpp/read_workbook.cpp" -o "$prefix/read_pc" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs qvorn)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/read_pc" "$workbook" | grep -q "^sheet "
# The README's C++ snippet, inside a main, against the installed package.
{
  printf '#include <cstdio>\n#include "control/qvorn_ctrl.h"\nint main() {\n'
  awk '/^```cpp$/ {inside = 1; next} /^```$/ {inside = 0} inside' "$source/README.md"
  printf 'return 0;\n}\n'
} > "$prefix/readme_snippet.cpp"
c++ "$prefix/readme_snippet.cpp" -o "$prefix/readme_snippet" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs qvorn)
cp "$workbook" "$prefix/book.xls"
(cd "$prefix" && LD_LIBRARY_PATH="$prefix/lib" ./readme_snippet) | grep -q "^0 0 type "
# The command and the Python package are installed too.
"$prefix/bin/qvorn" --version | grep -q "^qvorn "
PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c "import qvorn; qvorn.CreateObject('Qvorn.QvornCtrl.1')"
echo "installed package works"
