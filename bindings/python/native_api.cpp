// qvorn.read, Book and Sheet: the Python way over the model, values converted in bulk.

#include "native_api.h"

#include <filesystem>
#include <optional>

#include <pybind11/stl.h>

#include "biff/file_code_page.h"
#include "book_state.h"
#include "formula/cell_formula.h"
#include "cell_values.h"
#include "cell_writing.h"
#include "control/conversion_warnings.h"
#include "csv/sheet_csv.h"
#include "csv/sheet_file_names.h"
#include "date_format.h"
#include "convert.h"
#include "platform/cfb/replacement_file.h"
#include "platform/text/codepage.h"
#include "proxy.h"
#include "sheet_drawing.h"
#include "chart_parts.h"
#include "sheet_parts.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn::python {

namespace {

using automation::Variant;

struct ErrorTypes {
  py::object readError, encryptedError;
};

ErrorTypes& errorTypes() {
  static ErrorTypes* types = new ErrorTypes();  // lives as long as the interpreter
  return *types;
}

std::shared_ptr<BookState> newBook() {
  auto state = std::make_shared<BookState>();
  state->handle = createControl();
  state->control = automation::targetOf<CQvornCtrl>(Variant::dispatch(state->handle));
  return state;
}

std::string fsPath(const py::handle& path) {
  py::object os = py::module_::import("os");
  return os.attr("fsdecode")(os.attr("fspath")(path)).cast<std::string>();
}

[[noreturn]] void raiseReadError(biff::OpenFailure failure, const std::string& path) {
  int code = 0;
  switch (failure) {
    case biff::OpenFailure::NoSuchFile: code = ENOENT; break;
    case biff::OpenFailure::NotReadable: code = EACCES; break;
    default: {
      std::string message = path + ": not a workbook (" + biff::describeOpenFailure(failure) + ")";
      throw py::value_error(message);
    }
  }
  py::object error = errorTypes().readError(code, biff::describeOpenFailure(failure), path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Why an encrypted workbook was not read, or empty when that is not the reason.
std::string encryptionFailure(const biff::ReadResult& result) {
  switch (result.outcome) {
    case biff::ReadOutcome::PasswordRequired: return "needs a password";
    case biff::ReadOutcome::WrongPassword: return "wrong password";
    case biff::ReadOutcome::UnsupportedEncryption: return "encrypted with an unsupported scheme: " + result.encryptionProblem;
    case biff::ReadOutcome::DamagedEncryption: return "the encryption is damaged: " + result.encryptionProblem;
    default: return {};
  }
}

PyBook readBook(const py::object& pathArgument, bool dates, const std::optional<std::u16string>& password,
               std::uint32_t fileCodePage, const std::optional<std::vector<std::uint32_t>>& onlySheets = std::nullopt) {
  if (fileCodePage != 0 && biff::codePageOfRecordValue(fileCodePage) == 0) {
    throw py::value_error("unsupported code page " + std::to_string(fileCodePage));
  }
  std::string path = fsPath(pathArgument);
  if (path.empty()) raiseReadError(biff::OpenFailure::NoSuchFile, path);  // never the host's file dialog
  std::shared_ptr<BookState> state = newBook();
  state->dates = dates;
  biff::ReadResult result;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(state->mutex);
    if (password) state->control->setPassword(*password);
    state->control->fileCodePage = fileCodePage;
    state->control->readOnlySheets = onlySheets;
    // The shared strings become str in time the sheets' threads leave over (the book is
    // new: no other thread can wait for its lock while holding the interpreter's).
    BookState* book = state.get();
    state->control->whileSheetsRead = [book](const CWorkbook& workbook, const std::atomic<bool>& sheetsRead) {
      makeTextsUntil(workbook, book->texts, sheetsRead);
    };
    result = state->control->Read(Variant::bstr(text::utf8ToUtf16(path)));
    // A later Read of the book's control reads every sheet, and makes no texts.
    state->control->readOnlySheets.reset();
    state->control->whileSheetsRead = nullptr;
  }
  if (std::string why = encryptionFailure(result); !why.empty()) {
    py::object error = errorTypes().encryptedError(path + ": " + why);
    PyErr_SetObject(errorTypes().encryptedError.ptr(), error.ptr());
    throw py::error_already_set();
  }
  if (!result.ok()) raiseReadError(result.openFailure, path);
  return PyBook{state};
}

int biffVersionOf(int fileFormat) {
  switch (fileFormat) {
    case xlExcelUnknown: return 0;
    case model::xlExcel21: return 20;
    case model::xlExcel30: return 30;
    case model::xlExcel40: return 40;
    case model::xlExcel50: return 50;
    case model::xlExcel95: return 70;
    default: return 80;
  }
}

PySheet sheetAt(const PyBook& book, std::int64_t index) {
  auto& sheets = book.state->workbook().Worksheets;
  auto count = static_cast<std::int64_t>(sheets.size());
  if (index < 0) index += count;
  if (index < 0 || index >= count) throw py::index_error("sheet index out of range");
  return PySheet{book.state, sheets.shared(static_cast<std::size_t>(index))};
}

PySheet sheetNamed(const PyBook& book, const std::string& name) {
  auto& sheets = book.state->workbook().Worksheets;
  std::string key = text::ansiCodePage() == text::kUtf8CodePage ? name : text::utf8ToAnsi(name);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets.at(i).Name == key) return PySheet{book.state, sheets.shared(i)};
  }
  throw py::key_error("no sheet named " + name);
}

