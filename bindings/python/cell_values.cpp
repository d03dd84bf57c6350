#include "cell_values.h"

#include <datetime.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "book_state.h"
#include "model/cell_value.h"
#include "model/locale_defaults.h"
#include "platform/text/codepage.h"

namespace qvorn::python {

namespace {

using model::CellValueKind;
using model::CellView;

py::object& cellErrorType() {
  static py::object* type = new py::object();  // lives as long as the interpreter
  return *type;
}

void importDateTime() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw py::error_already_set();
  }
}

// The bulk of most sheets: a number stored as a double, or a shared string stored as its
// position; these skip the general kind and conversion steps.
bool isPlainNumber(const CellView& cell) {
  return cell.valueType() == automation::VT_R8 &&
         (cell.type() == model::xlCellTypeFloat || cell.type() == model::xlCellTypeNumberFormula);
}
bool isPlainText(const CellView& cell) {
  return cell.valueType() == automation::VT_UI4 &&
         (cell.type() == model::xlCellTypeString || cell.type() == model::xlCellTypeStringFormula);
}
double doubleOf(const CellView& cell) {
  double value;
  std::uint64_t bits = cell.valueBits();
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// By cell type: whether it holds a value. A table made when the module loads (no guard
// to pass on each use), as every cell of a sheet is asked.
const std::array<bool, 256> kValueHoldingTypes = [] {
  std::array<bool, 256> holds{};
  for (unsigned type = 0; type < holds.size(); ++type) {
    CellValueKind kind = model::valueKindOf(static_cast<std::uint8_t>(type));
    holds[type] = kind != CellValueKind::None && kind != CellValueKind::Blank;
  }
  return holds;
}();

bool holdsValue(std::uint8_t type) { return kValueHoldingTypes[type]; }

PyObject* checked(PyObject* object) {
  if (object == nullptr) throw py::error_already_set();
  return object;
}

// A negative date serial as xlrd's xldate_as_datetime makes it, which pandas reads:
// the epoch (1899-12-31, or 1904-01-01) plus the whole days and the milliseconds of
// the fraction, rounded half to even; the serial as a float where that falls before
// year 1 (xlrd's OverflowError, after which pandas keeps the number).
PyObject* dateBeforeEpoch(double serial, int datemode) {
  if (!std::isfinite(serial) || serial < -3.0e6) return checked(PyFloat_FromDouble(serial));
  double days = std::trunc(serial);
  auto milliseconds = static_cast<std::int64_t>(std::nearbyint((serial - days) * 86400000.0));
  py::object epoch = py::reinterpret_steal<py::object>(checked(
      datemode ? PyDateTime_FromDateAndTime(1904, 1, 1, 0, 0, 0, 0) : PyDateTime_FromDateAndTime(1899, 12, 31, 0, 0, 0, 0)));
  // (floor division, as Python's, for the whole seconds of a negative fraction)
  std::int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
  py::object delta = py::reinterpret_steal<py::object>(
      checked(PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(seconds),
                              static_cast<int>((milliseconds - seconds * 1000) * 1000))));
  PyObject* result = PyNumber_Add(epoch.ptr(), delta.ptr());
  if (result == nullptr && PyErr_ExceptionMatches(PyExc_OverflowError)) {
    PyErr_Clear();
    return checked(PyFloat_FromDouble(serial));
  }
  return checked(result);
}

// Holds off the cyclic garbage collector while a sheet's row lists are made: every new
// list counts toward a collection, and the collections would walk the whole growing grid
// again and again (half the time of a large sheet). The lists hold only numbers, texts
// and None, so no cycle can form meanwhile.
class CollectorPause {
 public:
  CollectorPause() : wasEnabled_(PyGC_Disable() != 0) {}
  ~CollectorPause() {
    if (wasEnabled_) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  bool wasEnabled_;
};

}  // namespace

PyObject* modelTextToPython(std::string_view text) {
  if (text::ansiCodePage() == text::kUtf8CodePage) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
  std::string utf8 = text::ansiToUtf8(text);
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
}

std::string pythonToModelText(const py::handle& object) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
  if (utf8 == nullptr) {
    // Lone surrogates cannot be UTF-8: keep what can be kept.
    PyErr_Clear();
    py::bytes encoded = py::reinterpret_steal<py::bytes>(
        checked(PyUnicode_AsEncodedString(object.ptr(), "utf-8", "replace")));
    return text::utf8ToAnsi(std::string(encoded));
  }
  std::string_view view(utf8, static_cast<std::size_t>(size));
  if (text::ansiCodePage() == text::kUtf8CodePage) return std::string(view);
  return text::utf8ToAnsi(view);
}

