// qvorn dump [--all] FILE: the workbook's cells as one JSON document on stdout, streamed
// sheet by sheet and cell by cell. With --all the document also holds the formatting
// collections of the workbook and every sheet's other objects (model_json.h).
// qvorn dump --csv [--formulas] [--sheet NAME|INDEX] FILE: one sheet (the first by
// default) as CSV; with --formulas a formula cell shows its formula instead of its value.
// A formula cell's JSON entry has its formula text (A1 style) after the format index.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cell_text.h"
#include "command.h"
#include "csv_output.h"
#include "formula/cell_formula.h"
#include "load_workbook.h"
#include "model_json.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

// Output is flushed in pieces of about this size, so a large workbook never becomes one
// string in memory.
constexpr std::size_t kFlushSize = 1 << 16;

void flush(std::string& out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

constexpr const char* kUsage =
    "Usage: qvorn dump [--all] FILE\n       qvorn dump --csv [--formulas] [--sheet NAME|INDEX] FILE\n";

int dumpCsv(const CWorkbook& workbook, const std::string& path, const std::string& which, bool formulas) {
  const model::CWorksheet* sheet = chooseSheet(workbook, path, which);
  if (sheet == nullptr) return kExitFailure;
  return writeSheetCsv(stdout, workbook, *sheet, formulas) ? kExitOk : kExitFailure;
}

}  // namespace

int runDump(std::span<char* const> args) {
  bool all = false, csv = false, formulas = false;
  std::string sheetName, path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--all") {
      all = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--formulas") {
      formulas = true;
    } else if (arg == "--sheet" && i + 1 < args.size()) {
      sheetName = args[++i];
    } else if (!arg.starts_with("-") && path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return kExitUsage;
    }
  }
  if (path.empty() || (all && csv) || ((!sheetName.empty() || formulas) && !csv)) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(path);
  if (!control) return lastLoadStatus();
  const CWorkbook& workbook = control->workbook;
  if (csv) return dumpCsv(workbook, path, sheetName, formulas);
  std::string out = "{\"file_format\": " + std::to_string(workbook.FileFormat);
  if (all) appendWorkbookFormatting(out, workbook);
  out += ", \"sheets\": [";
  for (std::size_t s = 0; s < workbook.Worksheets.size(); ++s) {
    const model::CWorksheet& sheet = workbook.Worksheets.at(s);
    out += s == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ";
    appendJsonString(out, text::ansiToUtf8(sheet.Name));
    out += ", \"cells\": [";
    bool first = true;
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      out += first ? "\n    [" : ",\n    [";
      first = false;
      out += std::to_string(cell.storedRow()) + ", " + std::to_string(cell.storedCol()) + ", \"" +
             cellTypeName(cell.type()) + "\", ";
      appendJsonValue(out, workbook, cell);
      out += ", " + std::to_string(cell.formatIndex());
      if (cell.hasFormula()) {
        out += ", ";
        appendJsonString(out, text::ansiToUtf8(formula::cellFormula(workbook, sheet, cell.row(), cell.col())));
      }
      out += "]";
      if (out.size() >= kFlushSize) flush(out);
    });
    out += first ? "]" : "\n  ]";
    if (all) appendSheetObjects(out, sheet);
    out += "}";
  }
  out += workbook.Worksheets.empty() ? "]}\n" : "\n]}\n";
  flush(out);
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace qvorn::cli
