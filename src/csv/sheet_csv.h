#pragma once

// A worksheet as CSV (RFC 4180): a line per row from row 0 to the last that holds a cell,
// a field per column from column 0 to the last used one, CRLF line ends; blank cells are
// empty fields. Values in the readable form or the raw one (csv_cell_text.h). The command
// and the Python module write the same bytes through it.

#include <functional>
#include <string>
#include <string_view>

#include "csv/csv_cell_text.h"
#include "model/workbook.h"

namespace qvorn::csv {

struct CsvOptions {
  ValueForm form = ValueForm::Readable;
  bool formulas = false;  // a formula cell's field is its formula text (A1 style)
};

// Hands the sheet's text to `sink` piece by piece (whole lines); false as soon as the sink
// answers false.
bool renderSheetCsv(const CWorkbook& workbook, const model::CWorksheet& sheet, const CsvOptions& options,
                    const std::function<bool(std::string_view)>& sink);

// The whole text of the sheet.
std::string sheetCsv(const CWorkbook& workbook, const model::CWorksheet& sheet, const CsvOptions& options = {});

}  // namespace qvorn::csv