void setCellErrorType(py::object type) { cellErrorType() = std::move(type); }

SheetExtent extentOf(const model::CCellStore& store) {
  SheetExtent extent;
  store.forEachCell([&](const CellView& cell) {
    if (!holdsValue(cell.type())) return;
    extent.rows = std::max<std::uint32_t>(extent.rows, cell.row() + 1u);
    extent.cols = std::max<std::uint32_t>(extent.cols, cell.col() + 1u);
  });
  return extent;
}

namespace {
constexpr const char* kTextObjectsName = "qvorn text objects";
}  // namespace

void releaseTexts(TextObjects& texts) {
  for (PyObject* object : texts) Py_XDECREF(object);
  texts.clear();
}

py::object newTextObjects() {
  auto* texts = new TextObjects();
  PyObject* capsule = PyCapsule_New(texts, kTextObjectsName, [](PyObject* object) {
    auto* held = static_cast<TextObjects*>(PyCapsule_GetPointer(object, kTextObjectsName));
    releaseTexts(*held);
    delete held;
  });
  if (capsule == nullptr) {
    delete texts;
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(capsule);
}

TextObjects* textObjectsOf(const py::object& capsule) {
  if (capsule.is_none()) return nullptr;
  auto* texts = static_cast<TextObjects*>(PyCapsule_GetPointer(capsule.ptr(), kTextObjectsName));
  if (texts == nullptr) throw py::error_already_set();
  return texts;
}

ValueConverter::ValueConverter(const CWorkbook& workbook, DateMode mode, TextObjects* shared)
    : workbook_(workbook), mode_(mode), datemode_(workbook.DateSystem1904 ? 1 : 0),
      texts_(shared != nullptr ? *shared : ownTexts_) {
  if (mode_ != DateMode::Raw) importDateTime();
}

KeptTexts& currentTexts(const CWorkbook& workbook, KeptTexts& kept) {
  std::uint64_t stamp = workbook.strings().contentStamp();
  std::uint32_t codePage = text::ansiCodePage();
  if (kept.stamp != stamp || kept.codePage != codePage) {
    releaseTexts(kept.objects);
    kept.stamp = stamp;
    kept.codePage = codePage;
  }
  return kept;
}

ValueConverter::ValueConverter(const CWorkbook& workbook, DateMode mode, KeptTexts& kept)
    : ValueConverter(workbook, mode, &currentTexts(workbook, kept).objects) {}

void makeTextsUntil(const CWorkbook& workbook, KeptTexts& kept, const std::atomic<bool>& stop) {
  constexpr std::uint32_t kBetweenPauses = 8192;  // texts made before others may take the lock
  py::gil_scoped_acquire locked;
  const SharedStringTable& strings = workbook.strings();
  TextObjects& texts = currentTexts(workbook, kept).objects;
  if (texts.size() < strings.size()) texts.resize(strings.size(), nullptr);
  for (std::uint32_t i = 0; i < strings.size() && !stop.load(std::memory_order_relaxed); ++i) {
    if (i % kBetweenPauses == kBetweenPauses - 1) py::gil_scoped_release pause;
    if (texts[i] != nullptr) continue;
    texts[i] = modelTextToPython(strings.textAt(i));
    if (texts[i] == nullptr) {
      PyErr_Clear();
      return;
    }
  }
}

ValueConverter::~ValueConverter() {
  releaseTexts(ownTexts_);
  for (PyObject* object : errors_) Py_XDECREF(object);
}

DateKind ValueConverter::dateKindOf(std::int32_t xf) {
  if (xf == lastXf_) return lastKind_;
  lastXf_ = xf;
  lastKind_ = decideDateKind(xf);
  return lastKind_;
}

DateKind ValueConverter::decideDateKind(std::int32_t xf) {
  if (xf < 0 || static_cast<std::size_t>(xf) >= workbook_.CellFormats.size()) return DateKind::None;
  auto position = static_cast<std::size_t>(xf);
  if (position >= xfKinds_.size()) xfKinds_.resize(workbook_.CellFormats.size(), 0);
  if (xfKinds_[position] == 0) {
    std::int32_t format = workbook_.CellFormats.at(position).NumberFormatIndex;
    const std::string& text = workbook_.NumberFormats.textAt(format);
    // An East Asian id without a text of its own (en-US has none) is a date, as xlrd has it.
    bool eastAsian = text.empty() && format >= 0 && model::isEastAsianFormatIndex(static_cast<std::size_t>(format));
    xfKinds_[position] = static_cast<std::uint8_t>(eastAsian ? DateKind::Date : dateKindOfFormat(text)) + 1;
  }
  return static_cast<DateKind>(xfKinds_[position] - 1);
}

PyObject* ValueConverter::text(std::uint64_t index) {
  const SharedStringTable& strings = workbook_.strings();
  if (index >= strings.size()) return checked(PyUnicode_FromStringAndSize("", 0));
  if (texts_.size() < strings.size()) texts_.resize(strings.size(), nullptr);
  PyObject*& slot = texts_[index];
  if (slot == nullptr) slot = checked(modelTextToPython(strings.textAt(static_cast<std::int64_t>(index))));
  Py_INCREF(slot);
  return slot;
}

PyObject* ValueConverter::error(std::uint8_t code) {
  PyObject*& slot = errors_[code];
  if (slot == nullptr) {
    if (!cellErrorType()) return PyLong_FromLong(code);
    slot = cellErrorType()(code).release().ptr();
  }
  Py_INCREF(slot);
  return slot;
}

PyObject* ValueConverter::date(double serial, DateKind kind) {
  std::optional<CalendarValue> v = calendarOfSerial(serial, datemode_);
  if (!v && mode_ == DateMode::Pandas && serial < 0) return dateBeforeEpoch(serial, datemode_);
  if (!v) return checked(PyFloat_FromDouble(serial));
  bool wholeDay = v->hour == 0 && v->minute == 0 && v->second == 0 && v->microsecond == 0;
  bool withinDay = serial < 1.0;
  if (mode_ == DateMode::Native) {
    if (kind == DateKind::Time && withinDay) {
      return checked(PyTime_FromTime(v->hour, v->minute, v->second, v->microsecond));
    }
    if (kind == DateKind::Date && wholeDay) return checked(PyDate_FromDate(v->year, v->month, v->day));
  } else if (withinDay) {
    return checked(PyTime_FromTime(v->hour, v->minute, v->second, v->microsecond));
  }
  return checked(PyDateTime_FromDateAndTime(v->year, v->month, v->day, v->hour, v->minute, v->second,
                                            v->microsecond));
}

PyObject* ValueConverter::convert(const CellView& cell) {
  if (isPlainNumber(cell)) {
    double value = doubleOf(cell);
    if (mode_ != DateMode::Raw) {
      DateKind dateKind = dateKindOf(cell.formatIndex());
      if (dateKind != DateKind::None) return date(value, dateKind);
    }
    return checked(PyFloat_FromDouble(value));
  }
  if (isPlainText(cell)) return text(cell.valueBits() & 0xFFFFFFFF);
  CellValueKind kind = model::valueKindOf(cell.type());
  std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
  if (!bits) Py_RETURN_NONE;
  switch (kind) {
    case CellValueKind::Integer:
    case CellValueKind::Number: {
      double value;
      if (kind == CellValueKind::Integer) {
        value = static_cast<double>(*bits & 0xFFFF);
      } else {
        std::memcpy(&value, &*bits, sizeof value);
      }
      if (mode_ != DateMode::Raw) {
        DateKind dateKind = dateKindOf(cell.formatIndex());
        if (dateKind != DateKind::None) return date(value, dateKind);
      }
      if (kind == CellValueKind::Integer) return checked(PyLong_FromUnsignedLongLong(*bits & 0xFFFF));
      return checked(PyFloat_FromDouble(value));
    }
    case CellValueKind::String: return text(*bits & 0xFFFFFFFF);
    case CellValueKind::Boolean:
      if (*bits & 0xFFFF) Py_RETURN_TRUE;
      Py_RETURN_FALSE;
    case CellValueKind::Error: return error(static_cast<std::uint8_t>(*bits));
    default: Py_RETURN_NONE;
  }
}

namespace {

// Builds the row lists from values given in row-then-column order, `filler` (None
// unless given) in every gap.
class RowBuilder {
 public:
  RowBuilder(std::uint32_t firstRow, std::uint32_t count, std::uint32_t cols, PyObject* filler = Py_None)
      : rows_(count), firstRow_(firstRow), cols_(cols), filler_(filler) {}

  void add(std::uint32_t row, std::uint32_t col, PyObject* value) {
    std::uint32_t r = row - firstRow_;
    if (r != current_ || list_ == nullptr) {
      finishRow();
      current_ = r;
      list_ = checked(PyList_New(cols_));
      PyList_SET_ITEM(rows_.ptr(), r, list_);
      next_ = 0;
    }
    while (next_ < col) setNone(next_++);
    PyList_SET_ITEM(list_, col, value);
    next_ = col + 1;
  }

  py::list finish() {
    finishRow();
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(PyList_GET_SIZE(rows_.ptr())); ++r) {
      if (PyList_GET_ITEM(rows_.ptr(), r) != nullptr) continue;
      list_ = checked(PyList_New(cols_));
      PyList_SET_ITEM(rows_.ptr(), r, list_);
      for (next_ = 0; next_ < cols_; ++next_) setNone(next_);
    }
    list_ = nullptr;
    return std::move(rows_);
  }

  ~RowBuilder() {
    // After an error part of a row may be unset: fill it so the list can be freed.
    if (list_ != nullptr) finishRow();
    if (rows_) {
      for (Py_ssize_t r = 0; r < PyList_GET_SIZE(rows_.ptr()); ++r) {
        if (PyList_GET_ITEM(rows_.ptr(), r) == nullptr) {
          Py_INCREF(filler_);
          PyList_SET_ITEM(rows_.ptr(), r, filler_);
        }
      }
    }
  }

 private:
  void setNone(std::uint32_t col) {
    Py_INCREF(filler_);
    PyList_SET_ITEM(list_, col, filler_);
  }
  void finishRow() {
    if (list_ == nullptr) return;
    while (next_ < cols_) setNone(next_++);
    list_ = nullptr;
  }

  py::list rows_;
  std::uint32_t firstRow_, cols_;
  PyObject* filler_;
  std::uint32_t current_ = 0, next_ = 0;
  PyObject* list_ = nullptr;
};

}  // namespace

