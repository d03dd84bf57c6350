#pragma once

// What a workbook written and read again must keep: the sheets, every cell (formula
// cells as the kinds of their cached values), fonts, cell formats, number formats,
// merged ranges, row and column formats, hyperlinks, page setup, windows and the
// workbook settings, as far as the file carries them. Differences are collected as
// readable lines.

#include <bit>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "biff/record_body.h"
#include "model/workbook.h"
#include "model/workbook_view.h"
#include "model/format_records.h"
#include "platform/text/codepage.h"

namespace qvorn::biff::testing {

class Differences {
 public:
  template <class A, class B>
  void expectEqual(const A& a, const B& b, const std::string& what) {
    if (a == b) return;
    std::ostringstream line;
    line << what << ": " << describe(a) << " became " << describe(b);
    lines.push_back(line.str());
  }
  void expectSame(bool same, const std::string& what) {
    if (!same) lines.push_back(what + " differs");
  }
  void note(const std::string& what) { lines.push_back(what); }
  std::vector<std::string> lines;

 private:
  template <class T>
  static std::string describe(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
      std::ostringstream out;
      out.precision(17);
      out << +value;
      return out.str();
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
      return "\"" + std::string(std::string_view(value).substr(0, 60)) + "\"";
    } else {
      return "(a different value)";
    }
  }
};

inline std::string cutText(const std::string& text, std::size_t limit) {
  std::u16string wide = text::ansiToUtf16(text);
  return text::utf16ToAnsi(cutUtf16(wide, limit));
}

// The kind a cell type is written as and read back with.
inline std::uint8_t writtenType(std::uint8_t type) {
  switch (type) {
    case model::xlCellTypeInteger:
    case model::xlCellTypeNumberFormula: return model::xlCellTypeFloat;
    case model::xlCellTypeStringFormula: return model::xlCellTypeString;
    case model::xlCellTypeBooleanFormula: return model::xlCellTypeBoolean;
    case model::xlCellTypeErrorFormula: return model::xlCellTypeError;
    default: return type;
  }
}

inline void compareCells(const CWorkbook& a, const CWorkbook& b, std::size_t s, Differences& d) {
  const model::CCellStore& before = a.Worksheets.at(s).Cells.store;
  const model::CCellStore& after = b.Worksheets.at(s).Cells.store;
  std::size_t expectedCount = 0;
  before.forEachCell([&](const model::CellView& cell) {
    std::string where = "sheet " + std::to_string(s) + " cell (" + std::to_string(cell.row()) + ", " +
                        std::to_string(cell.col()) + ")";
    if (cell.type() == model::xlCellTypeNone || cell.type() > model::xlCellTypeErrorFormula) {
      if (after.contains(cell.row(), cell.col())) d.note(where + ": a cell of no written kind was written");
      return;
    }
    ++expectedCount;
    std::optional<model::CellView> found = after.lookup(cell.row(), cell.col());
    if (!found) return d.note(where + ": missing");
    std::uint8_t type = writtenType(cell.type());
    if (type == model::xlCellTypeString && cell.value().ui4() >= a.strings().size()) type = model::xlCellTypeBlank;
    // A formula written as a formula reads back with its formula kind; one written as its
    // value, with the value's kind.
    std::uint8_t expectedType = found->hasFormula() && type != model::xlCellTypeBlank ? cell.type() : type;
    d.expectEqual(expectedType, found->type(), where + " type");
    d.expectEqual(cell.formatIndex() & 0xFFFF, found->formatIndex(), where + " format");
    switch (type) {
      case model::xlCellTypeFloat: {
        double value = cell.type() == model::xlCellTypeInteger ? cell.value().ui2() : cell.value().r8();
        d.expectEqual(std::bit_cast<std::uint64_t>(value), found->valueBits(), where + " number bits");
        break;
      }
      case model::xlCellTypeString:
        d.expectEqual(cell.value().ui4(), found->value().ui4(), where + " string index");
        d.expectEqual(a.strings().textAt(cell.value().ui4()), b.strings().textAt(found->value().ui4()),
                      where + " text");
        break;
      case model::xlCellTypeBoolean:
        d.expectEqual(cell.value().ui2() != 0 ? 1 : 0, found->value().ui2(), where + " boolean");
        break;
      case model::xlCellTypeError: d.expectEqual(cell.value().ui1(), found->value().ui1(), where + " error"); break;
      default: break;
    }
  });
  d.expectEqual(expectedCount, after.cellCount(), "sheet " + std::to_string(s) + " cell count");
}

