#pragma once

// One worksheet as CSV (RFC 4180): a line per row from row 0 to the last that
// holds a cell, a field per column from column 0 to the last used one. Values are their
// raw text: strings as they are, numbers in their shortest exact form, booleans TRUE and
// FALSE, error codes as their error texts (#N/A, ...); blank cells are empty fields.

#include <cstdio>
#include <string>

#include "model/workbook.h"

namespace qvorn::cli {

// The sheet named `which` (a UTF-8 name), or else at that position (from 0); null when
// there is none.
const model::CWorksheet* findSheet(const CWorkbook& workbook, const std::string& which);

// The sheet `which` chooses (the first when it is empty) of the workbook read from
// `path`; null, with the reason on stderr, when there is none.
const model::CWorksheet* chooseSheet(const CWorkbook& workbook, const std::string& path, const std::string& which);

// Writes the sheet to `out`; false when the output fails. With `formulas` a formula
// cell's field is its formula text (A1 style) instead of its value.
bool writeSheetCsv(std::FILE* out, const CWorkbook& workbook, const model::CWorksheet& sheet, bool formulas = false);

// Writes the sheet as CSV through a file that replaces `output` once complete; false,
// with the reason on stderr, when it fails.
bool writeSheetCsvFile(const std::string& output, const CWorkbook& workbook, const model::CWorksheet& sheet);

}  // namespace qvorn::cli
