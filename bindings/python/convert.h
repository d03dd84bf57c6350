#pragma once

// Python values to variants and back.
//   None -> VT_EMPTY, bool -> VT_BOOL, int -> VT_I4 (VT_I8 or VT_UI8 when larger),
//   float -> VT_R8, str -> VT_BSTR, a qvorn object -> VT_DISPATCH, qvorn.Variant -> as it
//   holds (an explicit type, by reference, Missing, Null).
// Results: VT_EMPTY and VT_NULL -> None, integers -> int, VT_R4/VT_R8/VT_DATE -> float,
// VT_BOOL -> bool, VT_BSTR -> str, VT_ERROR -> its code, objects -> proxies (a null
// reference -> None).

#include <pybind11/pybind11.h>

#include "platform/automation/variant.h"

namespace qvorn::python {

namespace py = pybind11;

// An explicitly typed value on the Python side: qvorn.Variant(vt, value, byref=False).
struct PyVariant {
  automation::Variant value;
};

automation::Variant toVariant(const py::handle& object);
py::object fromVariant(const automation::Variant& value);

py::str toPyString(const std::u16string& text);
std::u16string fromPyString(const py::handle& text);

}  // namespace qvorn::python
