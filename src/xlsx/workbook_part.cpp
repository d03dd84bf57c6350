// xl/workbook.xml (the date system, the window, the sheets in order, the defined names,
// calculation settings) and xl/_rels/workbook.xml.rels.

#include <cmath>

#include "xlsx/defined_names.h"
#include "xlsx/formula_cells.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/package_context.h"
#include "xlsx/protection_elements.h"
#include "xlsx/relationships.h"
#include "xlsx/sheet_names.h"

namespace qvorn::xlsx {

namespace {

constexpr std::int32_t kTwipsPerPoint = 20;

// After the sheets' relationships, the styles' and the shared strings'.
std::string externalLinkId(const PackageContext& context, std::size_t index) {
  return "rId" + std::to_string(context.sheets.size() + 3 + index);
}
constexpr std::int32_t xlR1C1 = 0;
constexpr std::int32_t xlCalculationManual = 0;
constexpr std::int32_t xlCalculationSemiautomatic = 65535;

void writeBookView(xmldom::XmlWriter& out, const CWorkbook& workbook, const model::SheetTabs& tabs) {
  const model::CWorkbookWindow& window = workbook.WorkbookWindow;
  out.startElement("bookViews");
  out.startElement("workbookView");
  if (window.Visible == 0) out.attribute("visibility", "hidden");
  if (window.WindowState == model::xlMinimized) out.attribute("minimized", "1");
  if (window.DisplayHorizontalScrollBar == 0) out.attribute("showHorizontalScroll", "0");
  if (window.DisplayVerticalScrollBar == 0) out.attribute("showVerticalScroll", "0");
  if (window.DisplayWorkbookTabs == 0) out.attribute("showSheetTabs", "0");
  out.attribute("xWindow", window.Left * kTwipsPerPoint);
  out.attribute("yWindow", window.Top * kTwipsPerPoint);
  out.attribute("windowWidth", window.Width * kTwipsPerPoint);
  out.attribute("windowHeight", window.Height * kTwipsPerPoint);
  out.attribute("tabRatio", static_cast<std::int32_t>(std::lround(window.TabRatio * 1000)));
  if (tabs.first != 0) out.attribute("firstSheet", static_cast<std::int32_t>(tabs.first));
  if (tabs.active != 0) out.attribute("activeTab", static_cast<std::int32_t>(tabs.active));
  out.endElement();
  out.endElement();
}

void writeCalculation(xmldom::XmlWriter& out, const CWorkbook& workbook) {
  out.startElement("calcPr");
  out.attribute("calcId", 0);
  if (workbook.Calculation == xlCalculationManual) out.attribute("calcMode", "manual");
  if (workbook.Calculation == xlCalculationSemiautomatic) out.attribute("calcMode", "autoNoTable");
  if (workbook.ReferenceStyle == xlR1C1) out.attribute("refMode", "R1C1");
  if (workbook.Iteration != 0) out.attribute("iterate", "1");
  out.attribute("iterateCount", workbook.MaxIterations);
  out.attribute("iterateDelta", workbook.MaxChange);
  if (workbook.PrecisionAsDisplayed != 0) out.attribute("fullPrecision", "0");
  if (workbook.CalculateBeforeSave == 0) out.attribute("calcOnSave", "0");
  if (formulasWithoutResult(workbook)) out.attribute("fullCalcOnLoad", "1");
  out.endElement();
}

}  // namespace

void writeWorkbookPart(PackageContext& context) {
  const CWorkbook& workbook = context.workbook;
  writeXmlPart(context, "xl/workbook.xml", [&](xmldom::XmlWriter& out) {
    out.startElement("workbook");
    out.attribute("xmlns", kMainNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    out.startElement("workbookPr");
    if (workbook.DateSystem1904 != 0) out.attribute("date1904", "1");
    if (workbook.SaveLinkValues == 0) out.attribute("saveExternalLinkValues", "0");
    out.endElement();
    writeWorkbookProtection(out, workbook.Protection);
    writeBookView(out, workbook, context.tabs);
    out.startElement("sheets");
    std::vector<std::string> names = packageSheetNames(workbook);
    for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
      out.startElement("sheet");
      std::string storage;
      out.attribute("name", escapeOoxml(names[i], storage));
      out.attribute("sheetId", static_cast<std::int32_t>(i + 1));
      if (context.tabs.visibility[i] == model::xlSheetHidden) out.attribute("state", "hidden");
      if (context.tabs.visibility[i] == model::xlSheetVeryHidden) out.attribute("state", "veryHidden");
      out.attribute("r:id", std::string_view("rId" + std::to_string(i + 1)));
      out.endElement();
    }
    out.endElement();
    if (!context.externalLinks.empty()) {
      out.startElement("externalReferences");
      for (std::size_t i = 0; i < context.externalLinks.size(); ++i) {
        out.startElement("externalReference");
        out.attribute("r:id", std::string_view(externalLinkId(context, i)));
        out.endElement();
      }
      out.endElement();
    }
    context.namesLeftOut = writeDefinedNames(out, workbook);
    writeCalculation(out, workbook);
    out.endElement();
  });
}

void writeWorkbookRelationships(PackageContext& context) {
  writeXmlPart(context, "xl/_rels/workbook.xml.rels", [&](xmldom::XmlWriter& out) {
    const std::string office(kOfficeRelationship);
    startRelationships(out);
    for (const SheetPlan& sheet : context.sheets) {
      std::string number = std::to_string(sheet.number);
      if (sheet.chartSheet) {
        relationship(out, "rId" + number, office + "chartsheet", "chartsheets/sheet" + number + ".xml");
        continue;
      }
      relationship(out, "rId" + number, office + "worksheet", "worksheets/sheet" + number + ".xml");
    }
    std::size_t next = context.sheets.size() + 1;
    relationship(out, "rId" + std::to_string(next), office + "styles", "styles.xml");
    relationship(out, "rId" + std::to_string(next + 1), office + "sharedStrings", "sharedStrings.xml");
    for (std::size_t i = 0; i < context.externalLinks.size(); ++i) {
      relationship(out, externalLinkId(context, i), office + "externalLink",
                   "externalLinks/externalLink" + std::to_string(i + 1) + ".xml");
    }
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
