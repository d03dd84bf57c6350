#pragma once

// What the SpreadsheetML tests share: a workbook written through XmlSheetWriter with a
// fixed environment (creation time, display metrics, no registered user), the code page
// and palette set back around every test, and the text of one part of the document.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/workbook.h"
#include "model/cells.h"
#include "model/palette.h"
#include "platform/text/codepage.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn::testing {

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    model::ColorPalette::instance().reset();
    workbook.InitContent();
  }
  void TearDown() override {
    text::setAnsiCodePage(65001);
    model::ColorPalette::instance().reset();
  }

  std::string document() { return xml::XmlSheetWriter(workbook, environment).toUtf8(); }

  // The first element `name` of the document, from its start tag to its end tag.
  std::string part(std::string_view name) { return elementIn(document(), name); }
  static std::string elementIn(const std::string& text, std::string_view name);

  model::CWorksheet& addSheet(std::string name = "Sheet1") {
    model::CWorksheet sheet;
    sheet.Name = std::move(name);
    return workbook.Worksheets.at(workbook.Worksheets.append(std::move(sheet)));
  }

  // A cell placed in a sheet's store, as a host would add it.
  static void addCell(model::CWorksheet& sheet, std::int32_t row, std::int32_t col, std::uint8_t type,
                      automation::Variant value = {}, std::int32_t formatIndex = 15) {
    model::CCell cell{.FormatIndex = formatIndex, .Row = row, .Col = col, .Type = type, .Value = std::move(value)};
    sheet.Cells.store.insert(cell);
  }

  CWorkbook workbook;
  xml::XmlEnvironment environment{.owner = std::nullopt,
                                  .organization = std::nullopt,
                                  .created = 1089882300,  // 2004-07-15T09:05:00Z
                                  .digitWidth = 8,
                                  .pixelsPerInch = 96};
};

inline std::string XmlTest::elementIn(const std::string& text, std::string_view name) {
  const std::string open = "<" + std::string(name);
  std::size_t start = 0;
  for (;; start += open.size()) {
    start = text.find(open, start);
    if (start == std::string::npos) return "";
    char after = text[start + open.size()];
    if (after == ' ' || after == '>' || after == '/') break;
  }
  std::size_t tagEnd = text.find('>', start);
  if (text[tagEnd - 1] == '/') return text.substr(start, tagEnd + 1 - start);
  const std::string close = "</" + std::string(name) + ">";
  std::size_t end = text.find(close, tagEnd);
  return text.substr(start, end + close.size() - start);
}

}  // namespace qvorn::testing
