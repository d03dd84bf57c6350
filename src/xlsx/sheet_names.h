#pragma once

// The names the package gives the workbook's sheets (model/sheet_names.h, with every
// rule of the format). Formulas, defined names and hyperlinks of the package name the
// sheets this way (formula_spelling.h).

#include <string>
#include <vector>

#include "model/workbook.h"

namespace qvorn::xlsx {

// The package's names (UTF-8) for the model's names (ANSI code page), in order.
std::vector<std::string> packageSheetNames(const std::vector<std::string>& ansiNames);
std::vector<std::string> packageSheetNames(const CWorkbook& workbook);

}  // namespace qvorn::xlsx
