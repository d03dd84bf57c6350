// qvorn info FILE...: a short summary of each workbook, with its fonts and cell formats and
// each sheet's merged ranges, hyperlinks and comments.

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "formula/cell_formula.h"
#include "load_workbook.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

// A cell in A1 form.
std::string cellName(std::int32_t row, std::int32_t col) {
  std::string letters;
  for (std::int64_t c = static_cast<std::uint8_t>(col) + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(static_cast<std::int64_t>(row) + 1);
}

std::string rangeName(std::int32_t firstRow, std::int32_t firstCol, std::int32_t lastRow, std::int32_t lastCol) {
  std::string first = cellName(firstRow, firstCol);
  return firstRow == lastRow && firstCol == lastCol ? first : first + ":" + cellName(lastRow, lastCol);
}

// Model text as UTF-8 on one line, cut to `limit` bytes.
std::string oneLine(const std::string& ansi, std::size_t limit = 60) {
  std::string text = text::ansiToUtf8(ansi);
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return text.substr(0, cut) + "...";
}

void printFonts(const CWorkbook& workbook) {
  std::printf("  fonts         %zu\n", workbook.XFonts.size());
  for (std::size_t i = 0; i < workbook.XFonts.size(); ++i) {
    const model::CXFont& f = workbook.XFonts.at(i);
    std::printf("    %4zu  %s %g pt, style %d, underline %u, colour %d, character set %u\n", i, oneLine(f.Name).c_str(),
                f.writtenPoints(), f.Style, f.Underline, f.ColorIndex, f.CharSet);
  }
}

void printCellFormats(const CWorkbook& workbook) {
  std::printf("  cell formats  %zu\n", workbook.CellFormats.size());
  for (std::size_t i = 0; i < workbook.CellFormats.size(); ++i) {
    const model::CXFormat& x = workbook.CellFormats.at(i);
    const model::CBorders& b = x.Borders;
    std::printf(
        "    %4zu  %s font %d, number format %d, alignment %u/%u, borders %u %u %u %u, fill %u, protection %u\n", i,
        x.Type == model::xlXFormatStyle ? "style" : "cell ", x.FontIndex, x.NumberFormatIndex, x.HorizAlignment,
        x.VertAlignment, b[model::xlEdgeLeft].LineStyle, b[model::xlEdgeTop].LineStyle, b[model::xlEdgeRight].LineStyle,
        b[model::xlEdgeBottom].LineStyle, x.Interior.Pattern, x.CellProtection);
  }
}

void printSheetObjects(const model::CWorksheet& sheet) {
  if (!sheet.MergedCells.empty()) {
    std::printf("         merged ranges %zu:", sheet.MergedCells.size());
    for (std::size_t i = 0; i < sheet.MergedCells.size(); ++i) {
      const model::CMergedCell& m = sheet.MergedCells.at(i);
      std::printf(" %s", rangeName(m.FirstRow, m.FirstCol, m.LastRow, m.LastCol).c_str());
    }
    std::printf("\n");
  }
  if (!sheet.Hyperlinks.empty()) std::printf("         hyperlinks %zu\n", sheet.Hyperlinks.size());
  for (std::size_t i = 0; i < sheet.Hyperlinks.size(); ++i) {
    const model::CHyperlink& h = sheet.Hyperlinks.at(i);
    std::string target = h.Address;
    if (!h.SubAddress.empty()) target += (target.empty() ? "" : "#") + h.SubAddress;
    std::printf("           %s  type %u  %s\n", rangeName(h.FirstRow, h.FirstCol, h.LastRow, h.LastCol).c_str(), h.Type,
                oneLine(target).c_str());
  }
  if (!sheet.Comments.empty()) std::printf("         comments %zu\n", sheet.Comments.size());
  for (std::size_t i = 0; i < sheet.Comments.size(); ++i) {
    const model::CComment& c = sheet.Comments.at(i);
    std::printf("           %s  %s\n", cellName(c.Row, c.Col).c_str(), oneLine(c.Text).c_str());
  }
}

void printSummary(CWorkbook& workbook, const std::string& path) {
  std::printf("%s\n", path.c_str());
  std::printf("  format        %s\n", describeFileFormat(workbook.FileFormat));
  if (workbook.Encryption.encrypted()) {
    std::printf("  encryption    %s\n", model::describeEncryption(workbook.Encryption).c_str());
  }
  std::printf("  sheets        %zu\n", workbook.Worksheets.size());
  std::size_t formulaCells = 0;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    model::CWorksheet& sheet = workbook.Worksheets.at(i);
    sheet.CalcDimensions();
    std::size_t cells = sheet.Cells.store.cellCount();
    std::printf("  %3zu  %-20s  %8zu cells", i, text::ansiToUtf8(sheet.Name).c_str(), cells);
    if (cells > 0) {
      std::printf("  rows %u-%u, columns %u-%u", sheet.UsedFirstRow, sheet.UsedLastRow, sheet.UsedFirstCol,
                  sheet.UsedLastCol);
    }
    std::size_t formulas = formula::formulaCellCount(sheet);
    formulaCells += formulas;
    if (formulas > 0) std::printf(", %zu formulas", formulas);
    std::printf("\n");
    printSheetObjects(sheet);
  }
  printFonts(workbook);
  printCellFormats(workbook);
  std::printf("  formula cells %zu\n", formulaCells);
  std::printf("  number formats %zu\n", workbook.NumberFormats.size());
  std::printf("  strings       %u distinct, %d uses\n", workbook.strings().size(), workbook.strings().totalCount());
}

}  // namespace

int runInfo(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::optional<ParsedArguments> parsed = parseArguments("info", words, {});
  if (!parsed) return kExitUsage;
  if (parsed->operands.empty()) {
    usageError("info", "no FILE given");
    return kExitUsage;
  }
  // Every file in turn, a blank line between; the status is the first failure's.
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : parsed->operands) {
    std::shared_ptr<CQvornCtrl> control = loadWorkbook(path);
    if (!control) {
      if (status == kExitOk) status = lastLoadStatus();
      continue;
    }
    if (!first) std::printf("\n");
    first = false;
    printSummary(control->workbook, path);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace qvorn::cli
