/*
 * Reads a package held in a string into a workbook the fixture owns, then lets a test ask what
 * landed in a cell as a short tagged string. The order is SetUp(), then read(), then cell(),
 * cells() or formula(), which look at what the read left. They share the one book, and read()
 * resets it first, so a test may read several packages in turn but sees only the last.
 */
#pragma once

// The fixture of the .xlsx reader's tests: a package built here read into a workbook,
// and its cells shown as "kind:value".

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <span>
#include <string>

#include "formula/cell_formula.h"
#include "platform/text/codepage.h"
#include "xlsx/xlsx_reader.h"
#include "zip_builder.h"

namespace qvorn::xlsx {

inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A worksheet needs its rows inside sheetData, so elements that belong behind it go in through the
// second argument.
inline std::string sheet(const std::string& data, const std::string& after = {}) {
  return std::string("<worksheet xmlns=\"") + kMain +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>" + data +
         "</sheetData>" + after + "</worksheet>";
}

class XlsxReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    formula::installFormulaText();
  }

  XlsxReadResult read(const std::string& package, XlsxReadOptions options = {}) {
    book.ResetContent();
    // The span only borrows the string's bytes, which a temporary argument keeps alive until the
    // call ends.
    return readXlsxBytes(book, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()),
                         options);
  }
  model::CCellStore& cells(std::size_t sheetIndex = 0) { return book.Worksheets.at(sheetIndex).Cells.store; }
  // "kind:value" of a cell: n (number), s (text), b, e (code), blank, none.
  std::string cell(std::uint16_t row, std::uint8_t col, std::size_t sheetIndex = 0) {
    auto view = cells(sheetIndex).lookup(row, col);
    if (!view) return "none";
    switch (view->valueType()) {
      case automation::VT_EMPTY: return "blank";
      case automation::VT_UI4: return "s:" + std::string(book.strings().textAt(static_cast<std::int64_t>(view->valueBits())));
      case automation::VT_BOOL: return "b:" + std::to_string(view->valueBits());
      case automation::VT_UI1: return "e:" + std::to_string(view->valueBits());
      case automation::VT_R8: {
        char text[64];
        // Numbers are held as the raw bits of a double; %.15g prints 5.0 as "n:5".
        std::snprintf(text, sizeof text, "n:%.15g", std::bit_cast<double>(view->valueBits()));
        return text;
      }
      default: return "other";
    }
  }
  std::string formula(std::uint16_t row, std::uint8_t col) { return formula::cellFormula(book, book.Worksheets.at(0), row, col); }

  CWorkbook book;
};


}  // namespace qvorn::xlsx
