#include "cell_writing.h"

#include <datetime.h>

#include <cmath>
#include <cstring>

#include "date_format.h"
#include "model/palette.h"

namespace qvorn::python {

namespace {

using model::CXFont;
using model::CXFormat;

py::object& styleType() {
  static py::object* type = new py::object();  // lives as long as the interpreter
  return *type;
}

// The serial number of a day in the workbook's date system.
double serialOf(int year, int month, int day, bool system1904) {
  std::optional<double> serial = serialOfDay(year, month, day, system1904 ? 1 : 0);
  if (!serial) {
    throw py::value_error("the date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                          std::to_string(day) + " lies before the workbook's first day (" +
                          (system1904 ? "1904-01-01)" : "1900-01-01)"));
  }
  return *serial;
}

double fractionOfDay(int hour, int minute, int second, int microsecond) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1e6 + microsecond) / 86400e6;
}

// A font size in points to twips, to the nearest twip (8.5 stays 8.5); files hold 16 bits.
std::int64_t fontHeightOf(double points) {
  double twips = points * static_cast<double>(model::kTwipsPerPoint);
  if (!(twips >= 0 && twips <= 0xFFFF)) throw py::value_error("a font size is 0 to 3276.75 points");
  return std::llround(twips);
}

std::int32_t colorIndexOf(const py::handle& rgb) {
  auto value = rgb.cast<std::uint32_t>();  // 0xRRGGBB
  std::int32_t colorRef = static_cast<std::int32_t>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
  return model::NearestColorIndex(colorRef);
}

// The first cell format equal to `format` (Type included), or it appended.
std::int32_t findOrAppendCellFormat(model::CXFormats& formats, const CXFormat& format) {
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats.at(i).Type == format.Type && formats.at(i) == format) return static_cast<std::int32_t>(i);
  }
  return static_cast<std::int32_t>(formats.append(format));
}

std::int32_t findOrAppendFont(model::CXFonts& fonts, const CXFont& font) {
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (i != model::CXFonts::kUnusedFileIndex && fonts.at(i) == font) return static_cast<std::int32_t>(i);
  }
  // Position 4 is never a font of the file: keep a placeholder there.
  if (fonts.size() == model::CXFonts::kUnusedFileIndex) fonts.append(font);
  return static_cast<std::int32_t>(fonts.append(font));
}

// The cell format for a style (a qvorn.Style's normalized key: font, size, bold, italic,
// color, fill, border, number_format, align, valign, wrap) and a number format a value
// needs when the style names none.
std::int32_t cellFormatFor(BookState& book, const py::handle& style, const char* valueFormat) {
  if (style.is_none() && valueFormat == nullptr) return static_cast<std::int32_t>(model::CXFormats::kDefaultCellFormat);
  py::tuple key = style.is_none() ? py::tuple(11) : py::tuple(style.attr("_key"));
  if (style.is_none()) {
    for (std::size_t i = 0; i < 11; ++i) key[i] = py::none();
  }
  if (key.size() != 11) throw py::type_error("not a qvorn.Style");
  std::string description = py::repr(key).cast<std::string>() + (valueFormat ? valueFormat : "");
  auto cached = book.styleFormats.find(description);
  if (cached != book.styleFormats.end()) return cached->second;

  CWorkbook& workbook = book.workbook();
  if (workbook.CellFormats.empty()) workbook.InitContent();
  std::size_t defaultFormat = model::CXFormats::kDefaultCellFormat;
  CXFormat format = workbook.CellFormats.size() > defaultFormat ? workbook.CellFormats.at(defaultFormat) : CXFormat{};
  format.Type = model::xlXFormatNormal;
  format.Key.clear();

  const py::handle font = key[0], size = key[1], bold = key[2], italic = key[3], color = key[4], fill = key[5],
                   border = key[6], numberFormat = key[7], align = key[8], valign = key[9], wrap = key[10];
  if (!font.is_none() || !size.is_none() || !bold.is_none() || !italic.is_none() || !color.is_none()) {
    auto base = static_cast<std::size_t>(format.FontIndex);
    CXFont f = base < workbook.XFonts.size() ? workbook.XFonts.at(base) : CXFont{};
    f.Key.clear();
    if (!font.is_none()) f.Name = pythonToModelText(font);
    if (!size.is_none()) f.Height = fontHeightOf(size.cast<double>());
    if (!bold.is_none()) f.Style = bold.cast<bool>() ? (f.Style | model::xlFontStyleBold) : (f.Style & ~model::xlFontStyleBold);
    if (!italic.is_none()) {
      f.Style = italic.cast<bool>() ? (f.Style | model::xlFontStyleItalic) : (f.Style & ~model::xlFontStyleItalic);
    }
    if (!color.is_none()) f.ColorIndex = colorIndexOf(color);
    format.FontIndex = findOrAppendFont(workbook.XFonts, f);
  }
  std::string numberText;
  if (!numberFormat.is_none()) {
    numberText = pythonToModelText(numberFormat);
  } else if (valueFormat != nullptr) {
    numberText = valueFormat;
  }
  if (!numberText.empty()) {
    if (workbook.NumberFormats.size() == 0) workbook.NumberFormats.resetToBuiltIns();
    format.NumberFormatIndex = static_cast<std::int32_t>(workbook.NumberFormats.add(numberText));
  }
  if (!align.is_none()) format.HorizAlignment = align.cast<std::uint8_t>();
  if (!valign.is_none()) format.VertAlignment = valign.cast<std::uint8_t>();
  if (!wrap.is_none()) format.TextControl = static_cast<std::uint8_t>((format.TextControl & ~1) | (wrap.cast<bool>() ? 1 : 0));
  if (!border.is_none()) {
    auto line = border.cast<std::uint8_t>();
    for (std::size_t edge = model::xlEdgeLeft; edge <= model::xlEdgeBottom; ++edge) {
      format.Borders[edge].LineStyle = line;
      format.Borders[edge].ColorIndex = line ? model::ColorPalette::kFirstIndex : 0;  // black
    }
  }
  if (!fill.is_none()) {
    format.Interior.Pattern = model::xlPatternSolid;
    format.Interior.PatternColorIndex = colorIndexOf(fill);
    format.Interior.ColorIndex = model::ColorPalette::kSystemBackground;
  }
  std::int32_t index = findOrAppendCellFormat(workbook.CellFormats, format);
  book.styleFormats.emplace(std::move(description), index);
  return index;
}

