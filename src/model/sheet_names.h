#pragma once

// The names a file format gives a workbook's sheets when the model's names do not fit it.
// Both file formats hold names of at most 31 characters, unique without regard to case;
// the package format (and Excel, for either) also refuses []:*?/\, an apostrophe at
// either end, an empty name and "History". A file may hold any of these (a producer that
// could not encode a name wrote "???", a long name the binary format cuts on writing), so
// each name a format cannot hold is changed: forbidden characters to "_", cut to 31
// characters (never inside a surrogate pair), an empty name to "SheetN" (its position),
// a name taken already or reserved numbered "Name (2)", "Name (3)", ... Names that need
// no change keep it (the first of equal ones), so a change never takes another sheet's
// own name. The model keeps its own names.

#include <cstddef>
#include <string>
#include <vector>

#include "model/workbook.h"

namespace qvorn::model {

inline constexpr std::size_t kMaxSheetName = 31;

struct SheetNameRules {
  // Also mend what Excel refuses beyond length and uniqueness (the package format);
  // without it, only the limits the binary format itself has.
  bool excelCharacters = true;
};

// The written names (UTF-16) for the model's names (ANSI code page), in order.
std::vector<std::u16string> writtenSheetNames(const std::vector<std::string>& ansiNames, SheetNameRules rules);
// The same for the workbook's sheets.
std::vector<std::u16string> writtenSheetNames(const CWorkbook& workbook, SheetNameRules rules);

}  // namespace qvorn::model
