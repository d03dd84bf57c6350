#include "proxy.h"

#include <cstdio>

#include "convert.h"

namespace qvorn::python {

using namespace automation;

namespace {

std::vector<Variant> variantsOf(const py::args& args) {
  std::vector<Variant> out;
  out.reserve(args.size());
  for (const py::handle& a : args) out.push_back(toVariant(a));
  return out;
}

// An index given to obj[...]: a tuple is several arguments.
std::vector<Variant> variantsOfIndex(const py::object& key) {
  std::vector<Variant> out;
  if (py::isinstance<py::tuple>(key)) {
    for (const py::handle& a : key.cast<py::tuple>()) out.push_back(toVariant(a));
  } else {
    out.push_back(toVariant(key));
  }
  return out;
}

py::object nextItem(EnumeratorProxy& self) {
  Variant item;
  std::uint32_t fetched = 0;
  HRESULT hr = self.enumerator().Next(1, &item, &fetched);
  if (failed(hr)) raiseAutomationError(hr, describeHresult(hr));
  if (fetched == 0) throw py::stop_iteration();
  return fromVariant(item);
}

}  // namespace

void raiseAutomationError(HRESULT code, std::string message) { throw PyAutomationError{code, std::move(message)}; }

DispatchProxy::DispatchProxy(ObjectRef object) : object_(std::move(object)), dispatch_(object_->asDispatch()) {}

py::object DispatchProxy::invokeVariants(DispId id, std::uint16_t flags, const std::vector<Variant>& args) const {
  Variant result;
  ErrorInfo error;
  if (failed(dispatch_->invoke(id, flags, args, &result, &error))) raiseAutomationError(error.code, error.message);
  return fromVariant(result);
}

py::object DispatchProxy::invoke(DispId id, std::uint16_t flags, const py::args& args) const {
  return invokeVariants(id, flags, variantsOf(args));
}

EnumeratorProxy::EnumeratorProxy(ObjectRef object) : object_(std::move(object)), enum_(object_->asEnumVariant()) {}

void defineProxies(py::module_& m) {
  py::class_<DispatchProxy>(m, "Dispatch", "A reference to an automation object of the Qvorn object model.")
      .def("__getattr__",
           [](const DispatchProxy& self, const std::string& name) -> py::object {
             const MemberInfo* member = self.dispatch().classInfo().findByName(name);
             if (member == nullptr) {
               throw py::attribute_error(self.dispatch().classInfo().name() + " has no member " + name);
             }
             if (member->kind == MemberKind::Property && member->requiredParams() == 0) {
               return self.invokeVariants(member->id, DISPATCH_PROPERTYGET, {});
             }
             return py::cast(BoundMember{self, member->id, member->name});
           })
      .def("__setattr__",
           [](const DispatchProxy& self, const std::string& name, const py::object& value) {
             const MemberInfo* member = self.dispatch().classInfo().findByName(name);
             if (member == nullptr) {
               throw py::attribute_error(self.dispatch().classInfo().name() + " has no member " + name);
             }
             self.invokeVariants(member->id, DISPATCH_PROPERTYPUT, {toVariant(value)});
           })
      .def("__call__",
           [](const DispatchProxy& self, const py::args& args) {
             return self.invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
           })
      .def("__getitem__",
           [](const DispatchProxy& self, const py::object& key) {
             return self.invokeVariants(DISPID_VALUE, DISPATCH_PROPERTYGET, variantsOfIndex(key));
           })
      .def("__setitem__",
           [](const DispatchProxy& self, const py::object& key, const py::object& value) {
             std::vector<Variant> args = variantsOfIndex(key);
             args.push_back(toVariant(value));
             self.invokeVariants(DISPID_VALUE, DISPATCH_PROPERTYPUT, args);
           })
      .def("__iter__",
           [](const DispatchProxy& self) {
             py::object e = self.invokeVariants(DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
             if (!py::isinstance<EnumeratorProxy>(e)) throw py::type_error("the object does not enumerate");
             return e;
           })
      .def("__bool__", [](const DispatchProxy&) { return true; })
      .def("__eq__",
           [](const DispatchProxy& self, const py::object& other) {
             return py::isinstance<DispatchProxy>(other) &&
                    other.cast<const DispatchProxy&>().dispatch().identity() == self.dispatch().identity();
           })
      .def("__hash__", [](const DispatchProxy& self) { return std::hash<const void*>()(self.dispatch().identity()); })
      .def("__repr__",
           [](const DispatchProxy& self) {
             char text[128];
             std::snprintf(text, sizeof text, "<qvorn.Dispatch %s at %p>", self.dispatch().classInfo().name().c_str(),
                           self.dispatch().identity());
             return std::string(text);
           })
      .def("__dir__",
           [](const DispatchProxy& self) {
             py::list names;
             for (const MemberInfo& member : self.dispatch().classInfo().members()) names.append(member.name);
             return names;
           })
      .def_property_readonly("_class_name_", [](const DispatchProxy& self) { return self.dispatch().classInfo().name(); })
      .def("_dispid_",
           [](const DispatchProxy& self, const std::string& name) { return self.dispatch().idOfName(name); },
           "The DISPID of a member name, or -1.")
      .def(
          "_invoke_",
          [](const DispatchProxy& self, DispId id, std::uint16_t flags, const py::args& args) {
            return self.invoke(id, flags, args);
          },
          "Invokes a member by DISPID with the given DISPATCH_ flags.");

  py::class_<BoundMember>(m, "BoundMember", "A member of an automation object that takes arguments.")
      .def("__call__",
           [](const BoundMember& self, const py::args& args) {
             return self.target.invoke(self.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
           })
      .def("__getitem__",
           [](const BoundMember& self, const py::object& key) {
             return self.target.invokeVariants(self.id, DISPATCH_PROPERTYGET, variantsOfIndex(key));
           })
      .def("__setitem__",
           [](const BoundMember& self, const py::object& key, const py::object& value) {
             std::vector<Variant> args = variantsOfIndex(key);
             args.push_back(toVariant(value));
             self.target.invokeVariants(self.id, DISPATCH_PROPERTYPUT, args);
           })
      .def("__repr__", [](const BoundMember& self) {
        return "<qvorn member " + self.target.dispatch().classInfo().name() + "." + self.name + ">";
      });

  py::class_<EnumeratorProxy>(m, "Enumerator", "An IEnumVARIANT enumerator.")
      .def("__iter__", [](EnumeratorProxy& self) -> EnumeratorProxy& { return self; })
      .def("__next__", &nextItem)
      .def(
          "Next",
          [](EnumeratorProxy& self, std::uint32_t count) {
            std::vector<Variant> items(count);
            std::uint32_t fetched = 0;
            HRESULT hr = self.enumerator().Next(count, items.data(), &fetched);
            if (failed(hr)) raiseAutomationError(hr, describeHresult(hr));
            py::list out;
            for (std::uint32_t i = 0; i < fetched; ++i) out.append(fromVariant(items[i]));
            return out;
          },
          py::arg("count") = 1, "Up to count items, as a list.")
      .def(
          "Skip", [](EnumeratorProxy& self, std::uint32_t count) { return self.enumerator().Skip(count); },
          "S_OK (0) when count items were skipped, S_FALSE (1) when the end came first.")
      .def("Reset", [](EnumeratorProxy& self) { return self.enumerator().Reset(); })
      .def("Clone", [](EnumeratorProxy& self) {
        std::shared_ptr<EnumVariant> copy;
        HRESULT hr = self.enumerator().Clone(&copy);
        if (failed(hr)) raiseAutomationError(hr, describeHresult(hr));
        return EnumeratorProxy(copy);
      });
}

}  // namespace qvorn::python
