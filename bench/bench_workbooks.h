#pragma once

// The workbooks the benchmarks build in memory: "numbers" (sheets of 50,000 rows by 10
// columns of doubles, most of which need a NUMBER record) and "strings" (50,000 by 10
// distinct texts, so a large SST). The values are those the comparison scripts for other
// programs compute.

#include <string>

#include "model/workbook.h"
#include "platform/text/codepage.h"

namespace qvorn::bench {

constexpr int kRows = 50000;
constexpr int kCols = 10;

inline double numberAt(int sheet, int row, int col) { return ((sheet * kRows + row) * kCols + col) * 0.37 + 0.001; }
inline std::string textAt(int sheet, int row, int col) {
  // Appended piece by piece: GCC 12 warns falsely about overlapping copies in an
  // inlined chain of operator+.
  std::string text("s");
  text.append(std::to_string(sheet)).append("r").append(std::to_string(row));
  text.append("c").append(std::to_string(col));
  return text;
}

inline CWorkbook* buildWorkbook(int sheets, bool strings) {
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
  auto* book = new CWorkbook;
  book->InitContent();
  for (int s = 0; s < sheets; ++s) {
    model::CWorksheet sheet;
    sheet.Name = "Sheet" + std::to_string(s + 1);
    model::CCellStore& store = book->Worksheets.at(book->Worksheets.append(std::move(sheet))).Cells.store;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        auto row = static_cast<std::uint16_t>(r);
        auto col = static_cast<std::uint8_t>(c);
        if (strings) {
          store.insertScalar(row, col, model::xlCellTypeString, 15, automation::VT_UI4,
                             book->strings().findOrAdd(textAt(s, r, c)));
        } else {
          store.insertNumber(row, col, model::xlCellTypeFloat, 15, numberAt(s, r, c));
        }
      }
    }
  }
  return book;
}

}  // namespace qvorn::bench
