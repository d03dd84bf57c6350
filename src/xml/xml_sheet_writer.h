#pragma once

// XmlSheetWriter: the workbook as an XML Spreadsheet 2003 (SpreadsheetML) document.
//
// The document is written in one pass straight from the model, as a stream of text
// (xmldom::XmlWriter), never held as a tree: the declaration, the mso-application
// instruction, then the Workbook element with DocumentProperties,
// OfficeDocumentSettings, ExcelWorkbook, Styles and one Worksheet per sheet. The only
// change to the model is each sheet's recomputed used range.

#include <string>

#include "model/workbook.h"
#include "platform/xmldom/xml_sink.h"
#include "xml/xml_environment.h"

namespace qvorn::xml {

class XmlSheetWriter {
 public:
  XmlSheetWriter(CWorkbook& workbook, XmlEnvironment environment)
      : workbook_(workbook), environment_(std::move(environment)) {}

  // Streams the document to `sink` as UTF-8. An exception (out of memory, a failing
  // sink) leaves the sink with part of the document; the callers below return nothing
  // in that case.
  void write(xmldom::XmlSink& sink);

  // The whole document as UTF-16 text (what WriteXML answers) or as UTF-8.
  std::u16string toUtf16();
  std::string toUtf8();

 private:
  CWorkbook& workbook_;
  XmlEnvironment environment_;
};

}  // namespace qvorn::xml
