/*
 * Turns the start, end and text events of a worksheet's elements into the window and print
 * settings of the sheet model. The start handler picks by element name, and flags set there
 * remember the enclosing element, so panes and selections count only inside the first sheet view
 * and breaks only inside a break list. Header and footer text gathers in a buffer between the two
 * tags and reaches the model at the end tag. Positions and numbers are fitted to the model's grid
 * and field ranges as they are read. Surplus selection ranges and breaks are dropped with a
 * warning, but an overlong header or footer throws.
 */
#include "xlsx/read_sheet_settings.h"

#include <algorithm>

#include "model/cell_store.h"
#include "xlsx/cell_reference.h"

namespace qvorn::xlsx {

namespace {

// Rows and columns are counted from zero here, so the last usable index is one less than these.
constexpr std::uint32_t kModelRows = model::CCellStore::kRows;
constexpr std::uint32_t kModelCols = model::CCellStore::kCols;
constexpr double kPointsPerInch = 72.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr std::size_t kMaxHeaderText = 64 << 10;  // bytes of a header or footer
constexpr std::size_t kMaxSelectionRanges = 4096;  // ranges of one selection
constexpr std::size_t kMaxBreaks = 1026;          // what a binary file's break records hold

// The PANE record's numbering of the panes, as the writer names them.
constexpr std::string_view kPaneNames[] = {"bottomRight", "topRight", "bottomLeft", "topLeft"};

// The position in the name table is the code itself: "bottomLeft" gives 2. An absent or unknown
// name gives the fallback, for which the callers pass 3, the top left pane.
std::uint8_t paneCode(std::string_view name, std::uint8_t fallback) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (name == kPaneNames[i]) return i;
  }
  return fallback;
}

// The fallback is clamped too, so it comes back unchanged only if it lies between low and high.
// Both limits must fit 32 bits for the cast to keep the value.
std::int32_t clampedInteger(std::string_view value, std::int64_t low, std::int64_t high, std::int32_t fallback) {
  std::int64_t number = integerAttribute(value, fallback);
  return static_cast<std::int32_t>(std::clamp(number, low, high));
}

std::int32_t flag(std::string_view value, bool absent) { return booleanAttribute(value, absent) ? 1 : 0; }

// A margin in inches as the model's points; `fallback` (points) when absent or absurd.
double margin(std::string_view value, double fallback) {
  // An absent margin reads as -1 and so fails the range test below, as a negative one does. A
  // margin of 0.75 inches becomes 54 points.
  double inches = numberAttribute(value, -1);
  return inches >= 0 && inches < 100 ? inches * kPointsPerInch : fallback;
}

}  // namespace

void SheetSettingsReader::start(std::string_view name, const Attributes& a) {
  // These tests come before all others and count depth, so that page margins or a pane nested in a
  // custom view cannot overwrite the sheet's own.
  if (name == "extLst" || name == "customSheetView") {
    ++skipped_;
    return;
  }
  if (skipped_ > 0) return;
  // Within the kept view only these two children matter; the return keeps its other elements away
  // from the sheet-level names below.
  if (inView_) {
    if (name == "pane") {
      pane(a);
    } else if (name == "selection") {
      selection(a);
    }
    return;
  }
  if (name == "outlinePr") {
    model::COutlineSettings& outline = sheet_.OutlineSettings;
    // An absent attribute counts as true, so the summaries default to below and right.
    outline.SummaryRow = booleanAttribute(a.get("summaryBelow"), true) ? model::xlOutlineBelow : model::xlOutlineAbove;
    outline.SummaryColumn = booleanAttribute(a.get("summaryRight"), true) ? model::xlOutlineRight : model::xlOutlineLeft;
    outline.AutomaticStyles = flag(a.get("applyStyles"), false);
  } else if (name == "pageSetUpPr") {
    // Set only when the attribute is true. The page setup element writes the scaling factor and
    // not this field, so it does not undo the choice.
    if (booleanAttribute(a.get("fitToPage"))) sheet_.PageSetup.PrintZoom = model::xlFitToPages;
  } else if (name == "sheetView") {
    // A later view is not entered: inView_ stays false, and its panes and selections then match no
    // name in this chain.
    if (!sawView_) sheetView(a);
  } else if (name == "printOptions") {
    model::CPageSetup& setup = sheet_.PageSetup;
    setup.CenterHorizontally = flag(a.get("horizontalCentered"), false);
    setup.CenterVertically = flag(a.get("verticalCentered"), false);
    setup.PrintHeadings = flag(a.get("headings"), false);
    setup.PrintGridlines = flag(a.get("gridLines"), false);
  } else if (name == "pageMargins") {
    model::CPageSetup& setup = sheet_.PageSetup;
    // The present margin is passed as the fallback, so one that is absent or out of range leaves
    // its own side alone.
    setup.LeftMargin = margin(a.get("left"), setup.LeftMargin);
    setup.RightMargin = margin(a.get("right"), setup.RightMargin);
    setup.TopMargin = margin(a.get("top"), setup.TopMargin);
    setup.BottomMargin = margin(a.get("bottom"), setup.BottomMargin);
    setup.HeaderMargin = margin(a.get("header"), setup.HeaderMargin);
    setup.FooterMargin = margin(a.get("footer"), setup.FooterMargin);
  } else if (name == "pageSetup") {
    pageSetup(a);
  } else if (name == "oddHeader" || name == "oddFooter") {
    // From here text pieces go to the chosen buffer. It is cleared because a repeated element
    // would otherwise add to the earlier text.
    collecting_ = name == "oddHeader" ? &header_ : &footer_;
    collecting_->clear();
  } else if (name == "rowBreaks") {
    inRowBreaks_ = true;
  } else if (name == "colBreaks") {
    inColBreaks_ = true;
  } else if (name == "brk" && (inRowBreaks_ || inColBreaks_)) {
    pageBreak(a);
  }
}

