#pragma once

// The names a package gives the workbook's sheets. The format holds a name of 1 to 31
// characters, without []:*?/\, not beginning or ending with an apostrophe, not
// "History" (reserved by Excel) and unique without regard to case. A file of the binary
// format may hold any of these (a producer that could not encode a name wrote "???",
// a long name BIFF8 cuts on writing), so each name the format cannot hold is changed:
// forbidden characters to "_", cut to 31 characters (never inside a surrogate pair), an
// empty name to "SheetN" (its position), and a name taken already or reserved numbered
// "Name (2)", "Name (3)", ... Names that need no change keep it (the first of equal ones),
// so a change never takes another sheet's own name. Formulas, defined names and
// hyperlinks of the package name the sheets this way (formula_spelling.h).

#include <cstddef>
#include <string>
#include <vector>

#include "model/workbook.h"

namespace qvorn::xlsx {

inline constexpr std::size_t kMaxSheetName = 31;

// The package's names (UTF-8) for the model's names (ANSI code page), in order.
std::vector<std::string> packageSheetNames(const std::vector<std::string>& ansiNames);
std::vector<std::string> packageSheetNames(const CWorkbook& workbook);

}  // namespace qvorn::xlsx
