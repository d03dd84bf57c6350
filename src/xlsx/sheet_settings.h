#pragma once

// The parts of a worksheet around its cells: sheetPr, the sheet view with its pane, and
// the print settings (options, margins, page setup, header and footer, page breaks).

#include "model/worksheet.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

void writeSheetProperties(xmldom::XmlWriter& out, const model::CWorksheet& sheet);
// `tabSelected`: the sheet is the active one or grouped with it.
void writeSheetViews(xmldom::XmlWriter& out, const model::CWorksheet& sheet, bool tabSelected);
void writePrintSettings(xmldom::XmlWriter& out, const model::CWorksheet& sheet);

}  // namespace qvorn::xlsx
