// [Content_Types].xml: the type of every part, by extension for the relationships and
// drawings, by name for the rest.

#include "xlsx/chartsheet_part.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

constexpr std::string_view kSpreadsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

void override(xmldom::XmlWriter& out, const std::string& name, const std::string& type) {
  out.startElement("Override");
  out.attribute("PartName", std::string_view(name));
  out.attribute("ContentType", std::string_view(type));
  out.endElement();
}

void byExtension(xmldom::XmlWriter& out, std::string_view extension, std::string_view type) {
  out.startElement("Default");
  out.attribute("Extension", extension);
  out.attribute("ContentType", type);
  out.endElement();
}

}  // namespace

void writeContentTypes(PackageContext& context) {
  writeXmlPart(context, "[Content_Types].xml", [&](xmldom::XmlWriter& out) {
    const std::string spreadsheet(kSpreadsheet);
    out.startElement("Types");
    out.attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    byExtension(out, "rels", "application/vnd.openxmlformats-package.relationships+xml");
    byExtension(out, "xml", "application/xml");
    byExtension(out, "vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
    override(out, "/xl/workbook.xml", spreadsheet + "sheet.main+xml");
    override(out, "/xl/styles.xml", spreadsheet + "styles+xml");
    override(out, "/xl/sharedStrings.xml", spreadsheet + "sharedStrings+xml");
    for (const SheetPlan& sheet : context.sheets) {
      std::string number = std::to_string(sheet.number);
      if (sheet.chartSheet) {
        override(out, "/" + chartSheetPartName(sheet.number), spreadsheet + "chartsheet+xml");
        override(out, "/" + chartSheetDrawingName(sheet.number), "application/vnd.openxmlformats-officedocument.drawing+xml");
        override(out, "/" + chartSheetChartName(sheet.number), "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
        continue;
      }
      override(out, "/xl/worksheets/sheet" + number + ".xml", spreadsheet + "worksheet+xml");
      if (sheet.comments) override(out, "/xl/comments" + number + ".xml", spreadsheet + "comments+xml");
    }
    writeDrawingContentTypes(out, context);
    for (std::size_t i = 1; i <= context.externalLinks.size(); ++i) {
      override(out, "/xl/externalLinks/externalLink" + std::to_string(i) + ".xml", spreadsheet + "externalLink+xml");
    }
    override(out, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    override(out, "/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
