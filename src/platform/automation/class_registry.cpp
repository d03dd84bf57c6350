#include "platform/automation/class_registry.h"

#include <new>

namespace qvorn::automation {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ClassRegistry& ClassRegistry::instance() {
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::add(ClassEntry entry) {
  for (ClassEntry& existing : entries_) {
    if (equalsIgnoringCase(existing.progId, entry.progId)) {
      existing = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

const ClassEntry* ClassRegistry::find(std::string_view name) const {
  for (const ClassEntry& e : entries_) {
    if (equalsIgnoringCase(e.progId, name) || (!e.classId.empty() && equalsIgnoringCase(e.classId, name))) return &e;
  }
  return nullptr;
}

HRESULT createObject(std::string_view name, ObjectRef* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const ClassEntry* entry = ClassRegistry::instance().find(name);
  if (entry == nullptr) return REGDB_E_CLASSNOTREG;
  try {
    *out = entry->create();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return *out ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace qvorn::automation