py::list rowsOf(const CWorkbook& workbook, const model::CCellStore& store, std::uint32_t firstRow,
                std::uint32_t lastRow, std::uint32_t cols, DateMode mode, KeptTexts* bookTexts) {
  std::uint32_t count = lastRow > firstRow ? lastRow - firstRow : 0;
  CollectorPause paused;
  RowBuilder rows(firstRow, count, cols);
  if (count == 0 || cols == 0) return rows.finish();
  ValueConverter converter =
      bookTexts != nullptr ? ValueConverter(workbook, mode, *bookTexts) : ValueConverter(workbook, mode);
  auto place = [&](const CellView& cell) {
    if (cell.row() < firstRow || cell.row() >= lastRow || cell.col() >= cols || !holdsValue(cell.type())) return;
    rows.add(cell.row(), cell.col(), converter.convert(cell));
  };
  if (firstRow == 0 && count >= store.cellCount() / 256) {
    store.forEachCell(place);  // most of the sheet: one walk
  } else {
    for (std::uint32_t r = firstRow; r < lastRow; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        if (auto cell = store.lookup(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(c))) place(*cell);
      }
    }
  }
  return rows.finish();
}

py::bytes floatGridOf(const model::CCellStore& store, std::uint32_t rows, std::uint32_t cols) {
  std::size_t count = std::size_t{rows} * cols;
  PyObject* bytes = checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(count * sizeof(double))));
  auto* grid = reinterpret_cast<double*>(PyBytes_AS_STRING(bytes));
  {
    std::fill(grid, grid + count, std::numeric_limits<double>::quiet_NaN());
    store.forEachCell([&](const CellView& cell) {
      if (cell.row() >= rows || cell.col() >= cols) return;
      CellValueKind kind = model::valueKindOf(cell.type());
      if (kind != CellValueKind::Number && kind != CellValueKind::Integer) return;
      std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
      if (!bits) return;
      double value;
      if (kind == CellValueKind::Integer) {
        value = static_cast<double>(*bits & 0xFFFF);
      } else {
        std::memcpy(&value, &*bits, sizeof value);
      }
      grid[std::size_t{cell.row()} * cols + cell.col()] = value;
    });
  }
  return py::reinterpret_steal<py::bytes>(bytes);
}

