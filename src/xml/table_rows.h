#pragma once

// The Row elements of a sheet's table with their cells.
//
// Every cell of the store is written, in row-then-column order, inside one Row per row
// that has a row format or a cell; the row format, when there is one, gives the row's
// attributes. A merged range whose top-left cell is not in the store still gets an
// empty Cell there, so that the merge reaches the document.

#include "control/shared_string_table.h"
#include "model/worksheet.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xml {

void writeTableRows(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const SharedStringTable& strings);

}  // namespace qvorn::xml
