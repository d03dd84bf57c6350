#include "xlsx/sheet_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/palette.h"
#include "xlsx/cell_reference.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

using xmldom::XmlWriter;

constexpr double kPointsPerInch = 72.0;
constexpr std::int32_t kTwipsPerPoint = 20;

void flagAttribute(XmlWriter& out, std::string_view name, bool on) { out.attribute(name, on ? "1" : "0"); }

void writePane(XmlWriter& out, const model::CWorksheetWindow& window) {
  const model::CPane& pane = window.Pane;
  bool frozen = pane.Type == model::xlPaneFrozen && (pane.FrozenRows > 0 || pane.FrozenColumns > 0);
  bool split = pane.Type == model::xlPaneSplit && (pane.SplitHorizontalY > 0 || pane.SplitVerticalX > 0);
  if (!frozen && !split) return;
  bool right = frozen ? pane.FrozenColumns > 0 : pane.SplitVerticalX > 0;
  bool below = frozen ? pane.FrozenRows > 0 : pane.SplitHorizontalY > 0;
  std::string_view active = right && below ? "bottomRight" : right ? "topRight" : "bottomLeft";
  out.startElement("pane");
  if (frozen) {
    if (pane.FrozenColumns > 0) out.attribute("xSplit", pane.FrozenColumns);
    if (pane.FrozenRows > 0) out.attribute("ySplit", pane.FrozenRows);
  } else {
    if (pane.SplitVerticalX > 0) out.attribute("xSplit", pane.SplitVerticalX * kTwipsPerPoint);
    if (pane.SplitHorizontalY > 0) out.attribute("ySplit", pane.SplitHorizontalY * kTwipsPerPoint);
  }
  auto row = static_cast<std::uint32_t>(std::clamp(pane.ScrollRow, 0, 0xFFFF));
  auto col = static_cast<std::uint32_t>(std::clamp(pane.ScrollColumn, 0, 0xFF));
  if (frozen) {  // the first cell of the lower right pane lies past the freeze line
    row = std::max<std::uint32_t>(row, static_cast<std::uint32_t>(std::max(0, pane.FrozenRows)));
    col = std::max<std::uint32_t>(col, static_cast<std::uint32_t>(std::max(0, pane.FrozenColumns)));
  }
  out.attribute("topLeftCell", std::string_view(cellReference(row, col)));
  out.attribute("activePane", active);
  out.attribute("state", frozen ? "frozen" : "split");
  out.endElement();
}

constexpr std::string_view kPaneNames[] = {"bottomRight", "topRight", "bottomLeft", "topLeft"};

// One selection per pane shown; a window without panes names none.
void writeSelections(XmlWriter& out, const model::CWorksheetWindow& window) {
  bool panes = window.showsPane(0) || window.showsPane(1) || window.showsPane(2);
  auto row = [](std::int32_t r) { return static_cast<std::uint32_t>(std::clamp(r, 0, 0xFFFF)); };
  auto col = [](std::int32_t c) { return static_cast<std::uint32_t>(std::clamp(c, 0, 0xFF)); };
  for (const model::CSelection& s : window.selectionsShown()) {
    out.startElement("selection");
    if (panes) out.attribute("pane", kPaneNames[s.Pane & 3]);
    out.attribute("activeCell", std::string_view(cellReference(row(s.ActiveRow), col(s.ActiveColumn))));
    if (s.ActiveRange > 0 && static_cast<std::size_t>(s.ActiveRange) < s.Ranges.size()) {
      out.attribute("activeCellId", s.ActiveRange);
    }
    std::string sqref;
    for (const model::CSelectionRange& r : s.Ranges) {
      if (!sqref.empty()) sqref += ' ';
      sqref += rangeReference(row(r.FirstRow), col(r.FirstColumn), row(r.LastRow), col(r.LastColumn));
    }
    if (sqref.empty()) sqref = cellReference(row(s.ActiveRow), col(s.ActiveColumn));
    out.attribute("sqref", std::string_view(sqref));
    out.endElement();
  }
}

