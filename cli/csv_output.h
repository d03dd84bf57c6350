#pragma once

// One worksheet as CSV (RFC 4180): a line per row from row 0 to the last that
// holds a cell, a field per column from column 0 to the last used one. Values are their
// raw text: strings as they are, numbers in their shortest exact form, booleans TRUE and
// FALSE, error codes as their error texts (#N/A, ...); blank cells are empty fields.

#include <cstdio>

#include "model/workbook.h"

namespace qvorn::cli {

// Writes the sheet to `out`; false when the output fails. With `formulas` a formula
// cell's field is its formula text (A1 style) instead of its value.
bool writeSheetCsv(std::FILE* out, const CWorkbook& workbook, const model::CWorksheet& sheet, bool formulas = false);

// The error text of an error code: "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
// "#NUM!", "#N/A"; "#ERROR" for any other code.
const char* errorText(std::uint8_t code);

}  // namespace qvorn::cli
