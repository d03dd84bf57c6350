#pragma once

// The About box: a modal dialog naming the control and its version, with one Close
// button. On this platform the host shows it through its UI callback; with none
// installed, AboutBox returns at once.

#include "platform/host/host_services.h"

namespace qvorn {

host::DialogDescription aboutBoxDescription();

// Shows the About box through the host's UI callback, if one is installed.
void showAboutBox(const host::HostServices& host);

}  // namespace qvorn
