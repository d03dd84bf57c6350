#pragma once

// Python values written into cells, and simple styles (qvorn.Style) turned into the
// workbook's fonts and cell formats, each distinct style made once.

#include <pybind11/pybind11.h>

#include <cstdint>

#include "book_state.h"

namespace qvorn::python {

namespace py = pybind11;

// The type of qvorn.Style, set once by the package (a dict given as a style is made into
// one).
void setStyleType(py::object type);

// Writes `value` (None, bool, int, float, str, qvorn.CellError, datetime, date, time, or
// anything float() takes) at the slot; None without a style removes the cell. The caller
// holds the book's lock.
void writeCell(BookState& book, model::CWorksheet& sheet, std::int64_t row, std::int64_t col,
               const py::handle& value, const py::handle& style);

}  // namespace qvorn::python
