#pragma once

// The creatable classes of the system: the control, its property page and the eleven
// model classes a host may create on its own, each with its ProgID and its class
// identifier (fixed for good: registrations and hosts rely on them).

#include <functional>
#include <string_view>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/object.h"

namespace qvorn::com {

enum class ClassKind { Control, PropertyPage, AutomationObject };

struct ClassDescription {
  const char* progId;
  automation::Guid classId;
  ClassKind kind;
  const char* userTypeName;
  std::function<automation::ObjectRef()> create;
};

const std::vector<ClassDescription>& builtInClasses();
const ClassDescription* findClass(const automation::Guid& classId);

// Adds the creatable classes to the class registry (once per process).
void registerBuiltInClasses();

// A new object of the class named by ProgID or braced class identifier, as a host's
// CreateObject would make it; REGDB_E_CLASSNOTREG for any other name.
HRESULT createObject(std::string_view name, automation::ObjectRef* out);

}  // namespace qvorn::com
