#pragma once

// What the native Book and Sheet objects hold: the control behind a book (shared with
// book.control), a lock that keeps a save running without the interpreter lock apart
// from changes made by other threads, and the caches the writing side keeps.

#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cell_values.h"
#include "control/qvorn_ctrl.h"
#include "platform/automation/dispatch.h"

namespace qvorn::python {

namespace py = pybind11;

struct BookState {
  automation::ObjectRef handle;  // the control as a host reference
  std::shared_ptr<CQvornCtrl> control;
  std::mutex mutex;
  bool dates = true;  // values() answers dates for date-formatted numbers
  // Cell formats made for simple styles, by the style's description.
  std::map<std::string, std::int32_t> styleFormats;
  // The next row append() writes, per sheet, once a sheet has been appended to.
  std::unordered_map<const model::CWorksheet*, std::uint32_t> appendRows;
  // The shared strings as str for values() and iter_rows(), by position, kept while the
  // book lives (each sheet, and each call, reuses them). The book may change between
  // calls: they are dropped once the table's texts may have changed.
  KeptTexts texts;

  BookState() = default;
  BookState(const BookState&) = delete;
  BookState& operator=(const BookState&) = delete;
  ~BookState() {
    releaseTexts(texts.objects);  // (books die with the interpreter lock held)
  }

  CWorkbook& workbook() { return control->workbook; }
};

struct PyBook {
  std::shared_ptr<BookState> state;
};

struct PySheet {
  std::shared_ptr<BookState> book;
  std::shared_ptr<model::CWorksheet> sheet;
};

// Model text (the process code page) as a Python str, and back.
PyObject* modelTextToPython(std::string_view text);  // a new reference, or null with an error set
std::string pythonToModelText(const py::handle& text);

}  // namespace qvorn::python