void SheetSettingsReader::end(std::string_view name) {
  if (name == "extLst" || name == "customSheetView") {
    // The depth is unsigned, so an end tag without its start must not take it below zero.
    if (skipped_ > 0) --skipped_;
    return;
  }
  if (skipped_ > 0) return;
  if (name == "sheetView") {
    inView_ = false;
  } else if (name == "oddHeader") {
    // Converted only now, when the text is whole, since it may have come in several pieces.
    // Resetting the pointer makes later text ignored.
    sheet_.PageSetup.setHeaderText(modelText(header_));
    collecting_ = nullptr;
  } else if (name == "oddFooter") {
    sheet_.PageSetup.setFooterText(modelText(footer_));
    collecting_ = nullptr;
  } else if (name == "rowBreaks") {
    inRowBreaks_ = false;
  } else if (name == "colBreaks") {
    inColBreaks_ = false;
  }
}

void SheetSettingsReader::text(std::string_view piece) {
  if (collecting_ == nullptr) return;
  // Checked before appending, so the buffer never grows past the limit; a text of exactly 65536
  // bytes still passes.
  if (collecting_->size() + piece.size() > kMaxHeaderText) throw xmlread::XmlError("a header or footer too long for any sheet");
  collecting_->append(piece);
}

void SheetSettingsReader::sheetView(const Attributes& a) {
  // sawView_ stays set from here on, while inView_ lasts only until the view's end tag.
  sawView_ = inView_ = true;
  model::CWorksheetWindow& window = sheet_.WorksheetWindow;
  window.DisplayFormulas = flag(a.get("showFormulas"), false);
  window.DisplayGridlines = flag(a.get("showGridLines"), true);
  window.DisplayHeadings = flag(a.get("showRowColHeaders"), true);
  window.DisplayZeros = flag(a.get("showZeros"), true);
  window.TabSelected = flag(a.get("tabSelected"), false);
  window.DisplayOutline = flag(a.get("showOutlineSymbols"), true);
  window.UseAutomaticGridlineColor = flag(a.get("defaultGridColor"), true);
  // Any other view name, or none, gives the normal view.
  window.View = a.get("view") == "pageBreakPreview" ? model::xlPageBreakPreview : model::xlNormalView;
  if (auto top = parseCellReference(a.get("topLeftCell"))) {
    // A corner beyond the grid is moved to the last row or column rather than ignored.
    window.ScrollRow = static_cast<std::int32_t>(std::min(top->row, kModelRows - 1));
    window.ScrollColumn = static_cast<std::int32_t>(std::min(top->col, kModelCols - 1));
  }
  if (!a.get("colorId").empty()) window.GridlineColorIndex = clampedInteger(a.get("colorId"), 0, 0x7FFF, 0);
  std::int32_t zoom = clampedInteger(a.get("zoomScale"), 0, 0x7FFF, 0);
  // One zoom goes to both the sheet and its window. An absent zoom reads as 0, falls outside 10 to
  // 400 and leaves both as they were.
  if (zoom >= 10 && zoom <= 400) window.NormalViewZoom = static_cast<std::int16_t>(sheet_.Zoom = zoom);
  std::int32_t preview = clampedInteger(a.get("zoomScaleSheetLayoutView"), 0, 0x7FFF, 0);
  if (preview >= 10 && preview <= 400) window.PageBreakPreviewZoom = static_cast<std::int16_t>(preview);
  // Emptied so that the selection elements that follow replace what the window held before.
  window.Selections.clear();
}

