/*
 * Turns a class identifier into a factory, and a factory into objects. factoryFor searches a
 * process-wide list built from builtInClasses(), and the factory it returns runs its description's
 * create function in CreateInstance. LockServer changes a single counter that the factories share.
 */
#include "com/class_factory.h"

#include <deque>
#include <new>

namespace qvorn::com {

using namespace automation;

const Guid IID_IClassFactory = *Guid::parse("{00000001-0000-0000-C000-000000000046}");
const Guid IID_IUnknown = *Guid::parse("{00000000-0000-0000-C000-000000000046}");

// Aggregation is not supported: CLASS_E_NOAGGREGATION.
constexpr HRESULT kNoAggregation = hresultFromBits(0x80040110);

HRESULT ClassFactory::CreateInstance(const void* outer, ObjectRef* out) const {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return kNoAggregation;
  try {
    *out = description_->create();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A create function that yields null is reported like a failed allocation, so S_OK always comes
  // with an object.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ClassFactory::LockServer(bool lock) {
  if (lock) {
    ++locks_;
  } else if (locks_ > 0) {
    // An unlock at a count of zero is ignored and still returns S_OK.
    --locks_;
  }
  return S_OK;
}

ClassFactory* factoryFor(const Guid& classId) {
  // The factories exist from the first request to the end of the process.
  static std::deque<ClassFactory> factories = [] {
    std::deque<ClassFactory> all;
    // Each factory keeps a pointer to its description, so the elements of builtInClasses() must
    // stay in place.
    for (const ClassDescription& c : builtInClasses()) all.emplace_back(c);
    return all;
  }();
  for (ClassFactory& f : factories) {
    if (f.description().classId == classId) return &f;
  }
  return nullptr;
}

}  // namespace qvorn::com
