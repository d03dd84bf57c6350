#include "automation_helpers.h"

#include <stdexcept>

namespace qvorn::testing {

using namespace automation;

Dispatch& dispatchOf(const Variant& object) {
  if (!object.isObject() || !object.object() || !object.object()->asDispatch()) {
    throw std::logic_error("not an object: " + describeVariant(object));
  }
  return *object.object()->asDispatch();
}

Variant get(const Variant& object, const std::string& name, std::vector<Variant> args) {
  Dispatch& d = dispatchOf(object);
  const MemberInfo* m = d.classInfo().findByName(name);
  if (m == nullptr) throw AutomationError(DISP_E_UNKNOWNNAME, d.classInfo().name() + " has no " + name);
  Variant result;
  ErrorInfo error;
  if (failed(d.invoke(m->id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &error))) {
    throw AutomationError(error.code, error.message);
  }
  return result;
}

HRESULT put(const Variant& object, const std::string& name, const Variant& value, std::string* message) {
  Dispatch& d = dispatchOf(object);
  std::vector<Variant> args{value};
  ErrorInfo error;
  HRESULT hr = d.invoke(d.idOfName(name), DISPATCH_PROPERTYPUT, args, nullptr, &error);
  if (message) *message = error.message;
  return hr;
}

HRESULT putIndexed(const Variant& object, const std::string& name, std::vector<Variant> indices, const Variant& value) {
  Dispatch& d = dispatchOf(object);
  indices.push_back(value);
  return d.invoke(d.idOfName(name), DISPATCH_PROPERTYPUT, indices, nullptr, nullptr);
}

HRESULT call(const Variant& object, const std::string& name, std::vector<Variant> args, Variant* result) {
  Dispatch& d = dispatchOf(object);
  return d.invoke(d.idOfName(name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result, nullptr);
}

bool isNull(const Variant& object) { return object.isObject() && !object.object(); }

}  // namespace qvorn::testing