// Frozen panes count rows and columns; split ones are placed in twentieths of a point.
void SheetSettingsReader::pane(const Attributes& a) {
  model::CPane& pane = sheet_.WorksheetWindow.Pane;
  std::string_view state = a.get("state");
  double x = numberAttribute(a.get("xSplit"), 0), y = numberAttribute(a.get("ySplit"), 0);
  // Written as negated ranges so that a NaN is refused too. The upper bound keeps the casts below
  // within 32 bits, and returning before the reset leaves the existing pane untouched.
  if (!(x >= 0 && x < 1e9) || !(y >= 0 && y < 1e9)) return;
  // Reset first, so the fields of the pane kind not read hold their defaults when the zero test
  // below looks at all four.
  pane = {};
  if (state == "frozen" || state == "frozenSplit") {
    pane.Type = model::xlPaneFrozen;
    // The limit is applied while the number is still a double, before the cast drops any fraction.
    pane.FrozenColumns = static_cast<std::int32_t>(std::min<double>(x, kModelCols));
    pane.FrozenRows = static_cast<std::int32_t>(std::min<double>(y, kModelRows));
  } else {
    pane.Type = model::xlPaneSplit;
    // A split at 2400 twips is stored as 120 points.
    pane.SplitVerticalX = static_cast<std::int32_t>(x / kTwipsPerPoint);
    pane.SplitHorizontalY = static_cast<std::int32_t>(y / kTwipsPerPoint);
  }
  // No extent in either direction means no pane. A split under 20 twips also ends up here, because
  // it truncates to 0 points.
  if (pane.FrozenColumns == 0 && pane.FrozenRows == 0 && pane.SplitVerticalX == 0 && pane.SplitHorizontalY == 0) {
    pane.Type = model::xlPaneNone;
  }
  pane.ActivePaneID = paneCode(a.get("activePane"), 3);
  if (auto top = parseCellReference(a.get("topLeftCell"))) {
    pane.ScrollRow = static_cast<std::int32_t>(std::min(top->row, kModelRows - 1));
    pane.ScrollColumn = static_cast<std::int32_t>(std::min(top->col, kModelCols - 1));
  }
}

void SheetSettingsReader::selection(const Attributes& a) {
  model::CWorksheetWindow& window = sheet_.WorksheetWindow;
  if (window.Selections.size() >= 4) return;  // one per pane
  model::CSelection s;
  s.Pane = paneCode(a.get("pane"), 3);
  s.Ranges.clear();
  std::string_view sqref = a.get("sqref");
  // Each pass cuts one reference off the front of the space-separated list. A piece that does not
  // parse or that starts beyond the grid is skipped, and the rest still count.
  while (!sqref.empty()) {
    std::size_t space = sqref.find(' ');
    std::string_view piece = sqref.substr(0, space);
    sqref = space == std::string_view::npos ? std::string_view() : sqref.substr(space + 1);
    auto range = parseRangeReference(piece);
    if (!range || range->first.row >= kModelRows || range->first.col >= kModelCols) continue;
    if (s.Ranges.size() >= kMaxSelectionRanges) {
      work_.warn("selections of more ranges than a sheet window keeps cut");
      break;
    }
    // The order is first row, last row, first column, last column. The start is already known to
    // be on the grid, so only the end needs cutting back.
    s.Ranges.push_back({static_cast<std::int32_t>(range->first.row), static_cast<std::int32_t>(std::min(range->last.row, kModelRows - 1)),
                        static_cast<std::int32_t>(range->first.col), static_cast<std::int32_t>(std::min(range->last.col, kModelCols - 1))});
  }
  auto active = parseCellReference(a.get("activeCell"));
  // Without a usable active cell, the top left cell of the first kept range serves; with no range
  // either, the selection's initial cell stays.
  if (active && active->row < kModelRows && active->col < kModelCols) {
    s.ActiveRow = static_cast<std::int32_t>(active->row);
    s.ActiveColumn = static_cast<std::int32_t>(active->col);
  } else if (!s.Ranges.empty()) {
    s.ActiveRow = s.Ranges.front().FirstRow;
    s.ActiveColumn = s.Ranges.front().FirstColumn;
  }
  // A stored selection thus has at least one range, which makes index 0 valid for the active range
  // below.
  if (s.Ranges.empty()) s.Ranges.push_back({s.ActiveRow, s.ActiveRow, s.ActiveColumn, s.ActiveColumn});
  std::int32_t id = clampedInteger(a.get("activeCellId"), 0, 0x7FFFFFFF, 0);
  s.ActiveRange = static_cast<std::size_t>(id) < s.Ranges.size() ? id : 0;
  window.Selections.push_back(std::move(s));
}

