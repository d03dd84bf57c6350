#pragma once

// The workbook's defined names as <definedNames> of xl/workbook.xml: workbook and
// sheet-local names (localSheetId), the built-in ones by the format's "_xlnm." names,
// hidden names, macro and add-in functions. A name whose formula the package cannot
// hold (formula_spelling.h), whose sheet the package does not hold, or that repeats an
// earlier name of the same scope is left out.

#include <cstddef>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Writes the element when there is a name to write; answers how many were left out.
std::size_t writeDefinedNames(xmldom::XmlWriter& out, const CWorkbook& workbook);

}  // namespace qvorn::xlsx
