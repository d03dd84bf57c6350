// OfficeDocumentSettings (the palette) and ExcelWorkbook (the workbook window and the
// calculation settings).

#include "model/palette.h"
#include "xml/document_parts.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using model::ColorPalette;

// A window size kept in points, as the low 16 bits the file format holds, in twips.
std::int32_t twips(std::int32_t points) { return static_cast<std::int16_t>(points) * 20; }

void flagElement(xmldom::XmlWriter& out, std::string_view name, bool present) {
  if (present) out.emptyElement(name);
}

}  // namespace

void writeOfficeDocumentSettings(xmldom::XmlWriter& out, const CWorkbook& workbook) {
  out.startElement("OfficeDocumentSettings");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:office");
  flagElement(out, "ReadOnlyRecommended", workbook.ReadOnlyRecommended != 0);
  out.startElement("Colors");
  const ColorPalette& palette = ColorPalette::instance();
  for (std::int32_t k = 0; k < ColorPalette::kEntries; ++k) {
    out.startElement("Color");
    out.textElement("Index", k);
    out.textElement("RGB", std::string_view(colorTextOfRgb(palette.entry(k))));
    out.endElement();
  }
  out.endElement();
  out.endElement();
}

void writeExcelWorkbook(xmldom::XmlWriter& out, const CWorkbook& workbook) {
  static constexpr std::string_view kDrawingObjects[] = {"", "PlaceHolders", "HideAll"};
  const model::CWorkbookWindow& window = workbook.WorkbookWindow;
  out.startElement("ExcelWorkbook");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:excel");
  flagElement(out, "HideHorizontalScrollBar", window.DisplayHorizontalScrollBar == 0);
  flagElement(out, "HideVerticalScrollBar", window.DisplayVerticalScrollBar == 0);
  flagElement(out, "HideWorkbookTabs", window.DisplayWorkbookTabs == 0);
  out.textElement("WindowHeight", twips(window.Height));
  out.textElement("WindowWidth", twips(window.Width));
  out.textElement("WindowTopX", twips(window.Left));
  out.textElement("WindowTopY", twips(window.Top));
  const model::SheetTabs tabs = model::sheetTabs(workbook);
  if (tabs.active != 0) out.textElement("ActiveSheet", static_cast<std::int32_t>(tabs.active));
  if (tabs.first != 0) out.textElement("FirstVisibleSheet", static_cast<std::int32_t>(tabs.first));
  // A value without a word (above 2) is left out.
  if (std::string_view word = wordOf(kDrawingObjects, workbook.DisplayDrawingObjects); !word.empty()) {
    out.textElement("DisplayDrawingObjects", word);
  }
  if (workbook.Calculation != 1) {  // xlCalculationAutomatic is the format's default
    if (workbook.Calculation == 0) {
      out.textElement("Calculation", "ManualCalculation");
    } else if (workbook.Calculation == 65535) {
      out.textElement("Calculation", "SemiAutomaticCalculation");
    } else {
      out.emptyElement("Calculation");
    }
  }
  flagElement(out, "DoNotCalculateBeforeSave", workbook.CalculateBeforeSave == 0);
  if (workbook.MaxIterations != 100) out.textElement("MaxIterations", workbook.MaxIterations);
  if (workbook.MaxChange != 0.001) out.textElement("MaxChange", workbook.MaxChange);
  flagElement(out, "Date1904", workbook.DateSystem1904 != 0);
  flagElement(out, "RefModeR1C1", workbook.ReferenceStyle == 0);
  flagElement(out, "Iteration", workbook.Iteration != 0);
  flagElement(out, "PrecisionAsDisplayed", workbook.PrecisionAsDisplayed != 0);
  flagElement(out, "DoNotSaveLinkValues", workbook.SaveLinkValues == 0);
  flagElement(out, "AcceptLabelsInFormulas", workbook.AcceptLabelsInFormulas != 0);
  out.textElement("ProtectStructure", workbook.Protection.ProtectStructure != 0 ? "True" : "False");
  out.textElement("ProtectWindows", workbook.Protection.ProtectWindows != 0 ? "True" : "False");
  out.endElement();
}

}  // namespace qvorn::xml
