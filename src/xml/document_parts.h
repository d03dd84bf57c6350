#pragma once

// The build steps of the SpreadsheetML document, one per part, in the order in which
// XmlSheetWriter calls them. Each writes one complete element at the writer's position.

#include "model/workbook.h"
#include "model/workbook_view.h"
#include "platform/xmldom/xml_writer.h"
#include "xml/xml_environment.h"

namespace qvorn::xml {

// Authorship and creation time.
void writeDocumentProperties(xmldom::XmlWriter& out, const CWorkbook& workbook, const XmlEnvironment& environment);
// The read-only recommendation and the 56 palette colours.
void writeOfficeDocumentSettings(xmldom::XmlWriter& out, const CWorkbook& workbook);
// The workbook window and the calculation settings.
void writeExcelWorkbook(xmldom::XmlWriter& out, const CWorkbook& workbook);
// The default style, then one style per cell format from the 22nd on.
void writeStyles(xmldom::XmlWriter& out, const CWorkbook& workbook);
// One worksheet: its table of columns, rows and cells, its options and its AutoFilter.
// Recomputes the sheet's used range.
void writeWorksheet(xmldom::XmlWriter& out, const CWorkbook& workbook, model::CWorksheet& sheet,
                    const XmlEnvironment& environment, const model::SheetTabs& tabs, std::size_t index);
// Worksheet `sheetIndex`'s AutoFilter (auto_filter.cpp); false when it has one whose range
// cannot be told (left out).
bool writeAutoFilter(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex);
// The display settings of worksheet `index`.
void writeWorksheetOptions(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const model::SheetTabs& tabs,
                           std::size_t index);

}  // namespace qvorn::xml
