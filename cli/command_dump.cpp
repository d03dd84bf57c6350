// qvorn dump [--all] FILE: the workbook's cells as one JSON document on stdout, streamed
// sheet by sheet and cell by cell. With --all the document also holds the formatting
// collections of the workbook and every sheet's other objects (model_json.h).

#include <cstdio>
#include <string>
#include <string_view>

#include "cell_text.h"
#include "command.h"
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

}  // namespace

int runDump(std::span<char* const> args) {
  bool all = !args.empty() && std::string_view(args[0]) == "--all";
  if (all) args = args.subspan(1);
  if (args.size() != 1) {
    std::fprintf(stderr, "Usage: qvorn dump [--all] FILE\n");
    return kExitUsage;
  }
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(args[0]);
  if (!control) return kExitFailure;
  const CWorkbook& workbook = control->workbook;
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
      out += ", " + std::to_string(cell.formatIndex()) + "]";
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
