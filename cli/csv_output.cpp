#include "csv_output.h"

#include <charconv>
#include <cmath>
#include <string>

#include "formula/cell_formula.h"
#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

using automation::Variant;

std::string number(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::string cellText(const CWorkbook& workbook, const model::CellView& cell) {
  using namespace model;
  Variant converted;
  auto as = [&](automation::VarType vt) { return succeeded(automation::changeType(cell.value(), vt, converted)); };
  switch (cell.type()) {
    case xlCellTypeInteger:
    case xlCellTypeFloat:
    case xlCellTypeNumberFormula: return as(automation::VT_R8) ? number(converted.r8()) : "";
    case xlCellTypeString:
    case xlCellTypeStringFormula:
      return as(automation::VT_UI4) ? text::ansiToUtf8(workbook.strings().textAt(converted.ui4())) : "";
    case xlCellTypeBoolean:
    case xlCellTypeBooleanFormula: return as(automation::VT_BOOL) ? (converted.boolean() ? "TRUE" : "FALSE") : "";
    case xlCellTypeError:
    case xlCellTypeErrorFormula: return as(automation::VT_UI1) ? errorText(converted.ui1()) : "";
    default: return "";
  }
}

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

const char* errorText(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERROR";
  }
}

bool writeSheetCsv(std::FILE* out, const CWorkbook& workbook, const model::CWorksheet& sheet, bool formulas) {
  model::CellBounds bounds = sheet.Cells.store.scanBounds();
  if (sheet.Cells.store.cellCount() == 0) return std::fflush(out) == 0;
  std::string line;
  std::uint32_t row = 0;  // from the first row, as a sheet is shown
  std::uint32_t col = 0;
  bool ok = true;
  auto endRows = [&](std::uint32_t upTo) {  // finish the current row and empty ones up to `upTo`
    while (row < upTo) {
      for (; col < bounds.lastCol; ++col) line += ',';
      line += "\r\n";
      ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size();
      line.clear();
      ++row;
      col = 0;
    }
  };
  sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
    endRows(cell.row());
    for (; col < cell.col(); ++col) line += ',';
    if (formulas && cell.hasFormula()) {
      appendField(line, formula::cellFormula(workbook, sheet, cell.row(), cell.col()));
    } else {
      appendField(line, cellText(workbook, cell));
    }
  });
  endRows(bounds.lastRow + 1u);
  return ok && std::fflush(out) == 0;
}

}  // namespace qvorn::cli
