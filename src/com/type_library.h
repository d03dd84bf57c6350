#pragma once

// The type library a script can read: every interface with its members, DISPIDs and
// types, the classes that carry them, and the enumerations with their values.

#include <string>
#include <vector>

#include "platform/automation/dispatch.h"

namespace qvorn::com {

struct InterfaceDescription {
  std::string interfaceName;  // "_DQvorn", "IWorksheets"
  std::string className;      // the type library's class: "Qvorn", "Worksheets"
  const automation::ClassInfo* members;
};

struct EnumerationMember {
  std::string name;
  long value;
};

struct EnumerationDescription {
  std::string name;
  std::vector<EnumerationMember> members;
};

// The 34 classes of the library, in a fixed order.
const std::vector<InterfaceDescription>& typeLibraryInterfaces();
const std::vector<EnumerationDescription>& typeLibraryEnumerations();

// The whole library as readable text, and as one JSON document.
std::string describeTypeLibrary();
std::string typeLibraryJson();
// The reference of the object model in Markdown (docs/OBJECT_MODEL.md is this text).
std::string typeLibraryMarkdown();

}  // namespace qvorn::com
