#pragma once

// workbookProtection and sheetProtection: the protection the model keeps, its password as
// the 16-bit verifier in hexadecimal, as the format's legacy password attributes hold it.

#include "model/protection.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// Nothing when neither the structure nor the windows are protected.
void writeWorkbookProtection(xmldom::XmlWriter& out, const model::CWorkbookProtection& protection);
// Nothing when the sheet is not protected.
void writeSheetProtection(xmldom::XmlWriter& out, const model::CSheetProtection& protection);

}  // namespace qvorn::xlsx
