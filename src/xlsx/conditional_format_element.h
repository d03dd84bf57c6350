#pragma once

// conditionalFormatting of a worksheet (each format's ranges and its cellIs and
// expression rules) and the dxfs of the styles part, one for each rule of every sheet in
// order, so that a rule's dxfId is its position among all the workbook's rules.

#include <cstddef>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Nothing when the sheet has none; a rule whose formulas the package cannot hold is
// left out, and counted in `leftOut`.
void writeConditionalFormats(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex,
                             std::size_t& leftOut);

// The dxfs element, its count 0 when no sheet has a rule.
void writeDifferentialFormats(xmldom::XmlWriter& out, const CWorkbook& workbook);

}  // namespace qvorn::xlsx