namespace {

PyObject* emptyText() {
  static PyObject* empty = checked(PyUnicode_New(0, 0));  // immortal: kept for the interpreter's life
  return empty;
}

// A cell as pandas' xlrd reader gives it (a new reference; null for an empty cell):
// NaN for an error, an int for a whole number unless `cells` keeps floats. A date
// serial no date can be made of stays the float xlrd gave.
PyObject* pandasCellOf(ValueConverter& converter, const CellView& cell, ColumnCells cells) {
  if (!isPlainNumber(cell) && !isPlainText(cell)) {
    CellValueKind kind = model::valueKindOf(cell.type());
    if (kind == CellValueKind::Error && model::valueBitsOf(cell, kind)) {
      // numpy's NaN object, which pandas' reader puts: names made of it (columns, the
      // index) are compared by identity first.
      static PyObject* nan = [] {
        PyObject* numpy = PyImport_ImportModule("numpy");  // imported already, with pandas
        PyObject* value = numpy != nullptr ? PyObject_GetAttrString(numpy, "nan") : nullptr;
        Py_XDECREF(numpy);
        if (value == nullptr) {
          PyErr_Clear();
          value = checked(PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN()));
        }
        return value;  // kept for the interpreter's life
      }();
      Py_INCREF(nan);
      return nan;
    }
  }
  PyObject* value = converter.convert(cell);
  if (value == nullptr || value == Py_None) {
    Py_XDECREF(value);
    return nullptr;
  }
  bool wantInts = cells == ColumnCells::PandasInts;
  if (PyLong_CheckExact(value) && !wantInts) {  // the integer cells of BIFF2 files
    PyObject* number = checked(PyNumber_Float(value));
    Py_DECREF(value);
    return number;
  }
  if (!PyFloat_CheckExact(value) || !wantInts) return value;
  double number = PyFloat_AS_DOUBLE(value);
  if (!std::isfinite(number) || number != std::trunc(number)) return value;
  if (converter.dateKindOf(cell.formatIndex()) != DateKind::None) return value;
  Py_DECREF(value);
  return checked(PyLong_FromDouble(number));
}

}  // namespace

