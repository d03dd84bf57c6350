#pragma once

// Cell values as Python objects, converted in bulk: one walk over a sheet's cell store
// builds every row, each text of the shared string table is made into a str once, and
// whether a format shows dates is decided once per cell format.

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "date_format.h"
#include "model/cell_store.h"
#include "model/workbook.h"

namespace qvorn::python {

namespace py = pybind11;

enum class DateMode : std::uint8_t {
  Raw,     // date-formatted numbers stay numbers
  Native,  // date, time or datetime by the format and the value
  Pandas,  // datetime, or time for a serial below one day, as pandas reads dates
};

// The rows and columns a sheet's values span: from row 0 and column 0 to the last cell
// that holds a value (blank cells do not count).
struct SheetExtent {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
};
SheetExtent extentOf(const model::CCellStore& store);

// The type of qvorn.CellError, set once by the package.
void setCellErrorType(py::object type);

// The shared strings as str, by position, made on first use: one converter's own, or
// one that several share (the sheets of one call over a book that does not change).
using TextObjects = std::vector<PyObject*>;

// Shared strings as str kept between calls (a book's): true while the table's content
// stamp and the code page they were made under are the ones noted here, so a kept str
// is reused with no look at its text.
struct KeptTexts {
  TextObjects objects;
  std::uint64_t stamp = 0;
  std::uint32_t codePage = 0;
};
void releaseTexts(TextObjects& texts);
// `kept`, emptied first where its texts are not the workbook's any more.
KeptTexts& currentTexts(const CWorkbook& workbook, KeptTexts& kept);
// Makes the workbook's shared strings into `kept` as str, from the first on, until all
// are made or `stop` is true; for a thread beside the read (it takes the interpreter
// lock, and lets go of it now and then). Stops at the first failure, which it clears:
// what is not made here is made when first asked for.
void makeTextsUntil(const CWorkbook& workbook, KeptTexts& kept, const std::atomic<bool>& stop);

// A capsule holding a TextObjects for the conversions of one call over a book, and the
// TextObjects it holds (null for None).
py::object newTextObjects();
TextObjects* textObjectsOf(const py::object& capsule);

class ValueConverter {
 public:
  // `shared` (when given) is used instead of the converter's own texts.
  ValueConverter(const CWorkbook& workbook, DateMode mode, TextObjects* shared = nullptr);
  // `kept` is used, emptied first where its texts are not the workbook's any more.
  ValueConverter(const CWorkbook& workbook, DateMode mode, KeptTexts& kept);
  ~ValueConverter();
  ValueConverter(const ValueConverter&) = delete;
  ValueConverter& operator=(const ValueConverter&) = delete;

  // A new reference to the cell's value (None for blank cells).
  PyObject* convert(const model::CellView& cell);
  // The kind of date the cell format at `xf` shows.
  DateKind dateKindOf(std::int32_t xf);

 private:
  PyObject* text(std::uint64_t index);
  PyObject* error(std::uint8_t code);
  PyObject* date(double serial, DateKind kind);
  DateKind decideDateKind(std::int32_t xf);

  const CWorkbook& workbook_;
  DateMode mode_;
  int datemode_;
  TextObjects ownTexts_;
  TextObjects& texts_;
  std::vector<std::uint8_t> xfKinds_;  // DateKind + 1 by cell format, 0 until decided
  PyObject* errors_[256] = {};
  std::int32_t lastXf_ = -1;  // the last format asked about: neighbours mostly share one
  DateKind lastKind_ = DateKind::None;
};

// The rows [firstRow, lastRow) and columns [0, cols) as a list of lists; the whole sheet
// goes through one walk of the store.
// `bookTexts` (when given) are the book's texts, kept between calls.
py::list rowsOf(const CWorkbook& workbook, const model::CCellStore& store, std::uint32_t firstRow,
                std::uint32_t lastRow, std::uint32_t cols, DateMode mode, KeptTexts* bookTexts = nullptr);

// The sheet as float64 values, row after row, NaN for every cell that holds no number.
py::bytes floatGridOf(const model::CCellStore& store, std::uint32_t rows, std::uint32_t cols);

// How columnsOf gives the values of a column that holds more than numbers.
enum class ColumnCells : std::uint8_t {
  Values,        // as convert() gives them, None for empty cells
  PandasInts,    // as pandas' xlrd reader gives them: '' for empty cells, NaN for errors,
                 // an int for a whole number (not for a date serial kept as a number)
  PandasFloats,  // the same with every number a float (pandas' convert_float=False)
};

// Columns `cols` over rows [firstRow, lastRow) for building a DataFrame: each is
// ("f", float64 bytes, all_integral) when it holds only numbers (NaN for empty cells),
// else ("o", list of values).
py::list columnsOf(const CWorkbook& workbook, const model::CCellStore& store, std::uint32_t firstRow,
                   std::uint32_t lastRow, const std::vector<std::uint32_t>& cols, DateMode mode,
                   TextObjects* texts = nullptr, ColumnCells cells = ColumnCells::Values);

// The sheet as xlrd lays it out: (nrows, ncols, rows of values or None without
// withValues, the cell kinds as bytes row after row, the cell formats as a list of rows
// or None). Numbers and dates are float, booleans and errors int, empty cells ''. With
// formattingInfo blank cells count toward the size and keep their format.
py::tuple xlrdGridOf(const CWorkbook& workbook, const model::CCellStore& store, bool formattingInfo,
                     bool withValues);
// xlrdGridOf's size alone.
SheetExtent xlrdExtent(const model::CCellStore& store, bool formattingInfo);

struct BookState;
struct PySheet;
// What the row readers of a book share (its texts as str, made once), as a capsule.
py::object xlrdBookValuesOf(const std::shared_ptr<BookState>& book);
// A function row(rowx) giving one row of xlrdGridOf's values at a time, made when asked
// for: a walk over the rows then never holds the whole sheet as Python objects.
// `bookValues` is xlrdBookValuesOf the sheet's book.
py::object xlrdRowReaderOf(const PySheet& sheet, const py::object& bookValues, std::uint32_t rows, std::uint32_t cols,
                           bool formattingInfo);

}  // namespace qvorn::python
