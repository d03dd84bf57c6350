/*
 * Builds the parts of a chart sheet as a chain: the sheet refers to a drawing, and the drawing
 * refers to the chart part. Each link is the id rId1, resolved by a relationship part written
 * right after the part that uses it. The package number goes into the file names, while the sheet
 * index finds the tab state and the chart. Relationship targets are spelled out apart from the
 * name functions, so the two spellings must change together.
 */
#include "xlsx/chartsheet_part.h"

#include "xlsx/chart_part.h"
#include "xlsx/relationships.h"

namespace qvorn::xlsx {

namespace {

// A relationship part with its one relationship, rId1, of an Office relationship `type`.
void writeOneRelationship(PackageContext& context, const std::string& part, std::string_view type,
                          const std::string& target) {
  // `type` is only the last piece of the relationship's address, such as "drawing"; the shared
  // prefix goes in front. `target` is relative to the folder of the part that owns the
  // relationships, hence the "../" the callers pass.
  writeXmlPart(context, part, [&](xmldom::XmlWriter& out) {
    startRelationships(out);
    relationship(out, "rId1", std::string(kOfficeRelationship) + std::string(type), target);
    out.endElement();
  });
}

constexpr std::string_view kSpreadsheetDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// The size Excel gives a chart sheet's chart, in EMU; the reading program fits it to the window.
constexpr std::int32_t kWidth = 8666667;
constexpr std::int32_t kHeight = 6293556;

void writeChartSheet(PackageContext& context, std::size_t sheetIndex, std::size_t number) {
  writeXmlPart(context, chartSheetPartName(number), [&](xmldom::XmlWriter& out) {
    out.startElement("chartsheet");
    out.attribute("xmlns", kMainNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    out.startElement("sheetViews");
    out.startElement("sheetView");
    // Looked up by the sheet's index, not by the package number that names the files.
    if (context.tabs.selected[sheetIndex]) out.attribute("tabSelected", "1");
    out.attribute("zoomToFit", "1");
    out.attribute("workbookViewId", 0);
    out.endElement();
    out.endElement();
    out.startElement("drawing");
    out.attribute("r:id", "rId1");
    out.endElement();
    out.endElement();
  });
  // For number 2 this is xl/chartsheets/_rels/sheet2.xml.rels with the target
  // ../drawings/chartsheet2.xml, which seen from xl/chartsheets is the part
  // chartSheetDrawingName(2) names.
  writeOneRelationship(context, "xl/chartsheets/_rels/sheet" + std::to_string(number) + ".xml.rels", "drawing",
                       "../drawings/chartsheet" + std::to_string(number) + ".xml");
}

void writeDrawing(PackageContext& context, std::size_t number) {
  writeXmlPart(context, chartSheetDrawingName(number), [&](xmldom::XmlWriter& out) {
    out.startElement("xdr:wsDr");
    out.attribute("xmlns:xdr", kSpreadsheetDrawingNamespace);
    out.attribute("xmlns:a", kDrawingNamespace);
    out.startElement("xdr:absoluteAnchor");
    out.startElement("xdr:pos");
    out.attribute("x", 0);
    out.attribute("y", 0);
    out.endElement();
    out.startElement("xdr:ext");
    out.attribute("cx", kWidth);
    out.attribute("cy", kHeight);
    out.endElement();
    out.startElement("xdr:graphicFrame");
    out.attribute("macro", "");
    out.startElement("xdr:nvGraphicFramePr");
    out.startElement("xdr:cNvPr");
    out.attribute("id", 2);
    out.attribute("name", "Chart 1");
    out.endElement();
    out.startElement("xdr:cNvGraphicFramePr");
    out.startElement("a:graphicFrameLocks");
    out.attribute("noGrp", "1");
    out.endElement();
    out.endElement();
    out.endElement();
    // The frame's own offset and extent stay zero; the absolute anchor around it carries the
    // position and size.
    out.startElement("xdr:xfrm");
    out.startElement("a:off");
    out.attribute("x", 0);
    out.attribute("y", 0);
    out.endElement();
    out.startElement("a:ext");
    out.attribute("cx", 0);
    out.attribute("cy", 0);
    out.endElement();
    out.endElement();
    out.startElement("a:graphic");
    out.startElement("a:graphicData");
    out.attribute("uri", kChartNamespace);
    // Only a reference to the chart part. The c and r prefixes are declared here because the root
    // element declares just xdr and a.
    out.startElement("c:chart");
    out.attribute("xmlns:c", kChartNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    out.attribute("r:id", "rId1");
    out.endElement();
    out.endElement();
    out.endElement();
    out.endElement();
    out.emptyElement("xdr:clientData");
    out.endElement();
    out.endElement();
  });
  writeOneRelationship(context, "xl/drawings/_rels/chartsheet" + std::to_string(number) + ".xml.rels", "chart",
                       "../charts/chartsheet" + std::to_string(number) + ".xml");
}

}  // namespace

// These three names have no leading slash; the content types, which need one, put it in front
// themselves.
std::string chartSheetPartName(std::size_t number) { return "xl/chartsheets/sheet" + std::to_string(number) + ".xml"; }
std::string chartSheetDrawingName(std::size_t number) { return "xl/drawings/chartsheet" + std::to_string(number) + ".xml"; }
std::string chartSheetChartName(std::size_t number) { return "xl/charts/chartsheet" + std::to_string(number) + ".xml"; }

// The sheet must have at least one chart, since front() on an empty list is undefined; charts
// after the first are not written. An index past the last worksheet makes at() throw.
void writeChartSheetParts(PackageContext& context, std::size_t sheetIndex) {
  std::size_t number = context.sheets[sheetIndex].number;
  writeChartSheet(context, sheetIndex, number);
  writeDrawing(context, number);
  writeChartPart(context, chartSheetChartName(number), context.workbook.Worksheets.at(sheetIndex).Charts.front());
}

}  // namespace qvorn::xlsx