// The workbook's defined names, in file order: (name, sheet position + 1 or 0, built-in,
// the option flags, the formula's token bytes, the expression's length, the formula's
// text, empty when the name has none).
py::list definedNames(const PyBook& book) {
  const CWorkbook& workbook = book.state->workbook();
  py::list names;
  const auto& all = workbook.formulaLinks->names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const model::DefinedName& name = all[i];
    std::string text = name.expression == 0 ? std::string() : formula::nameFormula(workbook, i);
    names.append(py::make_tuple(py::reinterpret_steal<py::str>(modelTextToPython(name.name)), name.sheet, name.builtIn,
                                name.options,
                                py::bytes(reinterpret_cast<const char*>(name.tokens.data()), name.tokens.size()),
                                name.expression, py::reinterpret_steal<py::str>(modelTextToPython(text))));
  }
  return names;
}

// What 3-D references point through: the BIFF8 EXTERNSHEET entries as (book is this
// workbook, first sheet, last sheet), and before BIFF8 whether each EXTERNSHEET record is
// this workbook.
py::tuple sheetSpans(const PyBook& book) {
  const model::FormulaLinks& links = *book.state->workbook().formulaLinks;
  py::list spans, books;
  for (const model::SheetSpan& span : links.sheetSpans) {
    bool self = span.book < links.books.size() && links.books[span.book].kind == model::ExternalBook::Kind::Self;
    spans.append(py::make_tuple(self, span.firstSheet, span.lastSheet));
  }
  for (const model::ExternalBook& b : links.books) books.append(b.kind == model::ExternalBook::Kind::Self);
  return py::make_tuple(spans, books, links.biffVersion);
}

DateMode dateModeOf(const PySheet& sheet, const py::object& dates) {
  bool on = dates.is_none() ? sheet.book->dates : dates.cast<bool>();
  return on ? DateMode::Native : DateMode::Raw;
}

std::string describeStatus(cfb::Status status) { return cfb::describe(status); }

enum class SaveFormat { Xls, Xml, Xlsx };

// The format a file name asks for, by its suffix.
SaveFormat saveFormatOf(const std::string& path) {
  auto dot = path.find_last_of('.');
  std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
  for (char& ch : suffix) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (suffix == ".xls") return SaveFormat::Xls;
  if (suffix == ".xml") return SaveFormat::Xml;
  if (suffix == ".xlsx") return SaveFormat::Xlsx;
  throw py::value_error(path + ": unknown file type; save writes .xls (BIFF8), .xlsx (Office Open XML) or .xml "
                        "(SpreadsheetML)");
}

[[noreturn]] void raiseWriteError(const std::string& path, const std::string& reason, int code) {
  PyErr_SetObject(PyExc_OSError, py::make_tuple(code, reason, path).ptr());
  throw py::error_already_set();
}

// qvorn.ConversionWarning, made when the module is defined.
PyObject*& conversionWarningType() {
  static PyObject* type = nullptr;
  return type;
}

OutputFormat outputFormatOf(SaveFormat format) {
  switch (format) {
    case SaveFormat::Xls: return OutputFormat::Xls;
    case SaveFormat::Xml: return OutputFormat::Xml;
    case SaveFormat::Xlsx: return OutputFormat::Xlsx;
  }
  return OutputFormat::Xls;
}

