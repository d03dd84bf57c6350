#pragma once

// A sheet's pictures as plain Python objects for the native Sheet: each with its anchor,
// name, alternative text and image (format and bytes). Pictures inside groups are listed
// too, after their group's earlier members, in z-order.

#include <pybind11/pybind11.h>

#include "book_state.h"

namespace qvorn::python {

namespace py = pybind11;

// [{"anchor": ((col, col offset, row, row offset), (...)), "move_with_cells",
//   "size_with_cells", "name", "description", "hidden", "format", "image": bytes}].
py::list picturesOf(const PySheet& sheet);

}  // namespace qvorn::python
