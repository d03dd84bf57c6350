/*
 * Writes a sheet in one pass over its stored cells, holding one line at a time. row and col say
 * where that line stands, and commas fill the gap up to each cell. This needs forEachCell to go
 * row by row, left to right, since neither counter can step back to a cell already passed.
 */
#include "csv/sheet_csv.h"

#include "formula/cell_formula.h"

namespace qvorn::csv {

namespace {

// Quotes inside are doubled: a"b becomes "a""b".
void appendField(std::string& line, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

}  // namespace

bool renderSheetCsv(const CWorkbook& workbook, const model::CWorksheet& sheet, const CsvOptions& options,
                    const std::function<bool(std::string_view)>& sink) {
  CellTexts texts(workbook, options.form);
  if (sheet.Cells.store.cellCount() == 0) return true;
  model::CellBounds bounds = sheet.Cells.store.scanBounds();
  std::string line;
  std::uint32_t row = 0;  // from the first row, as a sheet is shown
  std::uint32_t col = 0;
  bool ok = true;
  auto endRows = [&](std::uint32_t upTo) {  // finish the current row and empty ones up to `upTo`
    while (row < upTo) {
      // With lastCol 3, a row holding only x in column 1 becomes ,x,, and so has four fields.
      for (; col < bounds.lastCol; ++col) line += ',';
      line += "\r\n";
      // After a no the sink is not called again, though the walk runs on.
      ok = ok && sink(line);
      line.clear();
      ++row;
      col = 0;
    }
  };
  sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
    endRows(cell.row());
    for (; col < cell.col(); ++col) line += ',';
    if (options.formulas && cell.hasFormula()) {
      appendField(line, formula::cellFormula(workbook, sheet, cell.row(), cell.col()));
    } else {
      appendField(line, texts.field(cell));
    }
  });
  endRows(bounds.lastRow + 1u);
  return ok;
}

std::string sheetCsv(const CWorkbook& workbook, const model::CWorksheet& sheet, const CsvOptions& options) {
  std::string text;
  renderSheetCsv(workbook, sheet, options, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace qvorn::csv