py::list columnsOf(const CWorkbook& workbook, const model::CCellStore& store, std::uint32_t firstRow,
                   std::uint32_t lastRow, const std::vector<std::uint32_t>& cols, DateMode mode, TextObjects* texts,
                   ColumnCells cells) {
  std::uint32_t count = lastRow > firstRow ? lastRow - firstRow : 0;
  CollectorPause paused;
  ValueConverter converter(workbook, mode, texts);
  // Numbers only (no dates): a float64 column. One walk over the rows fills every
  // column's numbers; the columns it finds holding anything else are made as lists.
  struct Numbers {
    std::vector<double> values;
    std::uint32_t present = 0;
    bool numeric = true, integral = true;
  };
  std::vector<Numbers> numbers(cols.size());
  std::array<std::int32_t, 256> slotOfCol;
  slotOfCol.fill(-1);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    numbers[i].values.assign(count, std::numeric_limits<double>::quiet_NaN());
    if (cols[i] > 255) continue;
    if (slotOfCol[cols[i]] >= 0) continue;  // a column asked for twice: copied after the walk
    slotOfCol[cols[i]] = static_cast<std::int32_t>(i);
  }
  if (count != 0) {
    store.forEachCellInRows(firstRow, lastRow - 1, [&](const CellView& cell) {
      std::int32_t slot = slotOfCol[cell.col()];
      if (slot < 0 || !holdsValue(cell.type())) return;
      Numbers& column = numbers[static_cast<std::size_t>(slot)];
      if (!column.numeric) return;
      double& value = column.values[cell.row() - firstRow];
      ++column.present;
      if (isPlainNumber(cell) && (mode == DateMode::Raw || converter.dateKindOf(cell.formatIndex()) == DateKind::None)) {
        value = doubleOf(cell);
        column.integral = column.integral && std::isfinite(value) && value == std::trunc(value) &&
                          std::fabs(value) < 9.2e18;
        return;
      }
      CellValueKind kind = model::valueKindOf(cell.type());
      std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
      bool plain = mode == DateMode::Raw || converter.dateKindOf(cell.formatIndex()) == DateKind::None;
      if (kind == CellValueKind::Integer && bits && plain) {
        value = static_cast<double>(*bits & 0xFFFF);
      } else if (kind == CellValueKind::Number && bits && plain) {
        std::memcpy(&value, &*bits, sizeof(double));
        column.integral = column.integral && std::isfinite(value) && value == std::trunc(value) &&
                          std::fabs(value) < 9.2e18;
      } else {
        column.numeric = false;
      }
    });
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (cols[i] <= 255 && slotOfCol[cols[i]] != static_cast<std::int32_t>(i)) {
      numbers[i] = numbers[static_cast<std::size_t>(slotOfCol[cols[i]])];
    }
  }
  py::list result;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    std::uint32_t col = cols[i];
    const Numbers& column = numbers[i];
    if (column.numeric) {
      py::bytes data(reinterpret_cast<const char*>(column.values.data()), count * sizeof(double));
      result.append(py::make_tuple("f", data, column.integral && column.present == count && count > 0));
      continue;
    }
    py::list values(count);
    for (std::uint32_t r = 0; r < count; ++r) {
      PyObject* value = nullptr;
      auto cell = store.lookup(static_cast<std::uint16_t>(firstRow + r), static_cast<std::uint8_t>(col));
      if (cell && holdsValue(cell->type())) {
        value = cells == ColumnCells::Values ? converter.convert(*cell) : pandasCellOf(converter, *cell, cells);
      }
      if (value == nullptr) {
        value = cells == ColumnCells::Values ? Py_None : emptyText();
        Py_INCREF(value);
      }
      PyList_SET_ITEM(values.ptr(), r, value);
    }
    result.append(py::make_tuple("o", values, false));
  }
  return result;
}

