#pragma once

// Worksheets as CSV files (csv/sheet_csv.h renders them): into a file that replaces the
// output once complete, or into a device or pipe as it is; one file per sheet.

#include <cstdio>
#include <string>

#include "csv/sheet_csv.h"
#include "model/workbook.h"

namespace qvorn::cli {

using csv::CsvOptions;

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
