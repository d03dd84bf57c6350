/*
 * Answers IObjectSafety queries by fixed rules, from an object's class name and the interface
 * asked about. queryObjectSafety hands out an ObjectSafety for the listed classes. Its two methods
 * first ask implementsInterface whether the object has the interface, then let groupOf choose the
 * one option flag that applies. Nothing is stored, so a Set call changes no later Get.
 */
#include "com/object_safety.h"

#include <algorithm>
#include <string_view>

#include "com/class_factory.h"
#include "platform/automation/dispatch.h"

namespace qvorn::com {

using namespace automation;

const Guid IID_IDispatch = *Guid::parse("{00020400-0000-0000-C000-000000000046}");
const Guid IID_IObjectSafety = *Guid::parse("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
const Guid IID_IPersistPropertyBag = *Guid::parse("{37D84F60-42CB-11CE-8135-00AA004BB851}");
const Guid IID_IPersistStreamInit = *Guid::parse("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
const Guid IID_IPersistStorage = *Guid::parse("{0000010A-0000-0000-C000-000000000046}");
const Guid IID_IPersistMemory = *Guid::parse("{BD1AE5E0-A6AE-11CE-BD37-504200C10000}");

namespace {

enum class Group { Scripting, Initialisation, Other };

Group groupOf(const Guid& iid) {
  if (iid == IID_IDispatch) return Group::Scripting;
  if (iid == IID_IPersistPropertyBag || iid == IID_IPersistStreamInit || iid == IID_IPersistStorage ||
      iid == IID_IPersistMemory) {
    return Group::Initialisation;
  }
  return Group::Other;
}

// An empty name stands for a null object or one without a dispatch interface, so callers can
// compare names without a null check.
std::string_view classNameOf(const ObjectRef& object) {
  Dispatch* d = object ? object->asDispatch() : nullptr;
  return d ? std::string_view(d->classInfo().name()) : std::string_view();
}

bool isControl(const ObjectRef& object) { return classNameOf(object) == "Qvorn"; }

// The classes that answer IObjectSafety: the control and twelve model classes.
bool answersObjectSafety(const ObjectRef& object) {
  static constexpr std::string_view kClasses[] = {"Qvorn",      "Worksheet",  "Cell",         "Comment", "Hyperlink",
                                                  "HPageBreak", "VPageBreak", "CellFormat",   "ColumnFormat",
                                                  "MergedCell", "XFont",      "RowFormat",    "Style"};
  std::string_view name = classNameOf(object);
  return !name.empty() && std::find(std::begin(kClasses), std::end(kClasses), name) != std::end(kClasses);
}

}  // namespace

// IUnknown and IObjectSafety are settled before groupOf is asked, as it puts both in Other. An
// identifier not handled here gives false.
bool implementsInterface(const ObjectRef& object, const Guid& iid) {
  if (!object) return false;
  if (iid == IID_IUnknown) return true;
  if (iid == IID_IDispatch) return object->asDispatch() != nullptr;
  if (iid == IID_IObjectSafety) return answersObjectSafety(object);
  return groupOf(iid) == Group::Initialisation && isControl(object);
}

// Both flags are reported as supported (1 | 2 = 3) even when the interface is then refused, with
// enabled left at 0. For a Worksheet, IID_IDispatch gives enabled 1, while IID_IPersistStorage
// gives E_NOINTERFACE.
HRESULT ObjectSafety::GetInterfaceSafetyOptions(const Guid& iid, std::uint32_t* supported,
                                                std::uint32_t* enabled) const {
  if (supported == nullptr || enabled == nullptr) return E_POINTER;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  *enabled = 0;
  if (!implementsInterface(object_, iid)) return E_NOINTERFACE;
  switch (groupOf(iid)) {
    case Group::Scripting: *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER; return S_OK;
    case Group::Initialisation: *enabled = INTERFACESAFE_FOR_UNTRUSTED_DATA; return S_OK;
    // Reached for IUnknown and IObjectSafety, which the object can implement but which carry
    // neither flag.
    case Group::Other: return E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

HRESULT ObjectSafety::SetInterfaceSafetyOptions(const Guid& iid, std::uint32_t mask, std::uint32_t enabled) const {
  // A request that changes nothing succeeds before the interface is looked at, so it does for any
  // iid.
  if (mask == 0 && enabled == 0) return S_OK;
  if (!implementsInterface(object_, iid)) return E_FAIL;
  switch (groupOf(iid)) {
    case Group::Scripting:
      // Mask and enabled must both be exactly this flag: mask 3 with enabled 3, or mask 1 with
      // enabled 0, gives E_FAIL. The option can be confirmed but not switched off.
      return mask == INTERFACESAFE_FOR_UNTRUSTED_CALLER && enabled == INTERFACESAFE_FOR_UNTRUSTED_CALLER ? S_OK : E_FAIL;
    case Group::Initialisation:
      return mask == INTERFACESAFE_FOR_UNTRUSTED_DATA && enabled == INTERFACESAFE_FOR_UNTRUSTED_DATA ? S_OK : E_FAIL;
    case Group::Other: return E_FAIL;
  }
  return E_FAIL;
}

HRESULT queryObjectSafety(const ObjectRef& object, std::shared_ptr<ObjectSafety>* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!answersObjectSafety(object)) return E_NOINTERFACE;
  *out = std::make_shared<ObjectSafety>(object);
  return S_OK;
}

}  // namespace qvorn::com