namespace {

enum : std::uint8_t { kEmpty = 0, kText = 1, kNumber = 2, kDate = 3, kBoolean = 4, kError = 5, kBlank = 6 };

// Whether a cell counts toward the sheet's size as xlrd sizes it.
// A table by cell type (bit 0: without formatting information, bit 1: with), as every
// cell of every sheet is asked when a book is opened.
const std::array<std::uint8_t, 256> kXlrdCounting = [] {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned type = 0; type < counts.size(); ++type) {
    CellValueKind kind = model::valueKindOf(static_cast<std::uint8_t>(type));
    if (kind == CellValueKind::None) continue;
    counts[type] = static_cast<std::uint8_t>(kind == CellValueKind::Blank ? 2 : 3);
  }
  return counts;
}();

bool countsForXlrd(const CellView& cell, bool formattingInfo) {
  return (kXlrdCounting[cell.type()] & (formattingInfo ? 2 : 1)) != 0;
}

// The cell's xlrd cell kind.
std::uint8_t xlrdKindOf(ValueConverter& converter, const CellView& cell, bool formattingInfo) {
  if (isPlainNumber(cell)) return converter.dateKindOf(cell.formatIndex()) != DateKind::None ? kDate : kNumber;
  if (isPlainText(cell)) return kText;
  CellValueKind kind = model::valueKindOf(cell.type());
  if (kind == CellValueKind::Blank) return formattingInfo ? kBlank : kEmpty;
  if (!model::valueBitsOf(cell, kind)) return kEmpty;
  switch (kind) {
    case CellValueKind::Integer:
    case CellValueKind::Number:
      return converter.dateKindOf(cell.formatIndex()) != DateKind::None ? kDate : kNumber;
    case CellValueKind::String: return kText;
    case CellValueKind::Boolean: return kBoolean;
    case CellValueKind::Error: return kError;
    default: return kEmpty;
  }
}

// The value of a cell of xlrd kind `type`, as xlrd gives it (numbers and dates as float,
// booleans and errors as int): a new reference, or null for an empty or blank cell.
PyObject* xlrdValueOf(ValueConverter& converter, const CellView& cell, std::uint8_t type) {
  if ((type == kNumber || type == kDate) && isPlainNumber(cell)) return checked(PyFloat_FromDouble(doubleOf(cell)));
  switch (type) {
    case kNumber:
    case kDate: {
      CellValueKind kind = model::valueKindOf(cell.type());
      if (kind == CellValueKind::Integer) {
        return checked(PyFloat_FromDouble(static_cast<double>(*model::valueBitsOf(cell, kind) & 0xFFFF)));
      }
      return converter.convert(cell);  // a float: the converter answers no dates
    }
    case kText: return converter.convert(cell);
    case kBoolean:
    case kError: {
      CellValueKind kind = model::valueKindOf(cell.type());
      std::uint64_t bits = *model::valueBitsOf(cell, kind);
      return checked(PyLong_FromLong(type == kBoolean ? ((bits & 0xFFFF) ? 1 : 0) : static_cast<long>(bits & 0xFF)));
    }
    default: return nullptr;
  }
}

SheetExtent xlrdExtentOf(const model::CCellStore& store, bool formattingInfo) {
  SheetExtent extent;
  store.forEachCell([&](const CellView& cell) {
    if (!countsForXlrd(cell, formattingInfo)) return;
    extent.rows = std::max<std::uint32_t>(extent.rows, cell.row() + 1u);
    extent.cols = std::max<std::uint32_t>(extent.cols, cell.col() + 1u);
  });
  return extent;
}

}  // namespace

SheetExtent xlrdExtent(const model::CCellStore& store, bool formattingInfo) {
  return xlrdExtentOf(store, formattingInfo);
}

