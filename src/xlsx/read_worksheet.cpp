// xl/worksheets/sheetN.xml, streamed into the sheet's own store (sheet_work.h): cells
// of every type (n, s, str, inlineStr, b, e, d), cells and rows without r attributes
// (the next column or row), cells in any order; formulas with their cached values
// (compiled afterwards, read_worksheet_join.cpp), columns, row formats, default sizes,
// merged ranges and hyperlinks; the sheet's objects beside them (read_sheet_objects.h), its
// views and print settings (read_sheet_settings.h) and its comments. The <dimension> is not
// trusted (the cells say where they are), so a whole-grid one costs nothing.
//
// The model holds 65,536 rows by 256 columns: what lies past them is counted in the
// warnings and left out.

#include <bit>
#include <charconv>
#include <cmath>

#include "model/cell_store.h"
#include "platform/automation/civil_date.h"
#include "xlsx/cell_reference.h"
#include "xlsx/read_parts.h"
#include "xlsx/read_sheet_objects.h"
#include "xlsx/read_sheet_settings.h"
#include "xlsx/sheet_work.h"

namespace qvorn::xlsx {

namespace {

using automation::VT_BOOL;
using automation::VT_EMPTY;
using automation::VT_R8;
using automation::VT_UI1;
using automation::VT_UI4;

constexpr std::uint32_t kModelRows = model::CCellStore::kRows;
constexpr std::uint32_t kModelCols = model::CCellStore::kCols;
// Applies separately to each of the three buffers a cell collects: value, formula and inline
// string.
constexpr std::size_t kMaxText = 32 << 20;  // bytes of one cell's value, formula or string

std::uint8_t errorCode(std::string_view text) {
  struct Known {
    std::string_view text;
    std::uint8_t code;
  };
  static constexpr Known kErrors[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                                      {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},    {"#GETTING_DATA", 0x2B}};
  for (const Known& known : kErrors) {
    if (known.text == text) return known.code;
  }
  return 0x2A;  // the errors BIFF has no code for read as #N/A
}

using automation::daysFromCivil;

// An ISO 8601 date, date and time, or time ("2021-03-04", "2021-03-04T10:20:30.5Z",
// "10:20:30") as a serial number of the workbook's date system; nothing for another text.
std::optional<double> isoSerial(std::string_view text, bool date1904) {
  // Reads exactly width digits, with no sign or space allowed. A failed call may leave some digits
  // in out; that does no harm, as the position then stays put and the check at the end refuses the
  // text.
  auto number = [&](std::size_t at, std::size_t width, int& out) {
    if (at + width > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  double serial = 0;
  std::size_t at = 0;
  int y = 0, mo = 0, d = 0;
  if (text.size() >= 10 && text[4] == '-' && number(0, 4, y) && number(5, 2, mo) && number(8, 2, d)) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // 1 January 1904 is day 0 in this system, so 2021-03-04 gives 42797 here and 44259 in the 1900
    // system.
    if (date1904) {
      serial = static_cast<double>(days - daysFromCivil(1904, 1, 1));
    } else {
      serial = static_cast<double>(days - daysFromCivil(1899, 12, 30));
      // 1 March 1900 lies 61 days after 30 December 1899 and stays 61, while 28 February is 60 and
      // becomes 59. Serial 60, the 29 February that never was, is thus never produced, and 1
      // January 1900 comes out as 1.
      if (serial < 61) serial -= 1;  // before 1 March 1900 the 1900 system counts from 31 December 1899
      if (serial < 0) return std::nullopt;
    }
    at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) ++at;
  }
  int h = 0, mi = 0, s = 0;
  // Hours and minutes are needed together, seconds and their fraction are optional. A text without
  // a date starts here at position 0, with the serial still 0.
  if (at < text.size() && number(at, 2, h) && at + 2 < text.size() && text[at + 2] == ':' && number(at + 3, 2, mi)) {
    at += 5;
    if (at < text.size() && text[at] == ':' && number(at + 1, 2, s)) at += 3;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
      std::size_t end = at + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      // The span starts at the point and ends after its digits, so ".5" reads as 0.5, no exponent
      // is taken in, and a lone point leaves 0.
      std::from_chars(text.data() + at, text.data() + end, fraction);
      at = end;
    }
    // Hour 24 and second 60 pass, so 24:00:00 adds a whole day and a leap second runs into the
    // next minute.
    if (h > 24 || mi > 59 || s > 60) return std::nullopt;
    // 10:20:30.5 is 37230.5 seconds, about 0.4309 of a day.
    serial += (h * 3600 + mi * 60 + s + fraction) / 86400.0;
  }
  // The Z is skipped without any shift, so the serial shows the time as written. An offset such as
  // +01:00 is left over and makes the whole text no date.
  if (at < text.size() && text[at] == 'Z') ++at;
  if (at == 0 || at != text.size()) return std::nullopt;
  return serial;
}

// Works as a small state machine. Between a cell's start and end tags every event belongs to the
// cell: its children choose the buffer that text goes to, and endCell stores the value and queues
// the formula. Outside cells, what is not handled here goes to both objects_ and settings_, each
// picking out its own elements.
class WorksheetHandler : public xmlread::XmlHandler {
 public:
  WorksheetHandler(model::CWorksheet& sheet, const std::vector<Relationship>& relationships, const SheetContext& context,
                   SheetWork& work)
      : sheet_(sheet), store_(sheet.Cells.store), relationships_(relationships), context_(context), work_(work),
        objects_(sheet, work), settings_(sheet, work) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (inCell_) {
      cellChild(name, a);
      return;
    }
    if (name == "c") {
      startCell(a);
    } else if (name == "row") {
      startRow(a);
    } else if (name == "col") {
      column(a);
    } else if (name == "mergeCell") {
      mergeCell(a);
    } else if (name == "hyperlink") {
      hyperlink(a);
    } else if (name == "sheetFormatPr") {
      // Rows and columns without a usable size of their own copy these defaults when they are
      // read, so this element has to come before them, as the schema orders it. Values out of
      // range leave the model's defaults.
      double height = numberAttribute(a.get("defaultRowHeight"), 0);
      if (height > 0 && height < 410) sheet_.StandardRowHeight = height;
      std::int64_t base = integerAttribute(a.get("baseColWidth"), -1);
      if (base >= 0 && base < 256) sheet_.StandardColWidth = static_cast<std::int32_t>(base);
    } else {
      objects_.start(name, a);
      settings_.start(name, a);
    }
  }

  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet) return;
    if (!inCell_) {
      // Both readers see the end of every element outside a cell, including rows and columns whose
      // start they were never given.
      objects_.end(name);
      settings_.end(name);
      return;
    }
    if (name == "v" || name == "f" || name == "t") {
      // Stops collecting, so white space between a cell's children is not added to the last
      // buffer.
      collecting_ = nullptr;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "c") {
      endCell();
    }
  }

  void text(std::string_view piece) override {
    // Text inside a cell but outside v, f and a collected t is dropped; text outside cells goes to
    // the two readers.
    if (collecting_ == nullptr) {
      if (!inCell_) {
        objects_.text(piece);
        settings_.text(piece);
      }
      return;
    }
    if (collecting_->size() + piece.size() > kMaxText) throw xmlread::XmlError("a cell's text is larger than any cell holds");
    collecting_->append(piece);
  }

 private:
  // --- rows and cells ---
  void startRow(const Attributes& a) {
    std::int64_t r = integerAttribute(a.get("r"), 0);
    // The file counts rows from 1, the handler from 0. The upper bound keeps row_ + 1 from
    // wrapping around to row 0 while still lying far past the grid, so such a row's cells are left
    // out and not misplaced.
    row_ = r >= 1 ? static_cast<std::uint32_t>(std::min<std::int64_t>(r - 1, 0xFFFFFFF)) : nextRow_;
    nextRow_ = row_ + 1;
    nextCol_ = 0;
    double height = numberAttribute(a.get("ht"), -1);
    bool custom = booleanAttribute(a.get("customHeight"));
    bool hidden = booleanAttribute(a.get("hidden"));
    std::int64_t level = integerAttribute(a.get("outlineLevel"));
    bool collapsed = booleanAttribute(a.get("collapsed"));
    // The s attribute counts only with customFormat set; without it the row has no format of its
    // own.
    std::int64_t style = booleanAttribute(a.get("customFormat")) ? integerAttribute(a.get("s"), 0) : 0;
    // A row that says nothing special gets no entry, though its position, set above, still serves
    // its cells. For example, ht="15" without customHeight stores nothing.
    if (!(custom && height >= 0) && !hidden && level <= 0 && !collapsed && style <= 0) return;
    if (row_ >= kModelRows) {
      work_.warn("row formats past row 65,536 left out");
      return;
    }
    model::CRowFormat format;
    format.Row = static_cast<std::uint16_t>(row_);
    // A row can get here without a height, for instance because it is hidden; it then takes the
    // sheet's standard one.
    format.Height = height >= 0 && height < 410 ? height : sheet_.StandardRowHeight;
    format.Hidden = hidden ? 1 : 0;
    format.OutlineLevels = static_cast<std::uint8_t>(std::clamp<std::int64_t>(level, 0, 7));
    format.CollapsedOutline = collapsed ? 1 : 0;
    // Clamped before the cast, since a larger index would turn negative in 16 bits.
    format.CellFormatIndex = static_cast<std::int16_t>(std::clamp<std::int64_t>(style, 0, 0x7FFF));
    sheet_.RowFormats.append(std::move(format));
  }

  void startCell(const Attributes& a) {
    inCell_ = true;
    std::string_view reference = a.get("r");
    if (auto position = parseCellReference(reference)) {
      cellRow_ = position->row;
      cellCol_ = position->col;
      // A cell of another row than its <row> says moves the row on, as readers take it.
      nextRow_ = std::max(nextRow_, cellRow_ + 1);
    } else {
      if (!reference.empty()) work_.warn("cells with a reference that names no cell placed after the one before");
      cellRow_ = row_;
      cellCol_ = nextCol_;
    }
    // Follows the column the cell really took, so after a cell at D2 one without a reference lands
    // in E.
    nextCol_ = cellCol_ + 1;
    std::string_view type = a.get("t");
    // "str" and "inlineStr" get letters of their own first, because by first letter "str" would
    // pass for "s", a shared string. The other types keep their first letter, and an unknown one
    // is read as a number in placeValue.
    type_ = type.empty() ? 'n' : type == "inlineStr" ? 'i' : type == "str" ? 'f' : type[0];
    std::int64_t style = integerAttribute(a.get("s"), 0);
    format_ = style >= 0 && style <= 0x7FFFFFFF ? static_cast<std::int32_t>(style) : 0;
    // One set of fields serves all cells in turn, so whatever is not reset here would leak from
    // the previous cell into this one.
    value_.clear();
    formula_.clear();
    inline_.clear();
    hasValue_ = hasFormula_ = hasInline_ = false;
    formulaKind_ = {};
    formulaRef_ = {};
    sharedIndex_ = -1;
    phonetic_ = 0;
  }

  void cellChild(std::string_view name, const Attributes& a) {
    if (name == "v") {
      hasValue_ = true;
      collecting_ = &value_;
    } else if (name == "f") {
      hasFormula_ = true;
      collecting_ = &formula_;
      formulaKind_ = std::string(a.get("t"));
      formulaRef_ = std::string(a.get("ref"));
      std::string_view si = a.get("si");
      // -1 means no shared group; formulaJob then treats the formula as the cell's own.
      sharedIndex_ = si.empty() ? -1 : integerAttribute(si, -1);
    } else if (name == "is") {
      hasInline_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && hasInline_ && phonetic_ == 0) {
      // The runs of a rich text each have a t, and all are appended to the same buffer, so runs
      // "ab" and "c" give "abc". Phonetic readings inside rPh are not part of the text.
      collecting_ = &inline_;
    }
  }

  void endCell() {
    inCell_ = false;
    collecting_ = nullptr;
    // The casts below depend on this test: rows up to 65,535 fit 16 bits and columns up to 255 fit
    // 8.
    if (cellRow_ >= kModelRows || cellCol_ >= kModelCols) {
      work_.warn("cells past the model's 65,536 rows by 256 columns left out");
      return;
    }
    auto row = static_cast<std::uint16_t>(cellRow_);
    auto col = static_cast<std::uint8_t>(cellCol_);
    bool formula = hasFormula_ && formulaKind_ != "dataTable";
    if (hasFormula_ && !formula) work_.warn("data table formulas kept as their cached values");
    // Finds arrays by what formulaJob has recorded so far, so an array's first cell has to be read
    // before its other cells.
    const model::FormulaRange* array = formula ? nullptr : arrayHolding(row, col);
    std::optional<SheetWork::Formula> job = formula ? formulaJob(row, col) : std::nullopt;
    // The formula is settled before the value is stored, because it decides whether the cell gets
    // a plain type or the matching formula type. A formula with nothing to compile leaves a plain
    // value.
    placeValue(row, col, job.has_value() || array != nullptr);
    if (job) {
      work_.formulas.push_back(std::move(*job));
    } else if (array != nullptr) {
      // A member carries only its array's first cell, as a range of one: for an array over A1:B3,
      // the job for B2 names A1.
      model::FormulaRange first{array->firstRow, array->firstRow, array->firstCol, array->firstCol};
      work_.formulas.push_back({row, col, SheetWork::Formula::Kind::ArrayMember, cached(), {}, first});
    }
  }

  bool cached() const { return hasValue_ || hasInline_; }

  // Stores the cell's value, or its formula's cached result, as one typed scalar. The formula flag
  // only selects the second of each pair of types; the bits stored are the same either way.
  void placeValue(std::uint16_t row, std::uint8_t col, bool formula) {
    using model::XlCellType;
    auto put = [&](XlCellType plain, XlCellType asFormula, automation::VarType vt, std::uint64_t bits) {
      store_.insertScalar(row, col, formula ? asFormula : plain, format_, vt, bits);
    };
    auto blank = [&] { store_.insertScalar(row, col, model::xlCellTypeBlank, format_, VT_EMPTY, 0); };
    auto text = [&](std::string_view utf8) {
      // Provisional: the joining step puts the text into the shared strings.
      put(model::xlCellTypeString, model::xlCellTypeStringFormula, VT_UI4, 0);
      auto type = static_cast<std::uint8_t>(formula ? model::xlCellTypeStringFormula : model::xlCellTypeString);
      work_.addText(row, col, type, format_, modelText(utf8));
    };
    // An is child without a v makes the cell text whatever its type says, and an inlineStr cell
    // without any text holds "".
    if (type_ == 'i' || (hasInline_ && !hasValue_)) {
      text(inline_);
      return;
    }
    if (!hasValue_) {
      // A formula without a cached value gets a 0.0 as its result, which keeps the cell a formula
      // cell; the job's cached flag tells the joining step that the file gave none.
      if (formula) {
        put(model::xlCellTypeNumberFormula, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(0.0));
      } else {
        blank();
      }
      return;
    }
    switch (type_) {
      case 's': {
        // The -1 sends a value that is no number the same way as an index out of range.
        std::int64_t index = integerAttribute(value_, -1);
        if (index < 0 || index >= context_.sharedStrings) {
          work_.warn("cells naming a shared string the package does not hold read as blank");
          blank();
          return;
        }
        put(model::xlCellTypeString, model::xlCellTypeStringFormula, VT_UI4, static_cast<std::uint64_t>(index));
        return;
      }
      case 'f':
        text(value_);  // an empty text result stays the text "", as the BIFF reader keeps it
        return;
      case 'b': {
        // Any other text, an empty one included, reads as false.
        bool truth = value_ == "1" || value_ == "true";
        put(model::xlCellTypeBoolean, model::xlCellTypeBooleanFormula, VT_BOOL, truth ? 1 : 0);
        return;
      }
      case 'e':
        put(model::xlCellTypeError, model::xlCellTypeErrorFormula, VT_UI1, errorCode(value_));
        return;
      case 'd':
        if (auto serial = isoSerial(value_, context_.date1904)) {
          put(model::xlCellTypeFloat, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(*serial));
        } else {
          work_.warn("date cells that are no ISO 8601 date kept as text");
          text(value_);
        }
        return;
      default: {
        // A NaN as the fallback tells "no number" apart from every real value, 0 included. An
        // empty v also ends up here and is kept as text.
        double number = numberAttribute(value_, std::nan(""));
        if (std::isnan(number)) {
          work_.warn("number cells holding no number kept as text");
          text(value_);
          return;
        }
        put(model::xlCellTypeFloat, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(number));
        return;
      }
    }
  }

  // The range starts at the formula's own cell, whatever the start of ref says: for B2 with ref
  // A1:B5 it is B2:B5. An unreadable ref gives the cell alone, an end past the grid is cut to its
  // edge, and an end above or left of the cell gives nothing.
  std::optional<model::FormulaRange> modelRange(std::string_view text, std::uint16_t row, std::uint8_t col) {
    auto range = parseRangeReference(text);
    if (!range) return model::FormulaRange{row, row, col, col};
    std::uint32_t lastRow = std::min(range->last.row, kModelRows - 1), lastCol = std::min(range->last.col, kModelCols - 1);
    if (lastRow < row || lastCol < col) return std::nullopt;
    return model::FormulaRange{row, static_cast<std::uint16_t>(lastRow), col, static_cast<std::uint8_t>(lastCol)};
  }

  // The cell's formula, for the joining step to compile; nothing when there is nothing
  // to compile. A shared formula's first cell (the one with the text) starts its group,
  // the range from it to the end of its ref.
  std::optional<SheetWork::Formula> formulaJob(std::uint16_t row, std::uint8_t col) {
    using Kind = SheetWork::Formula::Kind;
    // Begins as the cell's own formula over just that cell; the cases below change the kind and
    // range only where the file asks for it.
    SheetWork::Formula job{row, col, Kind::Own, cached(), modelText(formula_), {row, row, col, col}, sharedIndex_};
    if (formulaKind_ == "shared" && sharedIndex_ >= 0) {
      // Within a shared group the text alone tells the two apart: any cell with text starts a
      // group, and one without relies on the group's index.
      job.kind = formula_.empty() ? Kind::SharedMember : Kind::SharedFirst;
    } else if (formulaKind_ == "array") {
      job.kind = Kind::Array;
    }
    // Only a shared member may lack text, since its formula stands in the group's first cell.
    if (job.kind != Kind::SharedMember && formula_.empty()) return std::nullopt;
    if (job.kind == Kind::SharedFirst || job.kind == Kind::Array) {
      std::optional<model::FormulaRange> range = modelRange(formulaRef_, row, col);
      if (!range) {
        work_.warn("formulas whose range does not hold their cell kept as their cached values");
        return std::nullopt;
      }
      job.range = *range;
      // Every cell without a formula of its own searches this list, so its length is capped.
      // Arrays past the cap are still compiled, but their other cells stay plain values.
      if (job.kind == Kind::Array && arrays_.size() < kMaxArrays) arrays_.push_back(*range);
    }
    return job;
  }

  // The array formula whose range holds the cell (not as its first cell), or null.
  const model::FormulaRange* arrayHolding(std::uint16_t row, std::uint8_t col) const {
    // The pointer returned leads into arrays_ and would dangle once the list grows. endCell looks
    // here only for cells with no formula job, so nothing is added while it holds the pointer.
    for (const model::FormulaRange& range : arrays_) {
      if (range.contains(row, col) && !(row == range.firstRow && col == range.firstCol)) return &range;
    }
    return nullptr;
  }

  // --- sheet objects ---
  void column(const Attributes& a) {
    std::int64_t first = integerAttribute(a.get("min"), 0), last = integerAttribute(a.get("max"), 0);
    // The bounds count from 1 and include both ends; a missing one reads as 0 and drops the
    // element.
    if (first < 1 || last < first) return;
    if (first > kModelCols) {
      work_.warn("column formats past column 256 left out");
      return;
    }
    model::CColumnFormat format;
    format.FirstCol = static_cast<std::int32_t>(first - 1);
    // Only the start decides whether the format is kept; the end is cut to the grid. For min 3 and
    // max 16384 the model gets columns 2 to 255.
    format.LastCol = static_cast<std::int32_t>(std::min<std::int64_t>(last, kModelCols) - 1);
    double width = numberAttribute(a.get("width"), -1);
    format.Width = width >= 0 && width < 256 ? width : sheet_.StandardColWidth;
    format.CellFormatIndex = static_cast<std::int16_t>(std::clamp<std::int64_t>(integerAttribute(a.get("style")), 0, 0x7FFF));
    format.Hidden = booleanAttribute(a.get("hidden")) ? 1 : 0;
    format.OutlineLevels = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerAttribute(a.get("outlineLevel")), 0, 7));
    format.CollapsedOutline = booleanAttribute(a.get("collapsed")) ? 1 : 0;
    sheet_.ColumnFormats.append(std::move(format));
  }

  // For ranges that belong to no formula cell: the start is kept as given, and a range starting
  // outside the grid is dropped with a warning that begins with what. One that merely reaches past
  // the edge is cut without a warning.
  std::optional<CellRange> modelRange(std::string_view text, const char* what) {
    auto range = parseRangeReference(text);
    if (!range) return std::nullopt;
    if (range->first.row >= kModelRows || range->first.col >= kModelCols) {
      work_.warn(std::string(what) + " past the model's grid left out");
      return std::nullopt;
    }
    range->last.row = std::min(range->last.row, kModelRows - 1);
    range->last.col = std::min(range->last.col, kModelCols - 1);
    return range;
  }

  void mergeCell(const Attributes& a) {
    auto range = modelRange(a.get("ref"), "merged ranges");
    if (!range) return;
    model::CMergedCell merged;
    merged.FirstRow = static_cast<std::int32_t>(range->first.row);
    merged.FirstCol = static_cast<std::int32_t>(range->first.col);
    merged.LastRow = static_cast<std::int32_t>(range->last.row);
    merged.LastCol = static_cast<std::int32_t>(range->last.col);
    sheet_.MergedCells.append(std::move(merged));
  }

  void hyperlink(const Attributes& a) {
    auto range = modelRange(a.get("ref"), "hyperlinks");
    if (!range) return;
    model::CHyperlink link;
    link.FirstRow = static_cast<std::int32_t>(range->first.row);
    link.FirstCol = static_cast<std::int32_t>(range->first.col);
    link.LastRow = static_cast<std::int32_t>(range->last.row);
    link.LastCol = static_cast<std::int32_t>(range->last.col);
    link.SubAddress = modelText(a.get("location"));
    link.ScreenTip = modelText(a.get("tooltip"));
    link.TextToDisplay = modelText(a.get("display"));
    std::string_view id = a.get(Namespace::Relationships, "id");
    // A relationship, when found, gives the address, and the location stays beside it as the place
    // within the target. An id that names no relationship leaves the link to its location alone.
    if (const Relationship* target = id.empty() ? nullptr : findRelationshipById(relationships_, id)) {
      link.Address = modelText(target->target);
      // The kind is judged by the target's text: "://" anywhere or a leading "mailto:" makes a
      // URL, two leading backslashes a UNC path, and everything else a file.
      bool url = link.Address.find("://") != std::string::npos || link.Address.rfind("mailto:", 0) == 0;
      bool unc = link.Address.rfind("\\\\", 0) == 0;
      link.Type = url ? model::xlHyperlinkURL : unc ? model::xlHyperlinkUNC : model::xlHyperlinkFile;
    } else if (!link.SubAddress.empty()) {
      link.Type = model::xlHyperlinkWorkbook;
    } else {
      return;  // leads nowhere
    }
    sheet_.Hyperlinks.append(std::move(link));
  }

  static constexpr std::size_t kMaxArrays = 4096;

  model::CWorksheet& sheet_;
  model::CCellStore& store_;
  const std::vector<Relationship>& relationships_;
  const SheetContext& context_;
  SheetWork& work_;
  SheetObjectsReader objects_;
  SheetSettingsReader settings_;

  // All positions count from 0. row_ is the row being read; the next ones serve rows and cells
  // that give no reference.
  std::uint32_t row_ = 0, nextRow_ = 0, nextCol_ = 0;
  bool inCell_ = false;
  std::uint32_t cellRow_ = 0, cellCol_ = 0;
  char type_ = 'n';
  std::int32_t format_ = 0;
  std::string value_, formula_, inline_;
  // Points at value_, formula_ or inline_ while that element is open, and is null otherwise.
  std::string* collecting_ = nullptr;
  bool hasValue_ = false, hasFormula_ = false, hasInline_ = false;
  unsigned phonetic_ = 0;
  std::string formulaKind_, formulaRef_;
  std::int64_t sharedIndex_ = -1;
  std::vector<model::FormulaRange> arrays_;
};

}  // namespace

SheetWork parseWorksheetPart(const ReadPackage& package, std::string_view part, model::CWorksheet& sheet,
                             const SheetContext& context, const std::function<bool()>& abandoned) {
  SheetWork work;
  // The handler keeps references to this list and to work, so both are declared before it and
  // outlive it.
  std::vector<Relationship> relationships = readRelationships(package, part);
  WorksheetHandler handler(sheet, relationships, context, work);
  // A missing part leaves the sheet empty with a warning, so the rest of the workbook can still be
  // read.
  if (!package.parsePart(part, handler, abandoned)) work.warn("sheets whose part the package lacks read as empty");
  if (const Relationship* comments = findRelationship(relationships, "comments")) {
    // Comments are read once the cells are done; an external target is no part of the package and
    // is passed over.
    if (!comments->external) readCommentsPart(package, comments->target, sheet, work);
  }
  return work;
}

}  // namespace qvorn::xlsx
