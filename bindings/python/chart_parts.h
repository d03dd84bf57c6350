#pragma once

// A sheet's charts as plain Python objects for the native Sheet.

#include <pybind11/pybind11.h>

#include "book_state.h"

namespace qvorn::python {

namespace py = pybind11;

// [{"type", "grouping", "three_d", "title", "title_formula", "legend", "chart_sheet",
//   "groups": [...], "series": [{"name", "name_formula", "values", "categories",
//   "bubble_sizes", "value_cache", "category_cache", "group"}], "axes": [...]}].
py::list chartsOf(const PySheet& sheet);

}  // namespace qvorn::python