py::tuple xlrdGridOf(const CWorkbook& workbook, const model::CCellStore& store, bool formattingInfo, bool withValues) {
  SheetExtent extent = xlrdExtentOf(store, formattingInfo);
  std::uint32_t rows = extent.rows, cols = extent.cols;
  CollectorPause paused;
  py::str empty("");
  py::int_ defaultFormat(15);  // xlrd gives empty cells the default cell format
  std::string types(std::size_t{rows} * cols, static_cast<char>(kEmpty));
  std::optional<RowBuilder> values;
  if (withValues) values.emplace(0, rows, cols, empty.ptr());
  std::optional<RowBuilder> formats;
  if (formattingInfo) formats.emplace(0, rows, cols, defaultFormat.ptr());
  ValueConverter converter(workbook, DateMode::Raw);
  store.forEachCell([&](const CellView& cell) {
    if (cell.row() >= rows || cell.col() >= cols) return;
    std::uint8_t type = xlrdKindOf(converter, cell, formattingInfo);
    if (values) {
      if (PyObject* value = xlrdValueOf(converter, cell, type)) values->add(cell.row(), cell.col(), value);
    }
    types[std::size_t{cell.row()} * cols + cell.col()] = static_cast<char>(type);
    if (formats && type != kEmpty) {
      formats->add(cell.row(), cell.col(), checked(PyLong_FromLong(cell.formatIndex() & 0xFFFF)));
    }
  });
  py::object valueRows = values ? py::object(values->finish()) : py::none();
  py::object formatRows = formats ? py::object(formats->finish()) : py::none();
  return py::make_tuple(rows, cols, valueRows, py::bytes(types), formatRows);
}

namespace {

// What the row readers of one book share: one converter, so each shared string becomes
// one str however many rows and sheets use it, as xlrd keeps one list of them per book.
struct XlrdBookValues {
  explicit XlrdBookValues(std::shared_ptr<BookState> book)
      : book(std::move(book)), converter(this->book->workbook(), DateMode::Raw, this->book->texts) {}
  std::shared_ptr<BookState> book;
  ValueConverter converter;
};

constexpr const char* kXlrdBookValuesName = "qvorn.xlrd book values";

// What a row reader holds: the sheet (kept alive with its book) and the book's converter.
struct XlrdRows {
  XlrdRows(const PySheet& sheet, std::shared_ptr<XlrdBookValues> values, std::uint32_t rows, std::uint32_t cols,
           bool formattingInfo)
      : sheet(sheet), values(std::move(values)), converter(this->values->converter), rows(rows), cols(cols),
        formattingInfo(formattingInfo), empty(checked(PyUnicode_FromStringAndSize("", 0))) {}
  ~XlrdRows() { Py_DECREF(empty); }
  XlrdRows(const XlrdRows&) = delete;
  XlrdRows& operator=(const XlrdRows&) = delete;