py::object asStyle(const py::handle& style) {
  if (style.is_none() || py::hasattr(style, "_key")) return py::reinterpret_borrow<py::object>(style);
  if (py::isinstance<py::dict>(style) && styleType()) return styleType()(**py::reinterpret_borrow<py::dict>(style));
  throw py::type_error("a style is a qvorn.Style or a dict of its arguments");
}

}  // namespace

void setStyleType(py::object type) { styleType() = std::move(type); }

void writeCell(BookState& book, model::CWorksheet& sheet, std::int64_t row, std::int64_t col,
               const py::handle& value, const py::handle& styleArgument) {
  using automation::VarType;
  if (row < 0 || row >= model::CCellStore::kRows || col < 0 || col >= model::CCellStore::kCols) {
    throw py::index_error("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                          ") lies outside the sheet (65536 rows, 256 columns)");
  }
  if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
  auto r = static_cast<std::uint16_t>(row);
  auto c = static_cast<std::uint8_t>(col);
  model::CCellStore& store = sheet.Cells.store;
  py::object style = asStyle(styleArgument);
  bool system1904 = book.workbook().DateSystem1904 != 0;

  auto number = [&](double v, const char* dateFormat) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    store.insertScalar(r, c, model::xlCellTypeFloat, cellFormatFor(book, style, dateFormat), automation::VT_R8, bits);
  };
  PyObject* object = value.ptr();
  if (value.is_none()) {
    if (style.is_none()) {
      store.remove(r, c);
    } else {
      store.insertScalar(r, c, model::xlCellTypeBlank, cellFormatFor(book, style, nullptr), automation::VT_EMPTY, 0);
    }
  } else if (PyBool_Check(object)) {
    store.insertScalar(r, c, model::xlCellTypeBoolean, cellFormatFor(book, style, nullptr), automation::VT_BOOL,
                       object == Py_True ? 1 : 0);
  } else if (PyLong_Check(object) || PyFloat_Check(object)) {
    number(PyFloat_AsDouble(object), nullptr);
    if (PyErr_Occurred()) throw py::error_already_set();
  } else if (PyUnicode_Check(object)) {
    std::uint32_t index = book.workbook().strings().findOrAdd(pythonToModelText(value));
    store.insertScalar(r, c, model::xlCellTypeString, cellFormatFor(book, style, nullptr), automation::VT_UI4, index);
  } else if (PyDateTime_Check(object)) {
    double serial = serialOf(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object),
                                system1904) +
                    fractionOfDay(PyDateTime_DATE_GET_HOUR(object), PyDateTime_DATE_GET_MINUTE(object),
                                  PyDateTime_DATE_GET_SECOND(object), PyDateTime_DATE_GET_MICROSECOND(object));
    number(serial, "yyyy-mm-dd hh:mm:ss");
  } else if (PyDate_Check(object)) {
    number(serialOf(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object),
                       system1904),
           "yyyy-mm-dd");
  } else if (PyTime_Check(object)) {
    number(fractionOfDay(PyDateTime_TIME_GET_HOUR(object), PyDateTime_TIME_GET_MINUTE(object),
                         PyDateTime_TIME_GET_SECOND(object), PyDateTime_TIME_GET_MICROSECOND(object)),
           "hh:mm:ss");
  } else if (py::hasattr(value, "_qvorn_error_code")) {
    auto code = value.attr("_qvorn_error_code").cast<std::uint8_t>();
    store.insertScalar(r, c, model::xlCellTypeError, cellFormatFor(book, style, nullptr), automation::VT_UI1, code);
  } else {
    PyObject* converted = PyNumber_Float(object);
    if (converted == nullptr) {
      PyErr_Clear();
      throw py::type_error(std::string("a cell cannot hold a ") + Py_TYPE(object)->tp_name);
    }
    double v = PyFloat_AS_DOUBLE(converted);
    Py_DECREF(converted);
    number(v, nullptr);
  }
  auto cursor = book.appendRows.find(&sheet);
  if (cursor != book.appendRows.end()) cursor->second = std::max<std::uint32_t>(cursor->second, r + 1u);
}

}  // namespace qvorn::python
