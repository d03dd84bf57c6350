#pragma once

// The creatable classes of the system, by ProgID and by class identifier.

#include <string_view>

#include "platform/automation/object.h"
#include "platform/automation/hresult.h"

namespace qvorn::com {

// Adds the system's creatable classes to the class registry (once per process).
void registerBuiltInClasses();

// A new object of the class named by ProgID or braced class identifier, as a host's
// CreateObject would make it; REGDB_E_CLASSNOTREG for any other name.
HRESULT createObject(std::string_view name, automation::ObjectRef* out);

}  // namespace qvorn::com
