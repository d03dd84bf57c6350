#include "convert.h"

#include <climits>
#include <cstring>

#include "proxy.h"

namespace qvorn::python {

using automation::Variant;

py::str toPyString(const std::u16string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                                            static_cast<Py_ssize_t>(text.size() * sizeof(char16_t)), "surrogatepass",
                                            nullptr);
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

std::u16string fromPyString(const py::handle& text) {
  PyObject* encoded = PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass");
  if (encoded == nullptr) throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
  std::u16string out(static_cast<size_t>(size) / sizeof(char16_t), u'\0');
  std::memcpy(out.data(), data, out.size() * sizeof(char16_t));
  return out;
}

Variant toVariant(const py::handle& object) {
  if (object.is_none()) return Variant();
  if (py::isinstance<PyVariant>(object)) return object.cast<const PyVariant&>().value;
  if (py::isinstance<py::bool_>(object)) return Variant::boolean(object.cast<bool>());
  if (py::isinstance<py::int_>(object)) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow == 0) {
      if (value >= INT32_MIN && value <= INT32_MAX) return Variant::i4(static_cast<std::int32_t>(value));
      return Variant::i8(value);
    }
    if (overflow > 0) {
      unsigned long long big = PyLong_AsUnsignedLongLong(object.ptr());
      if (!PyErr_Occurred()) return Variant::ui8(big);
      PyErr_Clear();
    }
    throw py::value_error("integer too large for an automation value");
  }
  if (py::isinstance<py::float_>(object)) return Variant::r8(object.cast<double>());
  if (py::isinstance<py::str>(object)) return Variant::bstr(fromPyString(object));
  if (py::isinstance<DispatchProxy>(object)) return Variant::dispatch(object.cast<const DispatchProxy&>().object());
  if (py::isinstance<EnumeratorProxy>(object)) {
    // The enumerator proxy keeps its object; hand it over as VT_UNKNOWN.
    throw py::type_error("an enumerator cannot be passed as an argument");
  }
  throw py::type_error(std::string("cannot pass a ") + Py_TYPE(object.ptr())->tp_name + " to automation");
}

py::object fromVariant(const Variant& value) {
  using namespace automation;
  switch (value.type()) {
    case VT_EMPTY:
    case VT_NULL: return py::none();
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8: return py::int_(static_cast<long long>(value.i8()));
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8: return py::int_(static_cast<unsigned long long>(value.ui8()));
    case VT_R4: return py::float_(value.r4());
    case VT_R8:
    case VT_DATE: return py::float_(value.r8());
    case VT_BOOL: return py::bool_(value.boolean());
    case VT_BSTR: return toPyString(value.bstr());
    case VT_ERROR: return py::int_(static_cast<std::uint32_t>(value.scode()));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      const ObjectRef& object = value.object();
      if (!object) return py::none();
      if (object->asDispatch()) return py::cast(DispatchProxy(object));
      if (object->asEnumVariant()) return py::cast(EnumeratorProxy(object));
      return py::none();
    }
    default: throw py::type_error("unsupported variant type");
  }
}

}  // namespace qvorn::python
