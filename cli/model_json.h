#pragma once

// The formatting and sheet objects of a workbook as JSON, for `qvorn dump --all`: one key
// per collection (snake case), each element an object whose fields are named as the
// model's properties. Text is written as UTF-8.

#include <string>

#include "model/workbook.h"

namespace qvorn::cli {

// `, "fonts": [...], "cell_formats": [...], "number_formats": [...], "styles": [...],
// "palette": [...], "defined_names": [...], "workbook_window": {...}, "external_books": [...]`,
// to follow another key of the document.
void appendWorkbookFormatting(std::string& out, const CWorkbook& workbook);

// The sheet's properties and collections besides its cells, each as `, "key": value`.
void appendSheetObjects(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet);

// `, "drawing": [...]`: the sheet's drawing objects (drawing_json.cpp).
void appendDrawing(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet);

}  // namespace qvorn::cli