  PySheet sheet;
  std::shared_ptr<XlrdBookValues> values;
  ValueConverter& converter;
  std::uint32_t rows, cols;
  bool formattingInfo;
  PyObject* empty;
};

constexpr const char* kXlrdRowsName = "qvorn.xlrd rows";

PyObject* newXlrdRow(XlrdRows& reader, std::uint32_t row) {
  PyObject* list = checked(PyList_New(reader.cols));
  std::uint32_t next = 0;
  auto fill = [&](std::uint32_t upTo) {
    for (; next < upTo; ++next) {
      Py_INCREF(reader.empty);
      PyList_SET_ITEM(list, next, reader.empty);
    }
  };
  try {
    reader.sheet.sheet->Cells.store.forEachCellInRows(row, row, [&](const CellView& cell) {
      if (cell.col() >= reader.cols) return;
      std::uint8_t type = xlrdKindOf(reader.converter, cell, reader.formattingInfo);
      PyObject* value = xlrdValueOf(reader.converter, cell, type);
      if (value == nullptr) return;
      fill(cell.col());
      PyList_SET_ITEM(list, next++, value);
    });
  } catch (...) {
    fill(reader.cols);
    Py_DECREF(list);
    throw;
  }
  fill(reader.cols);
  return list;
}

// row(rowx, start_colx=0, end_colx=None): a new list of the row's values (those of the
// columns start_colx:end_colx), indexed as a list of the rows would be. A plain C
// function, as a walk calls it once per row: the sheet's row_values is this function
// itself, since a Python method around it cost as much again as making the row.
PyObject* xlrdRowOf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
  static const char* const kNames[] = {"rowx", "start_colx", "end_colx"};
  constexpr Py_ssize_t kCount = 3;
  PyObject* given[kCount] = {nullptr, nullptr, nullptr};
  if (nargs > kCount) {
    PyErr_Format(PyExc_TypeError, "row_values() takes at most 3 arguments (%zd given)", nargs);
    return nullptr;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) given[i] = args[i];
  Py_ssize_t named = names != nullptr ? PyTuple_GET_SIZE(names) : 0;
  for (Py_ssize_t k = 0; k < named; ++k) {
    PyObject* name = PyTuple_GET_ITEM(names, k);
    Py_ssize_t slot = 0;
    while (slot < kCount && PyUnicode_CompareWithASCIIString(name, kNames[slot]) != 0) ++slot;
    if (slot == kCount) {
      PyErr_Format(PyExc_TypeError, "row_values() got an unexpected keyword argument '%U'", name);
      return nullptr;
    }
    if (given[slot] != nullptr) {
      PyErr_Format(PyExc_TypeError, "row_values() got multiple values for argument '%s'", kNames[slot]);
      return nullptr;
    }
    given[slot] = args[nargs + k];
  }
  if (given[0] == nullptr) {
    PyErr_SetString(PyExc_TypeError, "row_values() missing required argument 'rowx'");
    return nullptr;
  }
  auto* reader = static_cast<XlrdRows*>(PyCapsule_GetPointer(self, kXlrdRowsName));
  if (reader == nullptr) return nullptr;
  if (!PyIndex_Check(given[0])) {
    PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(given[0])->tp_name);
    return nullptr;
  }
  Py_ssize_t row = PyNumber_AsSsize_t(given[0], PyExc_IndexError);
  if (row == -1 && PyErr_Occurred()) return nullptr;
  if (row < 0) row += reader->rows;
  if (row < 0 || row >= static_cast<Py_ssize_t>(reader->rows)) {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return nullptr;
  }
  PyObject* list = nullptr;
  try {
    list = newXlrdRow(*reader, static_cast<std::uint32_t>(row));
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
  int overflow = 0;
  bool whole = (given[1] == nullptr ||
                (PyLong_CheckExact(given[1]) && PyLong_AsLongAndOverflow(given[1], &overflow) == 0 && overflow == 0)) &&
               (given[2] == nullptr || given[2] == Py_None);
  if (whole) return list;
  // Any other columns are the list's slice, with a list's rules (negative, None, types).
  PyObject* columns = PySlice_New(given[1], given[2], nullptr);
  if (columns == nullptr) {
    Py_DECREF(list);
    return nullptr;
  }
  PyObject* part = PyObject_GetItem(list, columns);
  Py_DECREF(columns);
  Py_DECREF(list);
  return part;
}

PyMethodDef xlrdRowMethod = {
    "row_values", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&xlrdRowOf)),
    METH_FASTCALL | METH_KEYWORDS,
    "row_values(rowx, start_colx=0, end_colx=None): a new list of the row's values, as xlrd gives them."};

}  // namespace

py::object xlrdBookValuesOf(const std::shared_ptr<BookState>& book) {
  auto* values = new std::shared_ptr<XlrdBookValues>(std::make_shared<XlrdBookValues>(book));
  PyObject* capsule = PyCapsule_New(values, kXlrdBookValuesName, [](PyObject* object) {
    delete static_cast<std::shared_ptr<XlrdBookValues>*>(PyCapsule_GetPointer(object, kXlrdBookValuesName));
  });
  if (capsule == nullptr) {
    delete values;
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(capsule);
}

py::object xlrdRowReaderOf(const PySheet& sheet, const py::object& bookValues, std::uint32_t rows, std::uint32_t cols,
                           bool formattingInfo) {
  auto* shared = static_cast<std::shared_ptr<XlrdBookValues>*>(PyCapsule_GetPointer(bookValues.ptr(), kXlrdBookValuesName));
  if (shared == nullptr) throw py::error_already_set();
  if ((*shared)->book != sheet.book) throw py::value_error("the values of another book");
  auto* reader = new XlrdRows(sheet, *shared, rows, cols, formattingInfo);
  PyObject* capsule = PyCapsule_New(reader, kXlrdRowsName, [](PyObject* object) {
    delete static_cast<XlrdRows*>(PyCapsule_GetPointer(object, kXlrdRowsName));
  });
  if (capsule == nullptr) {
    delete reader;
    throw py::error_already_set();
  }
  PyObject* function = PyCFunction_New(&xlrdRowMethod, capsule);
  Py_DECREF(capsule);
  return py::reinterpret_steal<py::object>(checked(function));
}

}  // namespace qvorn::python
