#pragma once

// The workbook's defined names as <definedNames> of xl/workbook.xml: workbook and
// sheet-local names (localSheetId), the built-in ones by the format's "_xlnm." names,
// hidden names, macro and add-in functions. A name whose formula the package cannot
// hold (formula_spelling.h), whose sheet the package does not hold, or that repeats an
// earlier name of the same scope is left out.

#include <cstddef>
#include <optional>
#include <string>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Writes the element when there is a name to write; answers how many were left out.
std::size_t writeDefinedNames(xmldom::XmlWriter& out, const CWorkbook& workbook);

// The range of the sheet's _FilterDatabase name as a reference without the sheet and the
// dollar signs ("J8:L11"), or nothing when the sheet has no such name or it names no range
// of its own sheet.
std::optional<std::string> filterDatabaseRange(const CWorkbook& workbook, std::size_t sheetIndex);

}  // namespace qvorn::xlsx
