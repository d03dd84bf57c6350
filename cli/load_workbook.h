#pragma once

// Reading the workbook a command names, with the one-line message a failure gets.

#include <memory>
#include <string>

#include "control/qvorn_ctrl.h"

namespace qvorn::cli {

// The command-line path (UTF-8) as the model's ANSI text; nothing when the code page
// cannot hold it.
std::optional<std::string> ansiPath(const std::string& utf8Path);

// Reads the file into a new control, with the command line's password if there is one
// (asking on a terminal when the workbook needs one); on failure prints
// "qvorn: FILE: reason" on stderr and answers null.
// `threads` is the control's readThreads (0: the reader's default); `streamCells` its
// streamCellsOnRead (for a workbook read only to be written as .xlsx).
std::shared_ptr<CQvornCtrl> loadWorkbook(const std::string& utf8Path, unsigned threads = 0, bool streamCells = false);
// The exit status of the last failed loadWorkbook: kExitPassword for a wrong or missing
// password, else kExitFailure.
int lastLoadStatus();

// The name of a file format: "BIFF8 (Excel 97-2003)", ...
const char* describeFileFormat(int fileFormat);

}  // namespace qvorn::cli