inline void compareFormatting(const CWorkbook& a, const CWorkbook& b, Differences& d) {
  // A workbook with fewer fonts or cell formats than the default content gets the
  // default ones at the positions it lacks.
  d.expectEqual(std::max(a.XFonts.size(), model::CXFonts::kDefaultCount), b.XFonts.size(), "font count");
  for (std::size_t i = 0; i < std::min(a.XFonts.size(), b.XFonts.size()); ++i) {
    if (!model::CXFonts::writtenToFile(i)) continue;
    model::CXFont expected = a.XFonts.at(i);
    expected.Name = cutText(expected.Name, 255);
    expected.Style &= ~model::xlFontStyleUnderline;
    d.expectSame(expected == b.XFonts.at(i), "font " + std::to_string(i));
  }
  d.expectEqual(std::max(a.CellFormats.size(), model::CXFormats::kDefaultCount), b.CellFormats.size(),
                "cell format count");
  for (std::size_t i = 0; i < std::min(a.CellFormats.size(), b.CellFormats.size()); ++i) {
    d.expectEqual(model::packXfRecord(a.CellFormats.at(i)) == model::packXfRecord(b.CellFormats.at(i)), true,
                  "cell format " + std::to_string(i));
  }
  // Every number format reads back at its position: the file defines those that are
  // not the built-in ones.
  // An empty text where a built-in format stands is the format General.
  const model::CNumberFormats& before = a.NumberFormats;
  for (std::size_t i = 0; i < std::min<std::size_t>(before.size(), 0x10000); ++i) {
    std::string text = before.at(i);
    bool builtIn = i < model::CNumberFormats::kBuiltInCount && !model::CNumberFormats::builtInFormats()[i].empty();
    if (text.empty() && builtIn) text = "General";
    if (text.empty()) continue;
    d.expectEqual(cutText(text, 4109), b.NumberFormats.textAt(static_cast<std::int64_t>(i)),
                  "number format " + std::to_string(i));
  }
}

// `tabs`: the sheet tabs as the writer shows them (the active tab always selected, a
// hidden active sheet or an all-hidden workbook mended).
inline void compareSheetObjects(const model::CWorksheet& x, const model::CWorksheet& y, std::size_t s,
                                const model::SheetTabs& tabs, Differences& d) {
  std::string sheet = "sheet " + std::to_string(s) + " ";
  d.expectEqual(x.SheetType == 2 && !x.Charts.empty(), y.SheetType == 2 && !y.Charts.empty(), sheet + "chart sheet");
  if (x.SheetType == 2 && !x.Charts.empty() && !y.Charts.empty()) {
    // The chart as the model describes it; its records lose the drawings inside it.
    model::CChart expected = x.Charts.front(), got = y.Charts.front();
    expected.records.clear();
    got.records.clear();
    expected.extras &= ~std::uint32_t{model::kChartShapes};
    d.expectSame(expected == got, sheet + "chart");
    // A chart sheet's settings are in its records, not the model: nothing is made of them.
    d.expectSame(x.PageSetup == y.PageSetup, sheet + "chart sheet page setup");
    return;
  }
  d.expectEqual(x.MergedCells.size(), y.MergedCells.size(), sheet + "merged range count");
  for (std::size_t i = 0; i < std::min(x.MergedCells.size(), y.MergedCells.size()); ++i) {
    d.expectSame(x.MergedCells.at(i) == y.MergedCells.at(i), sheet + "merged range " + std::to_string(i));
  }
  d.expectEqual(x.RowFormats.size(), y.RowFormats.size(), sheet + "row format count");
  for (std::size_t i = 0; i < std::min(x.RowFormats.size(), y.RowFormats.size()); ++i) {
    model::CRowFormat expected = x.RowFormats.at(i);
    expected.CellFormatIndex &= 0x0FFF;
    expected.OutlineLevels &= 7;
    d.expectSame(expected == y.RowFormats.at(i), sheet + "row format " + std::to_string(i));
  }
  d.expectEqual(x.ColumnFormats.size(), y.ColumnFormats.size(), sheet + "column format count");
  for (std::size_t i = 0; i < std::min(x.ColumnFormats.size(), y.ColumnFormats.size()); ++i) {
    model::CColumnFormat expected = x.ColumnFormats.at(i);
    expected.OutlineLevels &= 7;
    d.expectSame(expected == y.ColumnFormats.at(i), sheet + "column format " + std::to_string(i));
  }

  std::vector<model::CHyperlink> links;
  for (std::size_t i = 0; i < x.Hyperlinks.size(); ++i) {
    const model::CHyperlink& h = x.Hyperlinks.at(i);
    bool written = (h.Type >= model::xlHyperlinkURL && h.Type <= model::xlHyperlinkUNC) ||
                   (h.Type == model::xlHyperlinkWorkbook && !h.SubAddress.empty());
    if (written) links.push_back(h);
  }
  d.expectEqual(links.size(), y.Hyperlinks.size(), sheet + "hyperlink count");
  for (std::size_t i = 0; i < std::min(links.size(), y.Hyperlinks.size()); ++i) {
    const model::CHyperlink& got = y.Hyperlinks.at(i);
    d.expectEqual(links[i].Address, got.Address, sheet + "hyperlink address");
    d.expectSame(links[i] == got, sheet + "hyperlink " + std::to_string(i));
  }

  model::CPageSetup expected = x.PageSetup;
  expected.PrintComments = expected.PrintComments == model::xlPrintWorksheetEnd ? model::xlPrintWorksheetEnd
                                                                                 : model::xlPrintInPlace;
  expected.PrintErrors &= 3;
  expected.PrintOrientation &= 1;
  expected.PrintOrder &= 1;
  expected.PrintZoom = expected.PrintZoom != 0;
  expected.setHeaderText(cutText(expected.headerText(), 4110));
  expected.setFooterText(cutText(expected.footerText(), 4110));
  // Points become inches in the file and points again on reading; a margin for which
  // no double gives back the same product with 72 moves by its last bit.
  model::CPageSetup got = y.PageSetup;
  for (auto margin : {&model::CPageSetup::LeftMargin, &model::CPageSetup::RightMargin, &model::CPageSetup::TopMargin,
                      &model::CPageSetup::BottomMargin, &model::CPageSetup::HeaderMargin,
                      &model::CPageSetup::FooterMargin}) {
    bool close = std::abs(got.*margin - expected.*margin) <= 1e-14 * std::abs(expected.*margin);
    d.expectSame(close, sheet + "margin");
    if (close) got.*margin = expected.*margin;
  }
  d.expectEqual(expected.CenterHeader, got.CenterHeader, sheet + "centre header");
  d.expectEqual(expected.PrintComments, got.PrintComments, sheet + "comments");
  d.expectSame(expected == got, sheet + "page setup");

  model::CWorksheetWindow window = x.WorksheetWindow;
  window.TabSelected = tabs.selected[s] ? 1 : 0;
  d.expectEqual(window.Pane.Type, y.WorksheetWindow.Pane.Type, sheet + "pane type");
  d.expectEqual(window.TabSelected, y.WorksheetWindow.TabSelected, sheet + "tab selected");
  d.expectSame(window.Selections == y.WorksheetWindow.Selections, sheet + "selections");
  d.expectEqual(tabs.visibility[s], y.Visible, sheet + "visibility");
  d.expectEqual(x.Tab.ColorIndex, y.Tab.ColorIndex, sheet + "tab colour");
  d.expectSame(window == y.WorksheetWindow, sheet + "window");
  d.expectSame(x.OutlineSettings == y.OutlineSettings, sheet + "outline settings");
  d.expectEqual(x.Zoom == 0 ? 100 : x.Zoom, y.Zoom, sheet + "zoom");
  d.expectEqual(x.StandardColWidth > 0 ? x.StandardColWidth : 8, y.StandardColWidth, sheet + "standard width");
}

