#pragma once

// An output that is the input file itself (the same name, another path to it, a hard or
// symbolic link) is refused before anything is read or written: writing it would
// replace the workbook being converted.

#include <string>

namespace qvorn::cli {

// Whether `output` exists and is the file `input` is (same device and inode).
bool isSameFile(const std::string& input, const std::string& output);

// True, with "qvorn: OUTPUT: is the input file ..." on stderr, when the output must be refused.
bool refuseOutputThatIsInput(const std::string& input, const std::string& output);

}  // namespace qvorn::cli
