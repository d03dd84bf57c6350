#pragma once

// qvorn.read, qvorn.Book and qvorn.Sheet.

#include <pybind11/pybind11.h>

namespace qvorn::python {

void defineNativeApi(pybind11::module_& m);

}  // namespace qvorn::python
