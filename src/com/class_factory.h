#pragma once

// Class factories, as DllGetClassObject hands them out: one per creatable class, alive
// for the whole process, with a lock count that keeps the module loaded.

#include <atomic>

#include "com/class_factories.h"

namespace qvorn::com {

class ClassFactory {
 public:
  explicit ClassFactory(const ClassDescription& description) : description_(&description) {}

  // A new object of the class. The outer object of aggregation is not supported.
  HRESULT CreateInstance(const void* outer, automation::ObjectRef* out) const;
  // Locks (true) or unlocks the module in memory.
  HRESULT LockServer(bool lock);

  const ClassDescription& description() const { return *description_; }

  // Every factory's locks, for DllCanUnloadNow.
  static long locks() { return locks_.load(); }

 private:
  const ClassDescription* description_;
  static inline std::atomic<long> locks_{0};
};

// The factory for a class identifier, or null when the class has none.
ClassFactory* factoryFor(const automation::Guid& classId);

// IClassFactory and IUnknown, the interfaces a factory answers.
extern const automation::Guid IID_IClassFactory;
extern const automation::Guid IID_IUnknown;

}  // namespace qvorn::com
