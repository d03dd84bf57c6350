#pragma once

// A workbook built through the model alone, holding a little of everything the writer
// writes: every cell kind, fonts, cell formats with borders, fills and number formats,
// merged ranges, every kind of hyperlink, page setup, row and column formats, and frozen
// and split panes. The peer tests open it in other programs; its values are listed
// here once, for them and for the checks on our own reading.

#include <string>

#include "model/workbook.h"
#include "platform/text/codepage.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {

struct ModelWorkbookPositions {
  std::int32_t boldFont = 0, strikeFont = 0;
  std::int32_t dateFormat = 0, amountFormat = 0;
  std::int32_t framedCell = 0, dateCell = 0, wrappedAmount = 0;
};

inline std::int32_t position(std::size_t p) { return static_cast<std::int32_t>(p); }

// Builds the workbook into `book` (after InitContent); texts go in through UTF-8, so
// the caller sets the code page that holds them.
inline ModelWorkbookPositions buildModelWorkbook(CWorkbook& book) {
  using automation::Variant;
  ModelWorkbookPositions at;
  book.InitContent();
  book.UserName = "Writer test";

  model::CXFont bold;
  bold.Name = "Arial";
  bold.Height = 280;
  bold.Style = model::xlFontStyleBold | model::xlFontStyleItalic;
  bold.ColorIndex = 10;  // red
  bold.Underline = 1;
  at.boldFont = position(book.XFonts.append(bold));
  model::CXFont strike;
  strike.Name = "Courier New";
  strike.Height = 170;  // 8.5 points, kept in twips by every writer
  strike.Style = model::xlFontStyleStrikethrough;
  strike.ColorIndex = 12;  // blue
  at.strikeFont = position(book.XFonts.append(strike));

  at.dateFormat = position(book.NumberFormats.add("yyyy-mm-dd"));
  at.amountFormat = position(book.NumberFormats.add("#,##0.000"));

  model::CXFormat framed;
  framed.FontIndex = at.boldFont;
  framed.HorizAlignment = 2;  // centred
  framed.Borders[model::xlEdgeLeft] = {10, 1};   // thin red
  framed.Borders[model::xlEdgeBottom] = {12, 2};  // medium blue
  framed.Interior.Pattern = 1;                   // solid yellow
  framed.Interior.ColorIndex = 13;
  framed.Interior.PatternColorIndex = 13;
  at.framedCell = position(book.CellFormats.append(framed));
  model::CXFormat date;
  date.FontIndex = at.strikeFont;
  date.NumberFormatIndex = at.dateFormat;
  at.dateCell = position(book.CellFormats.append(date));
  model::CXFormat amount;
  amount.NumberFormatIndex = at.amountFormat;
  amount.TextControl = 1;  // wrap
  at.wrappedAmount = position(book.CellFormats.append(amount));

  model::CWorksheet first;
  first.Name = "Cells";
  model::CWorksheet& cells = book.Worksheets.at(book.Worksheets.append(first));
  SharedStringTable& strings = book.strings();
  auto text = [&](const char* utf8) { return Variant::ui4(strings.findOrAdd(text::utf8ToAnsi(utf8))); };
  insertCell(cells, 0, 0, model::xlCellTypeString, text("Bold red text"), at.framedCell);
  insertCell(cells, 0, 1, model::xlCellTypeFloat, Variant::r8(45000), at.dateCell);
  insertCell(cells, 0, 2, model::xlCellTypeFloat, Variant::r8(1234.5678), at.wrappedAmount);
  insertCell(cells, 1, 0, model::xlCellTypeBlank, Variant(), at.framedCell);
  insertCell(cells, 1, 1, model::xlCellTypeInteger, Variant::ui2(65535));
  insertCell(cells, 1, 2, model::xlCellTypeFloat, Variant::r8(0.1 + 0.2));
  insertCell(cells, 2, 0, model::xlCellTypeString, text("中文 und Ümlaut"));
  insertCell(cells, 2, 1, model::xlCellTypeBoolean, Variant::boolean(true));
  insertCell(cells, 2, 2, model::xlCellTypeError, Variant::ui1(7));  // #DIV/0!
  insertCell(cells, 3, 0, model::xlCellTypeNumberFormula, Variant::r8(2.5));
  insertCell(cells, 3, 1, model::xlCellTypeStringFormula, text("formula text"));
  insertCell(cells, 3, 2, model::xlCellTypeBooleanFormula, Variant::boolean(false));
  insertCell(cells, 3, 3, model::xlCellTypeErrorFormula, Variant::ui1(42));  // #N/A
  insertCell(cells, 4, 0, model::xlCellTypeFloat, Variant::r8(-1e300));

  struct Link {
    std::uint8_t type;
    const char* address;
    const char* subAddress;
  };
  const Link links[] = {{model::xlHyperlinkURL, "http://example.com/page", ""},
                        {model::xlHyperlinkFile, "C:\\data\\report.xls", ""},
                        {model::xlHyperlinkFile, "../data/report.xls", ""},
                        {model::xlHyperlinkFile, "report.xls", ""},
                        {model::xlHyperlinkUNC, "\\\\server\\share\\book.xls", ""},
                        {model::xlHyperlinkWorkbook, "", "Layout!B2"}};
  for (std::int32_t i = 0; i < 6; ++i) {
    std::string label = "link " + std::to_string(i);
    insertCell(cells, static_cast<std::uint16_t>(6 + i), 0, model::xlCellTypeString, text(label.c_str()));
    model::CHyperlink h;
    h.Type = links[i].type;
    h.Address = links[i].address;
    h.SubAddress = links[i].subAddress;
    h.FirstRow = h.LastRow = 6 + i;
    h.TextToDisplay = label;
    if (i == 0) h.ScreenTip = "a tip";
    cells.Hyperlinks.append(h);
  }
  cells.MergedCells.append({.Key = "", .FirstRow = 13, .FirstCol = 1, .LastRow = 15, .LastCol = 3});
  insertCell(cells, 13, 1, model::xlCellTypeString, text("merged"));
  model::CColumnFormat wide;
  wide.FirstCol = wide.LastCol = 0;
  wide.Width = 20;
  cells.ColumnFormats.append(wide);
  model::CRowFormat tall;
  tall.Row = 0;
  tall.Height = 30;
  cells.RowFormats.append(tall);
  model::CPane& frozen = cells.WorksheetWindow.Pane;
  frozen.Type = model::xlPaneFrozen;
  frozen.FrozenRows = 1;
  frozen.FrozenColumns = 1;
  frozen.ScrollRow = 1;
  frozen.ScrollColumn = 1;
  // The lower right pane (the active one) selects two ranges, the active cell in the second.
  cells.WorksheetWindow.setSelectedRanges({{2, 4, 1, 2}, {6, 6, 3, 5}});
  cells.WorksheetWindow.setActiveCell(6, 4);

  model::CWorksheet second;
  second.Name = "Layout";
  model::CWorksheet& layout = book.Worksheets.at(book.Worksheets.append(second));
  insertCell(layout, 1, 1, model::xlCellTypeFloat, Variant::r8(1));
  model::CPageSetup& page = layout.PageSetup;
  page.PrintOrientation = model::xlLandscape;
  page.LeftMargin = 36;  // half an inch
  page.TopMargin = 72;
  page.LeftHeader = "Left head";
  page.CenterFooter = "Page &P";
  page.ScalingFactor = 85;
  page.PrintGridlines = 1;
  model::CPane& split = layout.WorksheetWindow.Pane;
  split.Type = model::xlPaneSplit;
  split.SplitVerticalX = 100;
  split.SplitHorizontalY = 50;
  split.ScrollRow = 4;
  split.ScrollColumn = 3;
  layout.Zoom = 75;
  layout.Tab.ColorIndex = 12;
  return at;
}

}  // namespace qvorn::biff::testing
