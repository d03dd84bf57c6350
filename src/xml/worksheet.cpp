// Worksheet: the sheet's name, its Table (columns, then rows with their cells) and its
// options.

#include "xml/document_parts.h"
#include "model/table_layout.h"
#include "xml/table_rows.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

// Column widths are kept in characters of the default font's digit; the format wants
// points: width × digit width in pixels × 72 ÷ dots per inch.
void writeColumns(xmldom::XmlWriter& out, const model::CColumnFormats& formats, const XmlEnvironment& environment) {
  for (const model::ColumnRun& run : model::columnRuns(formats)) {
    out.startElement("Column");
    out.attribute("ss:Index", static_cast<std::int32_t>(run.first + 1));
    if (run.format->Hidden != 0) out.attribute("ss:Hidden", 1);
    out.attribute("ss:AutoFitWidth", 0);
    out.attribute("ss:Width", run.format->Width * environment.digitWidth * 72.0 / environment.pixelsPerInch);
    if (run.first < run.last) out.attribute("ss:Span", static_cast<std::int32_t>(run.last - run.first));
    out.endElement();
  }
}

}  // namespace

void writeWorksheet(xmldom::XmlWriter& out, const CWorkbook& workbook, model::CWorksheet& sheet,
                    const XmlEnvironment& environment, const model::SheetTabs& tabs, std::size_t index) {
  const SharedStringTable& strings = workbook.strings();
  out.startElement("Worksheet");
  modelTextAttribute(out, "ss:Name", sheet.Name);
  sheet.CalcDimensions();
  out.startElement("Table");
  out.attribute("x:FullColumns", 1);
  out.attribute("x:FullRows", 1);
  writeColumns(out, sheet.ColumnFormats, environment);
  writeTableRows(out, sheet, strings);
  out.endElement();
  writeWorksheetOptions(out, sheet, tabs, index);
  writeAutoFilter(out, workbook, index);
  out.endElement();
}

}  // namespace qvorn::xml
