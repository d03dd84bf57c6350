// Reads a workbook of any BIFF version and prints every cell, sheet by sheet.
//   read_workbook FILE

#include <cstdio>

#include "control/qvorn_ctrl.h"
#include "platform/text/codepage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_workbook FILE\n");
    return 2;
  }
  qvorn::CQvornCtrl control;
  // Read takes the name as automation passes it: UTF-16 text.
  qvorn::biff::ReadResult result = control.Read(qvorn::automation::Variant::bstr(qvorn::text::utf8ToUtf16(argv[1])));
  if (!result.ok()) {
    std::fprintf(stderr, "read_workbook: %s cannot be read\n", argv[1]);
    return 1;
  }
  const qvorn::CWorkbook& book = control.workbook;
  for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
    const qvorn::model::CWorksheet& sheet = book.Worksheets.at(s);
    std::printf("sheet %s\n", qvorn::text::ansiToUtf8(sheet.Name).c_str());
    sheet.Cells.store.forEachCell([&](const qvorn::model::CellView& cell) {
      std::printf("  (%u, %u) ", cell.row(), cell.col());
      switch (cell.type()) {
        case qvorn::model::xlCellTypeString:
        case qvorn::model::xlCellTypeStringFormula:
          std::printf("\"%s\"\n", qvorn::text::ansiToUtf8(book.strings().textAt(cell.value().ui4())).c_str());
          break;
        case qvorn::model::xlCellTypeFloat:
        case qvorn::model::xlCellTypeNumberFormula:
          std::printf("%.15g\n", cell.value().r8());
          break;
        default:
          std::printf("type %u\n", cell.type());
      }
    });
  }
  return 0;
}
