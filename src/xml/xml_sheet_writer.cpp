#include "xml/xml_sheet_writer.h"

#include "platform/xmldom/xml_writer.h"
#include "xml/document_parts.h"

namespace qvorn::xml {

void XmlSheetWriter::write(xmldom::XmlSink& sink) {
  xmldom::XmlWriter out(sink);
  out.processingInstruction("xml", "version=\"1.0\"");
  out.processingInstruction("mso-application", "progid=\"Excel.Sheet\"");
  out.startElement("Workbook");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:spreadsheet");
  out.attribute("xmlns:o", "urn:schemas-microsoft-com:office:office");
  out.attribute("xmlns:x", "urn:schemas-microsoft-com:office:excel");
  out.attribute("xmlns:ss", "urn:schemas-microsoft-com:office:spreadsheet");
  out.attribute("xmlns:html", "http://www.w3.org/TR/REC-html40");
  writeDocumentProperties(out, workbook_, environment_);
  writeOfficeDocumentSettings(out, workbook_);
  writeExcelWorkbook(out, workbook_);
  writeStyles(out, workbook_);
  const model::SheetTabs tabs = model::sheetTabs(workbook_);
  for (std::size_t i = 0; i < workbook_.Worksheets.size(); ++i) {
    writeWorksheet(out, workbook_, workbook_.Worksheets.at(i), environment_, tabs, i);
  }
  out.endElement();
  out.finish();
}

std::u16string XmlSheetWriter::toUtf16() {
  xmldom::Utf16Sink sink;
  write(sink);
  return sink.take();
}

std::string XmlSheetWriter::toUtf8() {
  xmldom::StringSink sink;
  write(sink);
  return std::move(sink.text());
}

}  // namespace qvorn::xml