// Page breaks: each as its place and the first and last cell it runs across.
template <class Breaks, class Fields>
void writeBreaks(XmlWriter& out, std::string_view element, const Breaks& breaks, Fields fields) {
  if (breaks.empty()) return;
  out.startElement(element);
  out.attribute("count", static_cast<std::int32_t>(breaks.size()));
  out.attribute("manualBreakCount", static_cast<std::int32_t>(breaks.size()));
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    auto [id, min, max] = fields(breaks.at(i));
    out.startElement("brk");
    out.attribute("id", id);
    out.attribute("min", min);
    out.attribute("max", max);
    out.attribute("man", "1");
    out.endElement();
  }
  out.endElement();
}

}  // namespace

void writeSheetProperties(XmlWriter& out, const model::CWorksheet& sheet) {
  const model::COutlineSettings& outline = sheet.OutlineSettings;
  bool outlineDiffers = outline.SummaryRow != model::xlOutlineBelow || outline.SummaryColumn != model::xlOutlineRight;
  bool fit = sheet.PageSetup.PrintZoom == model::xlFitToPages;
  if (!outlineDiffers && !fit && !sheet.Tab.hasColor()) return;
  out.startElement("sheetPr");
  if (sheet.Tab.hasColor()) {
    out.startElement("tabColor");
    if (sheet.Tab.hasExactColor()) {
      // ARGB, from the model's 0xBBGGRR.
      auto bgr = static_cast<std::uint32_t>(sheet.Tab.ExactColor);
      char argb[9];
      std::snprintf(argb, sizeof argb, "FF%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
      out.attribute("rgb", std::string_view(argb));
    } else {
      out.attribute("indexed", sheet.Tab.ColorIndex);
    }
    out.endElement();
  }
  if (outlineDiffers) {
    out.startElement("outlinePr");
    flagAttribute(out, "summaryBelow", outline.SummaryRow == model::xlOutlineBelow);
    flagAttribute(out, "summaryRight", outline.SummaryColumn == model::xlOutlineRight);
    out.endElement();
  }
  if (fit) {
    out.startElement("pageSetUpPr");
    out.attribute("fitToPage", "1");
    out.endElement();
  }
  out.endElement();
}

void writeSheetViews(XmlWriter& out, const model::CWorksheet& sheet, bool tabSelected) {
  const model::CWorksheetWindow& window = sheet.WorksheetWindow;
  out.startElement("sheetViews");
  out.startElement("sheetView");
  if (window.DisplayFormulas != 0) out.attribute("showFormulas", "1");
  if (window.DisplayGridlines == 0) out.attribute("showGridLines", "0");
  if (window.DisplayHeadings == 0) out.attribute("showRowColHeaders", "0");
  if (window.DisplayZeros == 0) out.attribute("showZeros", "0");
  if (tabSelected) out.attribute("tabSelected", "1");
  if (window.DisplayOutline == 0) out.attribute("showOutlineSymbols", "0");
  if (window.UseAutomaticGridlineColor == 0) out.attribute("defaultGridColor", "0");
  if (window.View == model::xlPageBreakPreview) out.attribute("view", "pageBreakPreview");
  auto scrollRow = static_cast<std::uint32_t>(std::clamp(window.ScrollRow, 0, 0xFFFF));
  auto scrollCol = static_cast<std::uint32_t>(std::clamp(window.ScrollColumn, 0, 0xFF));
  if (scrollRow != 0 || scrollCol != 0) out.attribute("topLeftCell", std::string_view(cellReference(scrollRow, scrollCol)));
  if (window.UseAutomaticGridlineColor == 0 && window.GridlineColorIndex >= 0 &&
      window.GridlineColorIndex <= model::ColorPalette::kSystemBackground) {
    out.attribute("colorId", window.GridlineColorIndex);
  }
  // The window's normal-view zoom, else the sheet's (a binary file may give only SCL).
  auto valid = [](std::int32_t z) { return z >= 10 && z <= 400; };
  std::int32_t zoom = valid(window.NormalViewZoom) ? window.NormalViewZoom : valid(sheet.Zoom) ? sheet.Zoom : 100;
  if (zoom != 100) out.attribute("zoomScale", zoom);
  if (window.PageBreakPreviewZoom >= 10 && window.PageBreakPreviewZoom <= 400) {
    out.attribute("zoomScaleSheetLayoutView", window.PageBreakPreviewZoom);
  }
  out.attribute("workbookViewId", 0);
  writePane(out, window);
  writeSelections(out, window);
  out.endElement();
  out.endElement();
}

void writePrintSettings(XmlWriter& out, const model::CWorksheet& sheet) {
  const model::CPageSetup& setup = sheet.PageSetup;
  if (setup.PrintGridlines != 0 || setup.PrintHeadings != 0 || setup.CenterHorizontally != 0 || setup.CenterVertically != 0) {
    out.startElement("printOptions");
    if (setup.CenterHorizontally != 0) out.attribute("horizontalCentered", "1");
    if (setup.CenterVertically != 0) out.attribute("verticalCentered", "1");
    if (setup.PrintHeadings != 0) out.attribute("headings", "1");
    if (setup.PrintGridlines != 0) out.attribute("gridLines", "1");
    out.endElement();
  }
  out.startElement("pageMargins");
  out.attribute("left", setup.LeftMargin / kPointsPerInch);
  out.attribute("right", setup.RightMargin / kPointsPerInch);
  out.attribute("top", setup.TopMargin / kPointsPerInch);
  out.attribute("bottom", setup.BottomMargin / kPointsPerInch);
  out.attribute("header", setup.HeaderMargin / kPointsPerInch);
  out.attribute("footer", setup.FooterMargin / kPointsPerInch);
  out.endElement();
  out.startElement("pageSetup");
  if (setup.PageSize > 0) out.attribute("paperSize", setup.PageSize);
  if (setup.ScalingFactor >= 10 && setup.ScalingFactor <= 400) out.attribute("scale", setup.ScalingFactor);
  if (setup.AutoPageNumber == 0) out.attribute("firstPageNumber", setup.FirstPageNumber);
  if (setup.FitToPagesWide >= 0) out.attribute("fitToWidth", setup.FitToPagesWide);
  if (setup.FitToPagesTall >= 0) out.attribute("fitToHeight", setup.FitToPagesTall);
  if (setup.PrintOrder == model::xlOverThenDown) out.attribute("pageOrder", "overThenDown");
  out.attribute("orientation", setup.PrintOrientation == model::xlLandscape ? "landscape" : "portrait");
  if (setup.BlackAndWhite != 0) out.attribute("blackAndWhite", "1");
  if (setup.DraftQuality != 0) out.attribute("draft", "1");
  if (setup.PrintComments == model::xlPrintInPlace) out.attribute("cellComments", "asDisplayed");
  if (setup.PrintComments == model::xlPrintWorksheetEnd) out.attribute("cellComments", "atEnd");
  if (setup.AutoPageNumber == 0) out.attribute("useFirstPageNumber", "1");
  if (setup.PrintResolution > 0) out.attribute("horizontalDpi", setup.PrintResolution);
  if (setup.PrintVResolution > 0) out.attribute("verticalDpi", setup.PrintVResolution);
  if (setup.PrintCopies > 1) out.attribute("copies", setup.PrintCopies);
  out.endElement();
  std::string header = setup.headerText(), footer = setup.footerText();
  if (!header.empty() || !footer.empty()) {
    out.startElement("headerFooter");
    if (!header.empty()) {
      out.startElement("oddHeader");
      ooxmlTextValue(out, header);
      out.endElement();
    }
    if (!footer.empty()) {
      out.startElement("oddFooter");
      ooxmlTextValue(out, footer);
      out.endElement();
    }
    out.endElement();
  }
  writeBreaks(out, "rowBreaks", sheet.HPageBreaks, [](const model::CHPageBreak& at) {
    return std::array{at.Row, at.FirstCol, at.LastCol};
  });
  writeBreaks(out, "colBreaks", sheet.VPageBreaks, [](const model::CVPageBreak& at) {
    return std::array{at.Col, at.FirstRow, at.LastRow};
  });
}

}  // namespace qvorn::xlsx
