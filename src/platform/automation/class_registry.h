#pragma once

// Creatable classes by ProgID: the stand-in for the class factories a host reaches
// through CreateObject. ProgIDs compare without regard to case, as they do in the
// system registry.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/object.h"
#include "platform/automation/hresult.h"

namespace qvorn::automation {

struct ClassEntry {
  std::string progId;
  std::string classId;  // braced class identifier text; empty when the class has none
  std::function<ObjectRef()> create;
};

class ClassRegistry {
 public:
  static ClassRegistry& instance();

  // Adds a class, or replaces the one with the same ProgID.
  void add(ClassEntry entry);
  // The entry whose ProgID or braced class identifier is `name`, or null.
  const ClassEntry* find(std::string_view name) const;
  const std::vector<ClassEntry>& entries() const { return entries_; }

 private:
  std::vector<ClassEntry> entries_;
};

// A new object of the class named by ProgID or class identifier. REGDB_E_CLASSNOTREG
// when no class has that name.
HRESULT createObject(std::string_view name, ObjectRef* out);

}  // namespace qvorn::automation
