#pragma once

// The Data element of a cell: its value by the cell's type. Formula cells carry their
// cached result as the plain kinds do; blank cells and cells of other types have none.
// Numbers lose nothing: infinities are 1E+309 and -1E+309, NaN is NaN.

#include "model/shared_string_table.h"
#include "model/cell_store.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xml {

// Writes the cell's Data element, or nothing when its type carries no value.
void writeCellData(xmldom::XmlWriter& out, const model::CellView& cell, const SharedStringTable& strings);

}  // namespace qvorn::xml
