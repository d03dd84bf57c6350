#include "csv_output.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cell_text.h"
#include "load_workbook.h"
#include "formula/cell_formula.h"
#include "model/cell_value.h"
#include "platform/automation/coerce.h"
#include "platform/cfb/replacement_file.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

using automation::Variant;

std::string number(double value) {
  std::string text;
  appendNumberText(text, value);
  return text;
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
    case xlCellTypeErrorFormula: return as(automation::VT_UI1) ? std::string(model::errorText(converted.ui1())) : "";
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

const model::CWorksheet* findSheet(const CWorkbook& workbook, const std::string& which) {
  std::optional<std::string> name = ansiPath(which);
  for (std::size_t i = 0; name && i < workbook.Worksheets.size(); ++i) {
    if (workbook.Worksheets.at(i).Name == *name) return &workbook.Worksheets.at(i);
  }
  char* end = nullptr;
  unsigned long index = std::strtoul(which.c_str(), &end, 10);
  if (which.empty() || *end != '\0' || index >= workbook.Worksheets.size()) return nullptr;
  return &workbook.Worksheets.at(index);
}

const model::CWorksheet* chooseSheet(const CWorkbook& workbook, const std::string& path, const std::string& which) {
  if (workbook.Worksheets.empty()) {
    std::fprintf(stderr, "qvorn: %s: the workbook has no sheets\n", path.c_str());
    return nullptr;
  }
  const model::CWorksheet* sheet = which.empty() ? &workbook.Worksheets.at(0) : findSheet(workbook, which);
  if (sheet == nullptr) std::fprintf(stderr, "qvorn: %s: no sheet named or numbered %s\n", path.c_str(), which.c_str());
  return sheet;
}

bool writeSheetCsvFile(const std::string& output, const CWorkbook& workbook, const model::CWorksheet& sheet) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", output.c_str());
    return false;
  }
  bool made = writeSheetCsv(memory, workbook, sheet);
  made = std::fclose(memory) == 0 && made;
  std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  if (!made) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", output.c_str());
    return false;
  }
  cfb::Status status = cfb::Status::Ok;
  std::optional<cfb::ReplacementFile> file = cfb::ReplacementFile::begin(output, status);
  if (file) status = file->file().writeAt(0, text, size);
  if (file && status == cfb::Status::Ok) status = file->commit();
  if (status != cfb::Status::Ok) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), cfb::describe(status));
    return false;
  }
  return true;
}

}  // namespace qvorn::cli
