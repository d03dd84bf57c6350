#pragma once

// dataValidations of a worksheet: each rule with its kind, comparison, messages, formulas
// (a list given in place as one quoted, comma-separated text) and ranges.

#include <cstddef>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Nothing when the sheet has no rules; a rule whose formulas the package cannot hold is
// left out, and counted in `leftOut`.
void writeDataValidations(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex,
                          std::size_t& leftOut);

}  // namespace qvorn::xlsx
