#pragma once

// Why an output could not be written, in the same words whatever the format:
// "qvorn: OUT: cannot write: permission denied" (or "no such folder", "disk full",
// "is a folder", ...).

#include <string>

#include "platform/cfb/status.h"

namespace qvorn::cli {

// The reason's words for a failed write of `output`.
std::string writeFailureText(const std::string& output, cfb::Status status);
// The same from the errno of the failed call.
std::string writeFailureTextOfErrno(const std::string& output, int error);

// Whether `output` names something that is there but is neither a regular file nor a
// folder (a device such as /dev/null, a pipe): such a target is written in place, never
// replaced by a new file, which would put a plain file where the device was.
bool isDeviceOrPipe(const std::string& output);

// Prints "qvorn: OUT: cannot write: REASON" on stderr.
void reportWriteFailure(const std::string& output, cfb::Status status);

}  // namespace qvorn::cli
