#pragma once

// Worksheets as CSV (RFC 4180): a line per row from row 0 to the last that holds a
// cell, a field per column from column 0 to the last used one; blank cells are empty
// fields. Values in the readable form or the raw one (csv/csv_cell_text.h).

#include <cstdio>
#include <string>

#include "csv/csv_cell_text.h"
#include "model/workbook.h"

namespace qvorn::cli {

struct CsvOptions {
  csv::ValueForm form = csv::ValueForm::Readable;
  bool formulas = false;  // a formula cell's field is its formula text (A1 style)
};

// The sheet named `which` (a UTF-8 name), or else at that position (from 0); null when
// there is none.
const model::CWorksheet* findSheet(const CWorkbook& workbook, const std::string& which);

// The sheet `which` chooses (the first when it is empty) of the workbook read from
// `path`; null, with the reason on stderr, when there is none.
const model::CWorksheet* chooseSheet(const CWorkbook& workbook, const std::string& path, const std::string& which);

// Writes the sheet to `out`; false when the output fails.
bool writeSheetCsv(std::FILE* out, const CWorkbook& workbook, const model::CWorksheet& sheet,
                   const CsvOptions& options = {});

// Writes the sheet as CSV through a file that replaces `output` once complete; false,
// with the reason on stderr, when it fails.
bool writeSheetCsvFile(const std::string& output, const CWorkbook& workbook, const model::CWorksheet& sheet,
                       const CsvOptions& options = {});

// Writes every sheet into a file of its own beside `output`, named after it and the
// sheet: book.csv gives book.Sheet1.csv, book.Sheet2.csv, ... (csv/sheet_file_names.h).
// False, with each reason on stderr, when a sheet's file fails or there is no sheet.
bool writeEverySheetCsv(const std::string& output, const CWorkbook& workbook, const std::string& path,
                        const CsvOptions& options = {});

}  // namespace qvorn::cli