// Writes the book and answers its conversion warnings, each "PATH: warning".
std::vector<std::string> saveBookQuietly(const PyBook& book, const py::object& pathArgument,
                                         const std::optional<std::u16string>& password) {
  std::string path = fsPath(pathArgument);
  SaveFormat format = saveFormatOf(path);
  if (password && format != SaveFormat::Xls) throw py::value_error(path + ": only .xls files can be encrypted");
  BookState& state = *book.state;
  bool written = false;
  std::string failure;
  cfb::Status status = cfb::Status::Ok;
  std::vector<std::string> warnings;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(state.mutex);
    try {
      if (format == SaveFormat::Xls) {
        if (password) state.control->setPassword(*password);
        written = state.control->Write(Variant::bstr(text::utf8ToUtf16(path)));
        status = state.control->lastCreateFailure();
      } else if (format == SaveFormat::Xlsx) {
        written = state.control->WriteXLSX(Variant::bstr(text::utf8ToUtf16(path)));
        status = state.control->lastCreateFailure();
      } else {
        // Through a file replacing the target once complete, as the other formats, so
        // that its failures map to the same errors (a read-only folder: EACCES).
        std::string document = xml::XmlSheetWriter(state.workbook(), xml::environmentOf(state.control->host)).toUtf8();
        std::optional<cfb::ReplacementFile> file = cfb::ReplacementFile::begin(std::filesystem::path(path), status);
        if (file) status = file->file().writeAt(0, document.data(), document.size());
        if (file && status == cfb::Status::Ok) status = file->commit();
        written = status == cfb::Status::Ok;
      }
      if (written) {
        WriteLosses losses = format == SaveFormat::Xml ? WriteLosses{} : state.control->lastWriteLosses();
        warnings = conversionWarnings(state.workbook(), outputFormatOf(format), losses);
      }
    } catch (const AutomationError& e) {
      failure = e.what();
    }
  }
  if (written) {
    for (std::string& warning : warnings) warning = path + ": " + warning;
    return warnings;
  }
  if (failure.empty()) failure = status == cfb::Status::Ok ? "cannot be written" : describeStatus(status);
  int code = status == cfb::Status::NotFound ? ENOENT : status == cfb::Status::AccessDenied ? EACCES : EIO;
  raiseWriteError(path, failure, code);
}

// Writes the book; what the file does not carry, or names otherwise, is told through
// Python's warnings (qvorn.ConversionWarning).
void saveBook(const PyBook& book, const py::object& pathArgument, const std::optional<std::u16string>& password) {
  for (const std::string& warning : saveBookQuietly(book, pathArgument, password)) {
    if (PyErr_WarnEx(conversionWarningType(), warning.c_str(), 2) < 0) throw py::error_already_set();
  }
}



py::list mergedRanges(const PySheet& sheet) {
  py::list ranges;
  const model::CMergedCells& merged = sheet.sheet->MergedCells;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const model::CMergedCell& m = merged.at(i);
    ranges.append(py::make_tuple(m.FirstRow, m.LastRow + 1, m.FirstCol, m.LastCol + 1));
  }
  return ranges;
}

std::uint32_t appendRowOf(BookState& book, const model::CWorksheet& sheet) {
  auto cursor = book.appendRows.find(&sheet);
  if (cursor == book.appendRows.end()) {
    std::uint32_t next = 0;
    if (sheet.Cells.store.cellCount() != 0) next = sheet.Cells.store.scanBounds().lastRow + 1u;
    cursor = book.appendRows.emplace(&sheet, next).first;
  }
  return cursor->second;
}

void writeRow(BookState& book, model::CWorksheet& sheet, std::int64_t row, const py::handle& values,
              const py::handle& style) {
  std::int64_t col = 0;
  for (py::handle value : py::iter(values)) writeCell(book, sheet, row, col++, value, style);
  auto cursor = book.appendRows.find(&sheet);
  if (cursor != book.appendRows.end()) cursor->second = std::max<std::uint32_t>(cursor->second, static_cast<std::uint32_t>(row + 1));
}

}  // namespace

