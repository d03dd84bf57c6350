#pragma once

// Scripting safety: the fixed IObjectSafety answers of the control and the twelve model
// classes a script may hold on its own. Calls through IDispatch are safe for untrusted
// callers; initialisation through the control's persistence interfaces is safe for
// untrusted data. Collections and the owned sub-objects do not answer IObjectSafety.

#include <cstdint>
#include <memory>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/object.h"

namespace qvorn::com {

inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

extern const automation::Guid IID_IDispatch;
extern const automation::Guid IID_IObjectSafety;
extern const automation::Guid IID_IPersistPropertyBag;
extern const automation::Guid IID_IPersistStreamInit;
extern const automation::Guid IID_IPersistStorage;
extern const automation::Guid IID_IPersistMemory;

// Whether the object implements an interface: every object IUnknown, dispatch objects
// IDispatch, the classes above IObjectSafety, the control its persistence interfaces.
bool implementsInterface(const automation::ObjectRef& object, const automation::Guid& iid);

class ObjectSafety {
 public:
  explicit ObjectSafety(automation::ObjectRef object) : object_(std::move(object)) {}

  HRESULT GetInterfaceSafetyOptions(const automation::Guid& iid, std::uint32_t* supported,
                                    std::uint32_t* enabled) const;
  HRESULT SetInterfaceSafetyOptions(const automation::Guid& iid, std::uint32_t mask, std::uint32_t enabled) const;

 private:
  automation::ObjectRef object_;
};

// The object's IObjectSafety, or E_NOINTERFACE when its class does not answer it.
HRESULT queryObjectSafety(const automation::ObjectRef& object, std::shared_ptr<ObjectSafety>* out);

}  // namespace qvorn::com
