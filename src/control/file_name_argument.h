#pragma once

// How Read and Write take their file name: from the argument, or else from the host's
// file-name provider, which stands in for the file dialog.

#include <optional>
#include <string>

#include "platform/automation/variant.h"
#include "platform/host/host_services.h"

namespace qvorn {

// The argument as a file name in the ANSI code page: empty when it is omitted or does
// not convert to text (a number becomes its text); white space trimmed at both ends.
std::string fileNameFromArgument(const automation::Variant& argument);

// What the file dialog of Read (forWrite false) or Write would show.
host::FileDialogRequest fileDialogRequest(bool forWrite);

// The name the host's provider chooses, in the ANSI code page; nothing when there is no
// provider, the choice is cancelled, or the chosen name is empty.
std::optional<std::string> chooseFileName(const host::HostServices& host, bool forWrite);

}  // namespace qvorn
