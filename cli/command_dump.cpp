// qvorn dump [--all] FILE...: each workbook's cells as a JSON document on stdout,
// streamed sheet by sheet and cell by cell; several files give JSON Lines (a document a
// line, each with its "file"). With --all a document also holds the formatting
// collections of the workbook and every sheet's other objects (model_json.h).
// qvorn dump --csv [--formulas] [--raw] [--sheet NAME|INDEX] FILE: one sheet (the first
// by default) as CSV; with --formulas a formula cell shows its formula instead of its
// value, with --raw numbers and dates show as stored.
// A formula cell's JSON entry has its formula text (A1 style) after the format index.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cell_text.h"
#include "command.h"
#include "command_options.h"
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

// `oneLine` drops the line breaks between the parts of a document (a JSON string never
// holds one: appendJsonString escapes it), for JSON Lines.
void flush(std::string& out, bool oneLine) {
  if (oneLine) std::erase(out, '\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

int dumpCsv(const CWorkbook& workbook, const std::string& path, const std::string& which, const CsvOptions& options) {
  const model::CWorksheet* sheet = chooseSheet(workbook, path, which);
  if (sheet == nullptr) return kExitFailure;
  return writeSheetCsv(stdout, workbook, *sheet, options) ? kExitOk : kExitFailure;
}

// The workbook as one JSON document; `oneLine` puts it on one line (JSON Lines), with
// its file's name.
void dumpJson(const CWorkbook& workbook, const std::string& path, bool all, bool oneLine) {
  const char* sheetBreak = "\n  ";
  const char* cellBreak = "\n    ";
  std::string out = "{";
  if (oneLine) {
    out += "\"file\": ";
    appendJsonString(out, path);
    out += ", ";
  }
  out += "\"file_format\": " + std::to_string(workbook.FileFormat) + ", \"file_format_name\": ";
  appendJsonString(out, describeFileFormat(workbook.FileFormat));
  if (all) appendWorkbookFormatting(out, workbook);
  out += ", \"sheets\": [";
  for (std::size_t s = 0; s < workbook.Worksheets.size(); ++s) {
    const model::CWorksheet& sheet = workbook.Worksheets.at(s);
    out += s == 0 ? "" : ",";
    out += sheetBreak;
    out += "{\"name\": ";
    appendJsonString(out, text::ansiToUtf8(sheet.Name));
    out += ", \"cells\": [";
    bool first = true;
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      out += first ? "" : ",";
      out += cellBreak;
      out += "[";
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
      if (out.size() >= kFlushSize) flush(out, oneLine);
    });
    if (!first) out += sheetBreak;
    out += "]";
    if (all) appendSheetObjects(out, workbook, sheet);
    out += "}";
  }
  if (!workbook.Worksheets.empty()) out += "\n";
  out += "]}";
  flush(out, oneLine);
  std::fputc('\n', stdout);
}

}  // namespace

int runDump(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::optional<ParsedArguments> parsed = parseArguments("dump", words, dumpOptions());
  if (!parsed) return kExitUsage;
  bool all = parsed->has("--all"), csv = parsed->has("--csv");
  CsvOptions options;
  options.formulas = parsed->has("--formulas");
  if (parsed->has("--raw")) options.form = csv::ValueForm::Raw;
  const std::string* sheetName = parsed->value("--sheet");
  const std::vector<std::string>& paths = parsed->operands;
  const char* wrong = nullptr;
  if (paths.empty()) {
    wrong = "no FILE given";
  } else if (all && csv) {
    wrong = "--all and --csv exclude each other";
  } else if (!csv && (sheetName || options.formulas || options.form == csv::ValueForm::Raw)) {
    wrong = sheetName ? "--sheet goes with --csv" : options.formulas ? "--formulas goes with --csv" : "--raw goes with --csv";
  } else if (csv && paths.size() > 1) {
    wrong = "--csv takes one FILE (qvorn convert --to csv --out DIR writes many)";
  }
  if (wrong != nullptr) {
    usageError("dump", wrong);
    return kExitUsage;
  }
  int status = kExitOk;
  for (const std::string& path : paths) {
    std::shared_ptr<CQvornCtrl> control = loadWorkbook(path);
    if (!control) {
      // The first failure's status; the other files are still dumped.
      if (status == kExitOk) status = lastLoadStatus();
      continue;
    }
    if (csv) return dumpCsv(control->workbook, path, sheetName ? *sheetName : std::string(), options);
    dumpJson(control->workbook, path, all, paths.size() > 1);
  }
  if (std::fflush(stdout) != 0) return kExitFailure;
  return status;
}

}  // namespace qvorn::cli
