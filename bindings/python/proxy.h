#pragma once

// The generic proxy through which Python reaches any automation object: attribute get
// and put by member name, method calls, obj(args) and obj[args] for the default member,
// iteration through _NewEnum.

#include <pybind11/pybind11.h>

#include "platform/automation/dispatch.h"
#include "platform/automation/enumerator.h"

namespace qvorn::python {

namespace py = pybind11;

// Raised into Python as qvorn.AutomationError(hresult, message).
struct PyAutomationError {
  HRESULT code;
  std::string message;
};

class DispatchProxy {
 public:
  explicit DispatchProxy(automation::ObjectRef object);

  automation::Dispatch& dispatch() const { return *dispatch_; }
  const automation::ObjectRef& object() const { return object_; }

  // Invokes a member and converts the result; raises AutomationError on failure.
  py::object invoke(automation::DispId id, std::uint16_t flags, const py::args& args) const;
  py::object invokeVariants(automation::DispId id, std::uint16_t flags,
                            const std::vector<automation::Variant>& args) const;

 private:
  automation::ObjectRef object_;
  automation::Dispatch* dispatch_;
};

// A member that takes arguments, reached as an attribute: call it, or index it.
struct BoundMember {
  DispatchProxy target;
  automation::DispId id;
  std::string name;
};

class EnumeratorProxy {
 public:
  explicit EnumeratorProxy(automation::ObjectRef object);
  automation::EnumVariant& enumerator() const { return *enum_; }

 private:
  automation::ObjectRef object_;
  automation::EnumVariant* enum_;
};

[[noreturn]] void raiseAutomationError(HRESULT code, std::string message);

void defineProxies(py::module_& m);

}  // namespace qvorn::python