void defineNativeApi(py::module_& m) {
  conversionWarningType() = PyErr_NewExceptionWithDoc(
      "qvorn.ConversionWarning",
      "Book.save wrote the file but left out or renamed something the workbook holds "
      "(charts, pictures, macros, conditional formats, a sheet name the format cannot hold, ...).",
      PyExc_UserWarning, nullptr);
  if (conversionWarningType() == nullptr) throw py::error_already_set();
  m.attr("ConversionWarning") = py::handle(conversionWarningType());
  m.def("_set_native_types",
        [](py::object readError, py::object encryptedError, py::object cellError, py::object style) {
          errorTypes().readError = std::move(readError);
          errorTypes().encryptedError = std::move(encryptedError);
          setCellErrorType(std::move(cellError));
          setStyleType(std::move(style));
        });

  m.def(
      "_date_kind",
      [](const py::str& format) { return static_cast<int>(dateKindOfFormat(pythonToModelText(format))); },
      py::arg("format"), "0 for a number format, 1 date, 2 time, 3 date and time.");

  m.def(
      "_builtin_number_formats",
      [] {
        py::list formats;
        for (std::u16string_view text : model::CNumberFormats::builtInFormats()) {
          formats.append(toPyString(std::u16string(text)));
        }
        return formats;
      },
      "The texts of the built-in number formats as the model holds them, by position.");

  py::class_<PyBook>(m, "Book", R"(A workbook: its sheets, and what saves it.

Book() is a new, empty workbook with the default fonts and formats; qvorn.read(path)
answers the Book of a file. book[0] and book["Sheet1"] are sheets, len(book) their
number, and `for sheet in book` walks them.)")
      .def(py::init([] {
             std::shared_ptr<BookState> state = newBook();
             state->workbook().InitContent();
             return PyBook{state};
           }),
           "A new, empty workbook with the default fonts and formats.")
      .def_property_readonly(
          "sheets",
          [](const PyBook& book) {
            py::list sheets;
            auto& all = book.state->workbook().Worksheets;
            for (std::size_t i = 0; i < all.size(); ++i) sheets.append(PySheet{book.state, all.shared(i)});
            return sheets;
          },
          "The sheets, in workbook order (a list of Sheet).")
      .def_property_readonly(
          "sheet_names",
          [](const PyBook& book) {
            py::list names;
            auto& all = book.state->workbook().Worksheets;
            for (std::size_t i = 0; i < all.size(); ++i) {
              names.append(py::reinterpret_steal<py::str>(modelTextToPython(all.at(i).Name)));
            }
            return names;
          },
          "The sheets' names, in workbook order.")
      .def(
          "_xlrd_values", [](const PyBook& book) { return xlrdBookValuesOf(book.state); })
      .def("_names", &definedNames)
      .def(
          "_file_number_formats",
          [](const PyBook& book) {
            py::list positions;
            for (std::size_t position : book.state->workbook().NumberFormats.definedByFile) positions.append(position);
            return positions;
          },
          "The number format positions the file's FORMAT records set, in record order.")
      // The texts several sheets' conversions share within one call (the book unchanged
      // meanwhile): each shared string becomes one str for all of them.
      .def_static("_text_objects", &newTextObjects)
      .def("_sheet_spans", &sheetSpans)
      // The command's CSV of a sheet (readable values), and its files' names for a stem.
      .def("_sheet_csv",
           [](const PyBook& book, std::size_t index) {
             std::lock_guard lock(book.state->mutex);
             const CWorkbook& workbook = book.state->workbook();
             if (index >= workbook.Worksheets.size()) throw py::index_error("no sheet at that position");
             std::string text = csv::sheetCsv(workbook, workbook.Worksheets.at(index));
             return py::bytes(text);
           })
      .def_static("_csv_file_names",
                  [](const std::string& stem, const std::vector<std::string>& sheetNames) {
                    return csv::sheetFileNames(stem, sheetNames);
                  })
      .def_property_readonly(
          "protection",
          [](const PyBook& book) {
            const model::CWorkbookProtection& p = book.state->workbook().Protection;
            py::dict d;
            d["structure"] = p.ProtectStructure != 0;
            d["windows"] = p.ProtectWindows != 0;
            d["password_hash"] = p.PasswordHash;
            return d;
          },
          "The workbook's protection: structure, windows (bools) and password_hash, the file's 16-bit "
          "password verifier (0: none).")
      .def_property_readonly(
          "datemode", [](const PyBook& book) { return book.state->workbook().DateSystem1904 ? 1 : 0; },
          "0 for the 1900 date system, 1 for the 1904 one (as xlrd's Book.datemode).")
      .def_property_readonly(
          "biff_version", [](const PyBook& book) { return biffVersionOf(book.state->workbook().FileFormat); },
          "The BIFF version of the file read, as xlrd counts it (20, 30, 40, 50, 70, 80); 0 for a new book.")
      .def_property_readonly(
          "control", [](const PyBook& book) { return fromVariant(Variant::dispatch(book.state->handle)); },
          "The generic proxy of the control behind the book: the whole object model (fonts, page setup, ...).")
      .def("__len__", [](const PyBook& book) { return book.state->workbook().Worksheets.size(); })
      .def("__getitem__", &sheetAt, py::arg("index"), "The sheet at a position (negative from the end).")
      .def("__getitem__", &sheetNamed, py::arg("name"), "The sheet with this name (KeyError when none).")
      .def(
          "__iter__",
          [](const PyBook& book) {
            py::list sheets;
            auto& all = book.state->workbook().Worksheets;
            for (std::size_t i = 0; i < all.size(); ++i) sheets.append(PySheet{book.state, all.shared(i)});
            return py::iter(sheets);
          })
      .def(
          "add_sheet",
          [](const PyBook& book, const py::str& name) {
            std::string key = pythonToModelText(name);
            if (key.empty()) throw py::value_error("a sheet needs a name");
            std::lock_guard lock(book.state->mutex);
            auto& sheets = book.state->workbook().Worksheets;
            for (std::size_t i = 0; i < sheets.size(); ++i) {
              if (sheets.at(i).Name == key) throw py::value_error("a sheet named " + std::string(name) + " exists");
            }
            model::CWorksheet sheet;
            sheet.Name = key;
            std::size_t position = sheets.append(std::move(sheet));
            return PySheet{book.state, sheets.shared(position)};
          },
          py::arg("name"), "Adds an empty sheet at the end and answers it (ValueError for a name in use).")
      .def("_save_quietly", &saveBookQuietly, py::arg("path"), py::arg("password") = py::none(),
           "save, answering the conversion's warnings as a list instead of issuing them.")
      .def("save", &saveBook, py::arg("path"), py::arg("password") = py::none(),
           R"(Writes the workbook: .xls as BIFF8 (Excel 97-2003), .xlsx as Office Open XML, .xml
as SpreadsheetML 2003.

With a password the .xls file is encrypted with RC4 CryptoAPI, as current spreadsheet
programs encrypt it.

The file is replaced only once it is complete. The interpreter lock is released while
it is written. Raises OSError when the file cannot be written.)")
      .def(
          "to_xml",
          [](const PyBook& book) {
            std::string document;
            {
              py::gil_scoped_release unlocked;
              std::lock_guard lock(book.state->mutex);
              document = xml::XmlSheetWriter(book.state->workbook(), xml::environmentOf(book.state->control->host)).toUtf8();
            }
            return py::str(document);
          },
          "The workbook as a SpreadsheetML 2003 document (str).")
      .def("__repr__", [](const PyBook& book) {
        return "<qvorn.Book with " + std::to_string(book.state->workbook().Worksheets.size()) + " sheets>";
      });

  py::class_<PySheet>(m, "Sheet", R"(One sheet of a Book: its values, and writing them.

Rows and columns count from 0. nrows and ncols span the used range from row 0 and
column 0 to the last cell holding a value, as xlrd counts them.)")
      .def_property(
          "name", [](const PySheet& s) { return py::reinterpret_steal<py::str>(modelTextToPython(s.sheet->Name)); },
          [](const PySheet& s, const py::str& name) {
            std::lock_guard lock(s.book->mutex);
            s.sheet->Name = pythonToModelText(name);
          },
          "The sheet's name.")
      .def_property_readonly(
          "protection",
          [](const PySheet& s) {
            const model::CSheetProtection& p = s.sheet->Protection;
            py::dict d;
            d["contents"] = p.ProtectContents != 0;
            d["objects"] = p.ProtectDrawingObjects != 0;
            d["scenarios"] = p.ProtectScenarios != 0;
            d["password_hash"] = p.PasswordHash;
            d["allow_flags"] = p.AllowFlags;
            return d;
          },
          "The sheet's protection: contents, objects, scenarios (bools), password_hash (the file's "
          "16-bit verifier, 0: none) and allow_flags (what a protected sheet still allows, one bit an action).")
      .def_property_readonly("_sheet_type", [](const PySheet& s) { return s.sheet->SheetType; })
      .def_property_readonly("auto_filter", &autoFilterOf,
                             "The sheet's AutoFilter: None, or a dict of its range (the sheet's _FilterDatabase "
                             "name), buttons, filtering and the filtered columns' criteria.")
      .def_property_readonly("data_validations", &dataValidationsOf,
                             "The sheet's data validation rules: a list of dicts (type, operator, error_style, "
                             "formula1, formula2, ranges, the messages and flags).")
      .def_property_readonly("conditional_formats", &conditionalFormatsOf,
                             "The sheet's conditional formats: a list of dicts of their ranges and rules "
                             "(type, operator, formula1, formula2 and what the rule's format sets; the thresholds and "
                             "colours of colour scales, data bars and icon sets).")
      .def_property_readonly("pictures", &picturesOf,
                             "The sheet's pictures: a list of dicts of their anchor ((col, col offset, row, row "
                             "offset) of both corners, offsets in 1/1024 of a column and 1/256 of a row), "
                             "move_with_cells, size_with_cells, name, description, hidden, format (\"png\", "
                             "\"jpeg\", \"emf\", \"wmf\", \"bmp\", ...) and image (the image file's bytes).")
      .def_property_readonly("charts", &chartsOf,
                             "The sheet's charts (a chart sheet's own first): a list of dicts of the type, "
                             "grouping, title, legend, chart groups, series (name, values, categories and their "
                             "formulas and cached values) and axes.")
      .def_property_readonly("rich_text", &richTextRunsOf,
                             "The formatting runs of the sheet's rich text cells: {(row, col): [(first "
                             "character, font index), ...]}, font indexes into the control's XFonts.")
      .def_property_readonly("nrows", [](const PySheet& s) { return extentOf(s.sheet->Cells.store).rows; },
                             "The number of rows up to the last one holding a value.")
      .def_property_readonly("ncols", [](const PySheet& s) { return extentOf(s.sheet->Cells.store).cols; },
                             "The number of columns up to the last one holding a value.")
      .def(
          "cell",
          [](const PySheet& s, std::int64_t row, std::int64_t col, const py::object& dates) -> py::object {
            SheetExtent extent = extentOf(s.sheet->Cells.store);
            if (row < 0 || col < 0 || row >= extent.rows || col >= extent.cols) {
              throw py::index_error("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                    ") lies outside the sheet's " + std::to_string(extent.rows) + " rows and " +
                                    std::to_string(extent.cols) + " columns");
            }
            auto cell = s.sheet->Cells.store.lookup(static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(col));
            if (!cell) return py::none();
            ValueConverter converter(s.book->workbook(), dateModeOf(s, dates));
            return py::reinterpret_steal<py::object>(converter.convert(*cell));
          },
          py::arg("row"), py::arg("col"), py::arg("dates") = py::none(),
          "The value at (row, col): float, int, str, bool, None, a CellError or a date/time. IndexError outside "
          "nrows and ncols.")
      .def(
          "formula",
          [](const PySheet& s, std::int64_t row, std::int64_t col, bool r1c1) -> py::object {
            if (row < 0 || col < 0 || row > 0xFFFF || col > 0xFF) {
              throw py::index_error("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                    ") lies outside the rows 0 to 65535 and columns 0 to 255 of a sheet");
            }
            std::string text;
            {
              std::lock_guard lock(s.book->mutex);
              text = formula::cellFormula(s.sheet->Cells.store, static_cast<std::uint16_t>(row),
                                          static_cast<std::uint8_t>(col),
                                          r1c1 ? formula::ReferenceStyle::R1C1 : formula::ReferenceStyle::A1);
            }
            if (text.empty()) return py::none();
            return py::reinterpret_steal<py::object>(modelTextToPython(text));
          },
          py::arg("row"), py::arg("col"), py::arg("r1c1") = false,
          "The formula of the cell at (row, col) as text (\"=SUM(A1:A3)\", R1C1 style with r1c1=True), or None "
          "for a cell without one. A formula that cannot be decoded answers \"#UNDECODED: ...\"; the cell's value "
          "is its cached result.")
      .def(
          "values",
          [](const PySheet& s, const py::object& dates) {
            SheetExtent extent = extentOf(s.sheet->Cells.store);
            return rowsOf(s.book->workbook(), s.sheet->Cells.store, 0, extent.rows, extent.cols, dateModeOf(s, dates),
                          &s.book->texts);
          },
          py::arg("dates") = py::none(),
          R"(Every value, as a list of rows (each a list of ncols values), converted in one walk.

Empty and blank cells are None. dates=False answers date-formatted numbers as
numbers; the default is the one qvorn.read was given.)")
      .def(
          "_rows",
          [](const PySheet& s, std::uint32_t first, std::uint32_t last, const py::object& dates) {
            SheetExtent extent = extentOf(s.sheet->Cells.store);
            return rowsOf(s.book->workbook(), s.sheet->Cells.store, first, std::min(last, extent.rows), extent.cols,
                          dateModeOf(s, dates), &s.book->texts);
          },
          py::arg("first"), py::arg("last"), py::arg("dates") = py::none())
      .def(
          "_columns",
          [](const PySheet& s, std::uint32_t first, std::uint32_t last, const std::vector<std::uint32_t>& cols,
             const std::string& dates, const py::object& texts, const std::string& cells) {
            DateMode mode = dates == "raw" ? DateMode::Raw : dates == "pandas" ? DateMode::Pandas : DateMode::Native;
            ColumnCells kind = cells == "pandas" ? ColumnCells::PandasInts
                               : cells == "pandas_floats" ? ColumnCells::PandasFloats
                                                          : ColumnCells::Values;
            // Without texts of the call's own, the book's (those made beside the read).
            TextObjects* objects = texts.is_none() ? &currentTexts(s.book->workbook(), s.book->texts).objects
                                                   : textObjectsOf(texts);
            return columnsOf(s.book->workbook(), s.sheet->Cells.store, first, last, cols, mode, objects, kind);
          },
          py::arg("first"), py::arg("last"), py::arg("cols"), py::arg("dates"), py::arg("texts") = py::none(),
          py::arg("cells") = "values")
      .def(
          "_xlrd_grid",
          [](const PySheet& s, bool formattingInfo, bool withValues) {
            return xlrdGridOf(s.book->workbook(), s.sheet->Cells.store, formattingInfo, withValues);
          },
          py::arg("formatting_info"), py::arg("with_values") = true)
      .def(
          "_xlrd_extent",
          [](const PySheet& s, bool formattingInfo) {
            SheetExtent extent = xlrdExtent(s.sheet->Cells.store, formattingInfo);
            return py::make_tuple(extent.rows, extent.cols);
          },
          py::arg("formatting_info"))
      .def(
          "_xlrd_row_reader",
          [](const PySheet& s, const py::object& bookValues, std::uint32_t rows, std::uint32_t cols,
             bool formattingInfo) { return xlrdRowReaderOf(s, bookValues, rows, cols, formattingInfo); },
          py::arg("book_values"), py::arg("nrows"), py::arg("ncols"), py::arg("formatting_info"))
      .def(
          "_float_grid",
          [](const PySheet& s) {
            SheetExtent extent = extentOf(s.sheet->Cells.store);
            return py::make_tuple(extent.rows, extent.cols, floatGridOf(s.sheet->Cells.store, extent.rows, extent.cols));
          })
      .def_property_readonly("merged_cells", &mergedRanges,
                             "The merged ranges as (first_row, last_row + 1, first_col, last_col + 1) tuples, as "
                             "xlrd gives them.")
      .def(
          "write",
          [](const PySheet& s, std::int64_t row, std::int64_t col, const py::object& value, const py::object& style) {
            std::lock_guard lock(s.book->mutex);
            writeCell(*s.book, *s.sheet, row, col, value, style);
          },
          py::arg("row"), py::arg("col"), py::arg("value"), py::arg("style") = py::none(),
          R"(Writes a value at (row, col): None, bool, int, float, str, qvorn.CellError, or a
datetime, date or time (stored as a number with a date format). style is a
qvorn.Style (or a dict of its arguments). None without a style empties the cell.)")
      .def(
          "append",
          [](const PySheet& s, const py::object& values, const py::object& style) {
            std::lock_guard lock(s.book->mutex);
            writeRow(*s.book, *s.sheet, appendRowOf(*s.book, *s.sheet), values, style);
          },
          py::arg("values"), py::arg("style") = py::none(),
          "Writes the values into the row after the last one written, from column 0.")
      .def(
          "write_rows",
          [](const PySheet& s, const py::object& rows, std::int64_t firstRow, std::int64_t firstCol,
             const py::object& style) {
            std::lock_guard lock(s.book->mutex);
            std::int64_t row = firstRow;
            for (py::handle values : py::iter(rows)) {
              std::int64_t col = firstCol;
              for (py::handle value : py::iter(values)) writeCell(*s.book, *s.sheet, row, col++, value, style);
              ++row;
            }
          },
          py::arg("rows"), py::arg("first_row") = 0, py::arg("first_col") = 0, py::arg("style") = py::none(),
          "Writes rows of values in bulk, the first at (first_row, first_col).")
      .def(
          "merge",
          [](const PySheet& s, std::int32_t firstRow, std::int32_t lastRow, std::int32_t firstCol,
             std::int32_t lastCol) {
            if (firstRow < 0 || firstCol < 0 || lastRow < firstRow || lastCol < firstCol || lastRow > 65535 ||
                lastCol > 255) {
              throw py::value_error("not a range of the sheet");
            }
            std::lock_guard lock(s.book->mutex);
            model::CMergedCell range;
            range.FirstRow = firstRow;
            range.LastRow = lastRow;
            range.FirstCol = firstCol;
            range.LastCol = lastCol;
            s.sheet->MergedCells.append(range);
          },
          py::arg("first_row"), py::arg("last_row"), py::arg("first_col"), py::arg("last_col"),
          "Merges the cells of a range (last row and column included).")
      .def(
          "set_column_width",
          [](const PySheet& s, std::int32_t col, double width) {
            if (col < 0 || col > 255 || !(width >= 0 && width <= 255)) throw py::value_error("bad column or width");
            std::lock_guard lock(s.book->mutex);
            auto& columns = s.sheet->ColumnFormats;
            for (std::size_t i = 0; i < columns.size(); ++i) {
              if (columns.at(i).FirstCol == col && columns.at(i).LastCol == col) {
                columns.at(i).Width = width;
                return;
              }
            }
            model::CColumnFormat format;
            format.FirstCol = format.LastCol = col;
            format.Width = width;
            format.CellFormatIndex = static_cast<std::int16_t>(model::CXFormats::kDefaultCellFormat);
            columns.append(format);
          },
          py::arg("col"), py::arg("width"), "Sets a column's width, in characters of the default font's digits.")
      .def(
          "set_row_height",
          [](const PySheet& s, std::int32_t row, double height) {
            if (row < 0 || row > 65535 || !(height >= 0 && height <= 409)) throw py::value_error("bad row or height");
            std::lock_guard lock(s.book->mutex);
            auto& rows = s.sheet->RowFormats;
            for (std::size_t i = 0; i < rows.size(); ++i) {
              if (rows.at(i).Row == row) {
                rows.at(i).Height = height;
                return;
              }
            }
            model::CRowFormat format;
            format.Row = static_cast<std::uint16_t>(row);
            format.Height = height;
            format.CellFormatIndex = static_cast<std::int16_t>(model::CXFormats::kDefaultCellFormat);
            rows.append(format);
          },
          py::arg("row"), py::arg("height"), "Sets a row's height, in points.")
      .def("__repr__", [](const PySheet& s) {
        SheetExtent extent = extentOf(s.sheet->Cells.store);
        return "<qvorn.Sheet " + py::repr(py::reinterpret_steal<py::str>(modelTextToPython(s.sheet->Name))).cast<std::string>() +
               " " + std::to_string(extent.rows) + "x" + std::to_string(extent.cols) + ">";
      });

  m.def(
      "_read_sheets",
      [](const py::object& path, const std::vector<std::uint32_t>& sheets, bool dates,
         const std::optional<std::u16string>& password,
         std::uint32_t fileCodePage) { return readBook(path, dates, password, fileCodePage, sheets); },
      py::arg("path"), py::arg("sheets"), py::arg("dates") = true, py::arg("password") = py::none(),
      py::arg("file_code_page") = 0,
      "read() with the records of the sheets at these positions only: the others are there by name, kind and "
      "visibility, empty (the globals are read whole).");
  m.def("read", [](const py::object& path, bool dates, const std::optional<std::u16string>& password,
                   std::uint32_t fileCodePage) { return readBook(path, dates, password, fileCodePage); },
        py::arg("path"), py::arg("dates") = true, py::arg("password") = py::none(),
        py::arg("file_code_page") = 0,
        R"(Reads a workbook (.xls of any BIFF version, BIFF2 to BIFF8) and answers a Book.

With dates=True (the default) numbers whose number format is a date or time format
read as datetime.datetime, datetime.date or datetime.time; dates=False keeps them as
numbers. The interpreter lock is released while the file is read.

Raises qvorn.ReadError (an OSError) when the file is missing or unreadable,
ValueError when it is not a workbook, qvorn.EncryptedError when it is encrypted and
neither the built-in password ("VelvetSweatshop", what programs use for files that open
without asking) nor `password` opens it ("needs a password", "wrong password").

file_code_page (a Windows code page, 1252, 1251, 10000, ...) reads the 8-bit text of a
BIFF2 to BIFF7 file in that page, whatever the file's CODEPAGE record says.)");
}

}  // namespace qvorn::python
