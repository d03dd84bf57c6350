// WorksheetOptions: the sheet's transition flags, visibility, tab and window settings
// with the selection of each pane.

#include <algorithm>
#include <string>

#include "model/palette.h"
#include "xml/document_parts.h"

namespace qvorn::xml {

namespace {

void appendR1C1(std::string& out, std::int32_t row, std::int32_t column) {
  out += 'R';
  out += std::to_string(std::clamp(row, 0, 0xFFFF) + 1);
  out += 'C';
  out += std::to_string(std::clamp(column, 0, 0xFF) + 1);
}

// The ranges in R1C1 form joined by commas, a one-cell range as its cell.
std::string r1c1Ranges(const std::vector<model::CSelectionRange>& ranges) {
  std::string out;
  for (const model::CSelectionRange& r : ranges) {
    if (!out.empty()) out += ',';
    appendR1C1(out, r.FirstRow, r.FirstColumn);
    if (r.FirstRow != r.LastRow || r.FirstColumn != r.LastColumn) {
      out += ':';
      appendR1C1(out, r.LastRow, r.LastColumn);
    }
  }
  return out;
}

// The document keeps no frozen or split panes, so the sheet shows one pane: it gets the
// active pane's selection, left out when that is A1 alone (the format's default).
void writePanes(xmldom::XmlWriter& out, const model::CWorksheetWindow& window) {
  const model::CSelection* s = window.activeSelection();
  if (!s) return;
  out.startElement("Panes");
  out.startElement("Pane");
  out.textElement("Number", 3);
  if (s->ActiveRow != 0) out.textElement("ActiveRow", std::clamp(s->ActiveRow, 0, 0xFFFF));
  if (s->ActiveColumn != 0) out.textElement("ActiveCol", std::clamp(s->ActiveColumn, 0, 0xFF));
  if (!s->Ranges.empty()) out.textElement("RangeSelection", std::string_view(r1c1Ranges(s->Ranges)));
  out.endElement();
  out.endElement();
}

}  // namespace

void writeWorksheetOptions(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const model::SheetTabs& tabs,
                           std::size_t index) {
  const model::CWorksheetWindow& window = sheet.WorksheetWindow;
  auto flag = [&out](std::string_view name, bool present) {
    if (present) out.emptyElement(name);
  };
  out.startElement("WorksheetOptions");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:excel");
  flag("TransitionExpressionEvaluation", sheet.TransitionExpEval != 0);
  flag("TransitionFormulaEntry", sheet.TransitionFormEntry != 0);
  std::int32_t visibility = tabs.visibility[index];
  if (visibility == model::xlSheetHidden) out.textElement("Visible", "SheetHidden");
  if (visibility == model::xlSheetVeryHidden) out.textElement("Visible", "SheetVeryHidden");
  flag("Selected", tabs.selected[index]);
  if (sheet.Tab.hasColor()) out.textElement("TabColorIndex", sheet.Tab.ColorIndex);
  flag("DisplayFormulas", window.DisplayFormulas != 0);
  flag("DoNotDisplayGridlines", window.DisplayGridlines == 0);
  flag("DoNotDisplayZeros", window.DisplayZeros == 0);
  flag("DoNotDisplayHeadings", window.DisplayHeadings == 0);
  flag("DoNotDisplayOutline", window.DisplayOutline == 0);
  // The stored numbers as the file format keeps them: no palette lookup, still 0-based.
  auto gridlineColor = static_cast<std::uint16_t>(window.GridlineColorIndex);
  auto scrollRow = static_cast<std::uint16_t>(window.ScrollRow);
  auto scrollColumn = static_cast<std::uint16_t>(window.ScrollColumn);
  if (gridlineColor != model::ColorPalette::kSystemForeground) out.textElement("GridlineColorIndex", gridlineColor);
  if (scrollRow != 0) out.textElement("TopRowVisible", scrollRow);
  if (scrollColumn != 0) out.textElement("LeftColumnVisible", scrollColumn);
  writePanes(out, window);
  // The password's verifier has no element of its own in this format.
  const model::CSheetProtection& protection = sheet.Protection;
  if (protection.isProtected()) out.textElement("ProtectContents", "True");
  out.textElement("ProtectObjects", protection.isProtected() && protection.ProtectDrawingObjects != 0 ? "True" : "FALSE");
  out.textElement("ProtectScenarios", protection.isProtected() && protection.ProtectScenarios != 0 ? "True" : "FALSE");
  out.endElement();
}

}  // namespace qvorn::xml
