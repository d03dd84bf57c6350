#pragma once

// The Row elements of a sheet's table with their cells.
//
// Every cell of the store is written, in row-then-column order, inside one Row per row
// that has a row format or a cell; the row format, when there is one, gives the row's
// attributes. A merged range whose top-left cell is not in the store still gets an
// empty Cell there, so that the merge reaches the document.
//
// Rows between them are covered by one empty Row with ss:Span, so that the Row elements
// describe every row from the first to the last: LibreOffice's SpreadsheetML import
// places each Row after the previous one whatever its ss:Index says, and the spans keep
// it in step. For any reader the spanned rows are plain empty rows.

#include "model/shared_string_table.h"
#include "model/worksheet.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xml {

void writeTableRows(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const SharedStringTable& strings);

}  // namespace qvorn::xml
