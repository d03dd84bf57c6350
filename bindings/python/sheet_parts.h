#pragma once

// The parts of a sheet beside its cells, as plain Python objects for the native Sheet:
// its AutoFilter, its data validation rules, its conditional formats and the formatting
// runs of its rich texts.

#include <pybind11/pybind11.h>

#include "book_state.h"

namespace qvorn::python {

namespace py = pybind11;

// None, or {"range", "buttons", "filtering", "columns": [{"column", "criteria", ...}]}.
py::object autoFilterOf(const PySheet& sheet);
// [{"type", "operator", "formula1", "formula2", "ranges", "prompt_title", ...}].
py::list dataValidationsOf(const PySheet& sheet);
// {(row, col): [(first character, font index), ...]} of the rich text cells.
py::dict richTextRunsOf(const PySheet& sheet);
// [{"ranges", "rules": [{"type", "operator", "formula1", "formula2", "bold", ...}]}].
py::list conditionalFormatsOf(const PySheet& sheet);

}  // namespace qvorn::python