// Every difference between the workbook before writing (`a`, whose sheet count is
// taken before Write may add one) and as read back (`b`).
inline Differences compareWorkbooks(const CWorkbook& a, std::size_t sheetsBefore, const CWorkbook& b) {
  Differences d;
  d.expectEqual(b.FileFormat, int{xlExcel97}, "file format");
  d.expectEqual(std::max<std::size_t>(sheetsBefore, 1), b.Worksheets.size(), "sheet count");
  const model::SheetTabs tabs = model::sheetTabs(a);
  for (std::size_t s = 0; s < std::min(a.Worksheets.size(), b.Worksheets.size()); ++s) {
    d.expectEqual(cutText(a.Worksheets.at(s).Name, 31), b.Worksheets.at(s).Name, "sheet name");
    compareCells(a, b, s, d);
    compareSheetObjects(a.Worksheets.at(s), b.Worksheets.at(s), s, tabs, d);
  }
  compareFormatting(a, b, d);
  d.expectEqual(cutText(a.UserName, 54), b.UserName, "user name");
  d.expectEqual(a.DateSystem1904, b.DateSystem1904, "1904 dates");
  d.expectEqual(a.Calculation & 0xFFFF, b.Calculation, "calculation");
  d.expectEqual(a.MaxChange, b.MaxChange, "max change");
  d.expectEqual(a.WorkbookWindow.SelectedWorksheet, b.WorkbookWindow.SelectedWorksheet, "selected sheet");
  d.expectEqual(static_cast<std::int32_t>(tabs.first), b.WorkbookWindow.FirstSheet, "first tab");
  return d;
}

inline std::string report(const Differences& d) {
  std::string text = std::to_string(d.lines.size()) + " differences:";
  for (std::size_t i = 0; i < std::min<std::size_t>(d.lines.size(), 12); ++i) text += "\n  " + d.lines[i];
  return text;
}

}  // namespace qvorn::biff::testing
