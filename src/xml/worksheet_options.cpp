// WorksheetOptions: the sheet's transition flags and window settings.

#include "model/palette.h"
#include "xml/document_parts.h"

namespace qvorn::xml {

void writeWorksheetOptions(xmldom::XmlWriter& out, const model::CWorksheet& sheet) {
  const model::CWorksheetWindow& window = sheet.WorksheetWindow;
  auto flag = [&out](std::string_view name, bool present) {
    if (present) out.emptyElement(name);
  };
  out.startElement("WorksheetOptions");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:excel");
  flag("TransitionExpressionEvaluation", sheet.TransitionExpEval != 0);
  flag("TransitionFormulaEntry", sheet.TransitionFormEntry != 0);
  out.emptyElement("Selected");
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
  out.textElement("ProtectObjects", "FALSE");
  out.textElement("ProtectScenarios", "FALSE");
  out.endElement();
}

}  // namespace qvorn::xml
