#pragma once

// The workbook as an XML Spreadsheet 2003 document in a file (qvorn xml, qvorn convert).

#include <string>

#include "control/qvorn_ctrl.h"

namespace qvorn::cli {

// Writes through a file that replaces OUTPUT once complete (a device or pipe is written
// in place); false, with the reason on stderr, when it fails.
bool writeXmlFile(CQvornCtrl& control, const std::string& output);

}  // namespace qvorn::cli
