// qvorn info FILE: a short summary of a workbook.

#include <cstdio>

#include "command.h"
#include "load_workbook.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

int runInfo(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Usage: qvorn info FILE\n");
    return kExitUsage;
  }
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(args[0]);
  if (!control) return kExitFailure;
  CWorkbook& workbook = control->workbook;
  std::printf("%s\n", args[0]);
  std::printf("  format        %s\n", describeFileFormat(workbook.FileFormat));
  std::printf("  sheets        %zu\n", workbook.Worksheets.size());
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    model::CWorksheet& sheet = workbook.Worksheets.at(i);
    sheet.CalcDimensions();
    std::size_t cells = sheet.Cells.store.cellCount();
    std::printf("  %3zu  %-20s  %8zu cells", i, text::ansiToUtf8(sheet.Name).c_str(), cells);
    if (cells > 0) {
      std::printf("  rows %u-%u, columns %u-%u", sheet.UsedFirstRow, sheet.UsedLastRow, sheet.UsedFirstCol,
                  sheet.UsedLastCol);
    }
    std::printf("\n");
  }
  std::printf("  fonts         %zu\n", workbook.XFonts.size());
  std::printf("  cell formats  %zu\n", workbook.CellFormats.size());
  std::printf("  number formats %zu\n", workbook.NumberFormats.size());
  std::printf("  strings       %u distinct, %d uses\n", workbook.strings().size(), workbook.strings().totalCount());
  return kExitOk;
}

}  // namespace qvorn::cli