void SheetSettingsReader::pageSetup(const Attributes& a) {
  model::CPageSetup& setup = sheet_.PageSetup;
  // An absent attribute leaves its field alone. The limits passed below all fit 16 bits, so the
  // cast loses nothing; a scale of 500 is stored as 400.
  auto number16 = [&](std::string_view attribute, std::int64_t low, std::int64_t high, std::int16_t& into) {
    if (!a.get(attribute).empty()) into = static_cast<std::int16_t>(clampedInteger(a.get(attribute), low, high, into));
  };
  if (!a.get("paperSize").empty()) setup.PageSize = clampedInteger(a.get("paperSize"), 0, 0xFFFF, setup.PageSize);
  number16("scale", 10, 400, setup.ScalingFactor);
  number16("firstPageNumber", -0x8000, 0x7FFF, setup.FirstPageNumber);
  number16("fitToWidth", 0, 0x7FFF, setup.FitToPagesWide);
  number16("fitToHeight", 0, 0x7FFF, setup.FitToPagesTall);
  number16("horizontalDpi", 0, 0x7FFF, setup.PrintResolution);
  number16("verticalDpi", 0, 0x7FFF, setup.PrintVResolution);
  number16("copies", 1, 0x7FFF, setup.PrintCopies);
  // Unlike the numbers above, the choices from here on are written even when their attribute is
  // absent, so they fall back to fixed defaults such as portrait.
  setup.PrintOrder = a.get("pageOrder") == "overThenDown" ? model::xlOverThenDown : model::xlDownThenOver;
  setup.PrintOrientation = a.get("orientation") == "landscape" ? model::xlLandscape : model::xlPortrait;
  setup.BlackAndWhite = flag(a.get("blackAndWhite"), false);
  setup.DraftQuality = flag(a.get("draft"), false);
  std::string_view comments = a.get("cellComments");
  setup.PrintComments = comments == "asDisplayed" ? model::xlPrintInPlace
                        : comments == "atEnd"     ? model::xlPrintWorksheetEnd
                                                  : model::xlPrintNoComments;
  // The sense is inverted: asking for the given first page number turns automatic numbering off.
  setup.AutoPageNumber = booleanAttribute(a.get("useFirstPageNumber")) ? 0 : 1;
}

// A break before a row (or column) across the cells from min to max.
void SheetSettingsReader::pageBreak(const Attributes& a) {
  // An absent position reads as -1. Nothing can break before the first row or column, so 0 is
  // passed over as well, without a warning.
  std::int64_t at = integerAttribute(a.get("id"), -1);
  if (at <= 0) return;
  bool rows = inRowBreaks_;
  // Row and column breaks are counted apart, so each list has the full limit to itself.
  std::size_t count = rows ? sheet_.HPageBreaks.size() : sheet_.VPageBreaks.size();
  if (at >= (rows ? kModelRows : kModelCols) || count >= kMaxBreaks) {
    work_.warn("page breaks past the model's grid left out");
    return;
  }
  // A row break runs across columns and a column break down rows, hence the crossed limits. With
  // min and max absent the break spans the whole grid.
  std::int64_t last = rows ? kModelCols - 1 : kModelRows - 1;
  auto first = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("min"), 0), 0, last));
  auto end = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("max"), last), 0, last));
  if (rows) {
    model::CHPageBreak brk;
    brk.Row = static_cast<std::int32_t>(at);
    brk.FirstCol = first;
    brk.LastCol = end;
    sheet_.HPageBreaks.append(std::move(brk));
  } else {
    model::CVPageBreak brk;
    brk.Col = static_cast<std::int32_t>(at);
    brk.FirstRow = first;
    brk.LastRow = end;
    sheet_.VPageBreaks.append(std::move(brk));
  }
}

}  // namespace qvorn::xlsx
