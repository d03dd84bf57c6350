#pragma once

// autoFilter of a worksheet: its range (the sheet's _FilterDatabase name) and the
// criteria of each filtered column.

#include <cstddef>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Nothing when the sheet has no AutoFilter or its range cannot be told.
void writeAutoFilter(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex);

}  // namespace qvorn::xlsx
