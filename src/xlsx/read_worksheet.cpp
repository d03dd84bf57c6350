// xl/worksheets/sheetN.xml, streamed: cells of every type (n, s, str, inlineStr, b, e,
// d), cells and rows without r attributes (the next column or row), cells in any order;
// formulas compiled in the workbook's link tables with their cached values (shared
// formulas as a shared group their cells point to, array formulas likewise), columns,
// row formats, default sizes, merged ranges and hyperlinks. The <dimension> is not
// trusted (the cells say where they are), so a whole-grid one costs nothing.
//
// The model holds 65,536 rows by 256 columns: what lies past them is counted in the
// warnings and left out.

#include <bit>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "formula/formula_compiler.h"
#include "model/cell_store.h"
#include "platform/automation/civil_date.h"
#include "xlsx/cell_reference.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

using automation::VT_BOOL;
using automation::VT_EMPTY;
using automation::VT_R8;
using automation::VT_UI1;
using automation::VT_UI4;

constexpr std::uint32_t kModelRows = model::CCellStore::kRows;
constexpr std::uint32_t kModelCols = model::CCellStore::kCols;
constexpr std::size_t kMaxText = 32 << 20;  // bytes of one cell's value, formula or string
constexpr std::uint8_t kPtgExp = 0x01;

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
    if (date1904) {
      serial = static_cast<double>(days - daysFromCivil(1904, 1, 1));
    } else {
      serial = static_cast<double>(days - daysFromCivil(1899, 12, 30));
      if (serial < 61) serial -= 1;  // before 1 March 1900 the 1900 system counts from 31 December 1899
      if (serial < 0) return std::nullopt;
    }
    at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) ++at;
  }
  int h = 0, mi = 0, s = 0;
  if (at < text.size() && number(at, 2, h) && at + 2 < text.size() && text[at + 2] == ':' && number(at + 3, 2, mi)) {
    at += 5;
    if (at < text.size() && text[at] == ':' && number(at + 1, 2, s)) at += 3;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
      std::size_t end = at + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      std::from_chars(text.data() + at, text.data() + end, fraction);
      at = end;
    }
    if (h > 24 || mi > 59 || s > 60) return std::nullopt;
    serial += (h * 3600 + mi * 60 + s + fraction) / 86400.0;
  }
  if (at < text.size() && text[at] == 'Z') ++at;
  if (at == 0 || at != text.size()) return std::nullopt;
  return serial;
}

class WorksheetHandler : public xmlread::XmlHandler {
 public:
  WorksheetHandler(ReadPackage& package, model::CWorksheet& sheet, std::int32_t sheetIndex,
                   const std::vector<Relationship>& relationships, bool macroSheet)
      : package_(package), sheet_(sheet), store_(sheet.Cells.store), sheetIndex_(sheetIndex),
        relationships_(relationships), date1904_(package.workbook.DateSystem1904 != 0), macroSheet_(macroSheet) {}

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
      double height = numberAttribute(a.get("defaultRowHeight"), 0);
      if (height > 0 && height < 410) sheet_.StandardRowHeight = height;
      std::int64_t base = integerAttribute(a.get("baseColWidth"), 0);
      if (base > 0 && base < 256) sheet_.StandardColWidth = static_cast<std::int32_t>(base);
    }
  }

  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet || !inCell_) return;
    if (name == "v" || name == "f" || name == "t") {
      collecting_ = nullptr;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "c") {
      endCell();
    }
  }

  void text(std::string_view piece) override {
    if (collecting_ == nullptr) return;
    if (collecting_->size() + piece.size() > kMaxText) throw xmlread::XmlError("a cell's text is larger than any cell holds");
    collecting_->append(piece);
  }

 private:
  struct SharedMaster {
    std::uint16_t row;
    std::uint8_t col;
    model::FormulaRange range;
  };

  // --- rows and cells ---
  void startRow(const Attributes& a) {
    std::int64_t r = integerAttribute(a.get("r"), 0);
    row_ = r >= 1 ? static_cast<std::uint32_t>(std::min<std::int64_t>(r - 1, 0xFFFFFFF)) : nextRow_;
    nextRow_ = row_ + 1;
    nextCol_ = 0;
    double height = numberAttribute(a.get("ht"), -1);
    bool custom = booleanAttribute(a.get("customHeight"));
    bool hidden = booleanAttribute(a.get("hidden"));
    std::int64_t level = integerAttribute(a.get("outlineLevel"));
    bool collapsed = booleanAttribute(a.get("collapsed"));
    std::int64_t style = booleanAttribute(a.get("customFormat")) ? integerAttribute(a.get("s"), 0) : 0;
    if (!(custom && height >= 0) && !hidden && level <= 0 && !collapsed && style <= 0) return;
    if (row_ >= kModelRows) {
      package_.warn("row formats past row 65,536 left out");
      return;
    }
    model::CRowFormat format;
    format.Row = static_cast<std::uint16_t>(row_);
    format.Height = height >= 0 && height < 410 ? height : sheet_.StandardRowHeight;
    format.Hidden = hidden ? 1 : 0;
    format.OutlineLevels = static_cast<std::uint8_t>(std::clamp<std::int64_t>(level, 0, 7));
    format.CollapsedOutline = collapsed ? 1 : 0;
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
      if (!reference.empty()) package_.warn("cells with a reference that names no cell placed after the one before");
      cellRow_ = row_;
      cellCol_ = nextCol_;
    }
    nextCol_ = cellCol_ + 1;
    std::string_view type = a.get("t");
    type_ = type.empty() ? 'n' : type == "inlineStr" ? 'i' : type == "str" ? 'f' : type[0];
    std::int64_t style = integerAttribute(a.get("s"), 0);
    format_ = style >= 0 && style <= 0x7FFFFFFF ? static_cast<std::int32_t>(style) : 0;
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
      sharedIndex_ = si.empty() ? -1 : integerAttribute(si, -1);
    } else if (name == "is") {
      hasInline_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && hasInline_ && phonetic_ == 0) {
      collecting_ = &inline_;
    }
  }

  void endCell() {
    inCell_ = false;
    collecting_ = nullptr;
    if (cellRow_ >= kModelRows || cellCol_ >= kModelCols) {
      package_.warn("cells past the model's 65,536 rows by 256 columns left out");
      return;
    }
    auto row = static_cast<std::uint16_t>(cellRow_);
    auto col = static_cast<std::uint8_t>(cellCol_);
    bool formula = hasFormula_ && formulaKind_ != "dataTable";
    if (hasFormula_ && !formula) package_.warn("data table formulas kept as their cached values");
    const model::FormulaRange* array = formula ? nullptr : arrayHolding(row, col);
    placeValue(row, col, formula || array != nullptr);
    // A formula the compiler cannot express leaves its cell a plain value.
    bool kept = formula ? placeFormula(row, col) : array ? (pointAt(row, col, array->firstRow, array->firstCol), true) : true;
    if (!kept) placeValue(row, col, false);
  }

  void placeValue(std::uint16_t row, std::uint8_t col, bool formula) {
    using model::XlCellType;
    auto put = [&](XlCellType plain, XlCellType asFormula, automation::VarType vt, std::uint64_t bits) {
      store_.insertScalar(row, col, formula ? asFormula : plain, format_, vt, bits);
    };
    auto blank = [&] { store_.insertScalar(row, col, model::xlCellTypeBlank, format_, VT_EMPTY, 0); };
    auto text = [&](std::string_view utf8) {
      std::uint32_t index = package_.workbook.strings().findOrAdd(modelText(utf8));
      put(model::xlCellTypeString, model::xlCellTypeStringFormula, VT_UI4, index);
    };
    if (type_ == 'i' || (hasInline_ && !hasValue_)) {
      text(inline_);
      return;
    }
    if (!hasValue_) {
      if (formula) {
        put(model::xlCellTypeNumberFormula, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(0.0));
      } else {
        blank();
      }
      return;
    }
    switch (type_) {
      case 's': {
        std::int64_t index = integerAttribute(value_, -1);
        if (index < 0 || index >= package_.workbook.strings().size()) {
          package_.warn("cells naming a shared string the package does not hold read as blank");
          blank();
          return;
        }
        put(model::xlCellTypeString, model::xlCellTypeStringFormula, VT_UI4, static_cast<std::uint64_t>(index));
        return;
      }
      case 'f':
        if (value_.empty() && hasFormula_) {
          blank();  // an empty text result, as the BIFF reader keeps one
          return;
        }
        text(value_);
        return;
      case 'b': {
        bool truth = value_ == "1" || value_ == "true";
        put(model::xlCellTypeBoolean, model::xlCellTypeBooleanFormula, VT_BOOL, truth ? 1 : 0);
        return;
      }
      case 'e':
        put(model::xlCellTypeError, model::xlCellTypeErrorFormula, VT_UI1, errorCode(value_));
        return;
      case 'd':
        if (auto serial = isoSerial(value_, date1904_)) {
          put(model::xlCellTypeFloat, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(*serial));
        } else {
          package_.warn("date cells that are no ISO 8601 date kept as text");
          text(value_);
        }
        return;
      default: {
        double number = numberAttribute(value_, std::nan(""));
        if (std::isnan(number)) {
          package_.warn("number cells holding no number kept as text");
          text(value_);
          return;
        }
        put(model::xlCellTypeFloat, model::xlCellTypeNumberFormula, VT_R8, std::bit_cast<std::uint64_t>(number));
        return;
      }
    }
  }

  model::SheetFormulas& formulas() {
    model::SheetFormulas& formulas = store_.formulas();
    if (formulas.links() != package_.workbook.formulaLinks) formulas.setLinks(package_.workbook.formulaLinks);
    return formulas;
  }

  std::optional<formula::CompileResult> compile(std::string_view utf8, std::uint16_t row, std::uint8_t col,
                                                formula::FormulaKind kind, bool relative) {
    formula::CompileContext context;
    context.links = package_.workbook.formulaLinks.get();
    context.row = row;
    context.col = col;
    context.sheet = sheetIndex_;
    context.kind = kind;
    context.relative = relative;
    context.macroSheet = macroSheet_;
    std::string text = modelText(utf8);
    formula::CompileResult result = formula::compileFormula(text, context);
    // Functions this format has built in that the binary format keeps as add-in names
    // ("IFERROR" is "_xlfn.IFERROR" there): spelled that way and compiled again.
    for (int retry = 0; retry < 16 && !result.ok() && result.error.rfind("unknown function ", 0) == 0; ++retry) {
      std::string_view name = std::string_view(result.error).substr(17);
      if (!isBuiltInLaterFunction(name) || text.compare(result.errorAt, name.size(), name) != 0) break;
      text.insert(result.errorAt, "_xlfn.");
      result = formula::compileFormula(text, context);
    }
    if (!result.ok() || result.tokens.empty() || result.expression > 0xFFFF) {
      package_.warn("formulas the compiler cannot express kept as their cached values");
      return std::nullopt;
    }
    return result;
  }

  void pointAt(std::uint16_t row, std::uint8_t col, std::uint16_t firstRow, std::uint8_t firstCol) {
    const std::uint8_t tokens[] = {kPtgExp, static_cast<std::uint8_t>(firstRow & 0xFF), static_cast<std::uint8_t>(firstRow >> 8),
                                   firstCol, 0};
    keep(row, col, tokens, sizeof tokens);
  }

  void keep(std::uint16_t row, std::uint8_t col, const std::uint8_t* tokens, std::size_t size, std::size_t expression = 0) {
    std::span<const std::uint8_t> bytes(tokens, size);
    auto count = static_cast<std::uint16_t>(expression == 0 ? size : expression);
    if (hasValue_ || hasInline_) {
      formulas().addCell(row, col, bytes, count);
    } else {
      formulas().replaceCell(row, col, bytes, count, false);
    }
    store_.markFormula(row, col);
  }

  std::optional<model::FormulaRange> modelRange(std::string_view text, std::uint16_t row, std::uint8_t col) {
    auto range = parseRangeReference(text);
    if (!range) return model::FormulaRange{row, row, col, col};
    std::uint32_t lastRow = std::min(range->last.row, kModelRows - 1), lastCol = std::min(range->last.col, kModelCols - 1);
    if (lastRow < row || lastCol < col) return std::nullopt;
    return model::FormulaRange{row, static_cast<std::uint16_t>(lastRow), col, static_cast<std::uint8_t>(lastCol)};
  }

  bool placeFormula(std::uint16_t row, std::uint8_t col) {
    if (formulaKind_ == "shared" && sharedIndex_ >= 0) {
      if (!formula_.empty()) {  // the group's first cell: its text, compiled relative to it
        auto range = modelRange(formulaRef_, row, col);
        auto result = range ? compile(formula_, row, col, formula::FormulaKind::Cell, true) : std::nullopt;
        if (!result) return false;
        formulas().addGroup(model::SheetFormulas::GroupKind::Shared, *range, result->tokens,
                            static_cast<std::uint16_t>(result->expression));
        shared_[sharedIndex_] = SharedMaster{row, col, *range};
        pointAt(row, col, row, col);
        return true;
      }
      auto master = shared_.find(sharedIndex_);
      if (master == shared_.end() || !master->second.range.contains(row, col)) {
        package_.warn("shared formula cells outside their group kept as their cached values");
        return false;
      }
      pointAt(row, col, master->second.row, master->second.col);
      return true;
    }
    if (formulaKind_ == "array") {
      auto range = modelRange(formulaRef_, row, col);
      auto result = range ? compile(formula_, row, col, formula::FormulaKind::Array, false) : std::nullopt;
      if (!result) return false;
      formulas().addGroup(model::SheetFormulas::GroupKind::Array, *range, result->tokens,
                          static_cast<std::uint16_t>(result->expression));
      if (arrays_.size() < kMaxArrays) arrays_.push_back(*range);
      pointAt(row, col, row, col);
      return true;
    }
    if (formula_.empty()) return false;
    auto result = compile(formula_, row, col, formula::FormulaKind::Cell, false);
    if (!result) return false;
    keep(row, col, result->tokens.data(), result->tokens.size(), result->expression);
    return true;
  }

  // The array formula whose range holds the cell (not as its first cell), or null.
  const model::FormulaRange* arrayHolding(std::uint16_t row, std::uint8_t col) const {
    for (const model::FormulaRange& range : arrays_) {
      if (range.contains(row, col) && !(row == range.firstRow && col == range.firstCol)) return &range;
    }
    return nullptr;
  }

  // --- sheet objects ---
  void column(const Attributes& a) {
    std::int64_t first = integerAttribute(a.get("min"), 0), last = integerAttribute(a.get("max"), 0);
    if (first < 1 || last < first) return;
    if (first > kModelCols) {
      package_.warn("column formats past column 256 left out");
      return;
    }
    model::CColumnFormat format;
    format.FirstCol = static_cast<std::int32_t>(first - 1);
    format.LastCol = static_cast<std::int32_t>(std::min<std::int64_t>(last, kModelCols) - 1);
    double width = numberAttribute(a.get("width"), -1);
    format.Width = width >= 0 && width <= 255 ? width : sheet_.StandardColWidth;
    format.CellFormatIndex = static_cast<std::int16_t>(std::clamp<std::int64_t>(integerAttribute(a.get("style")), 0, 0x7FFF));
    format.Hidden = booleanAttribute(a.get("hidden")) ? 1 : 0;
    format.OutlineLevels = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerAttribute(a.get("outlineLevel")), 0, 7));
    format.CollapsedOutline = booleanAttribute(a.get("collapsed")) ? 1 : 0;
    sheet_.ColumnFormats.append(std::move(format));
  }

  std::optional<CellRange> modelRange(std::string_view text, const char* what) {
    auto range = parseRangeReference(text);
    if (!range) return std::nullopt;
    if (range->first.row >= kModelRows || range->first.col >= kModelCols) {
      package_.warn(std::string(what) + " past the model's grid left out");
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
    if (const Relationship* target = id.empty() ? nullptr : findRelationshipById(relationships_, id)) {
      link.Address = modelText(target->target);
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

  ReadPackage& package_;
  model::CWorksheet& sheet_;
  model::CCellStore& store_;
  std::int32_t sheetIndex_;
  const std::vector<Relationship>& relationships_;
  bool date1904_;
  bool macroSheet_;

  std::uint32_t row_ = 0, nextRow_ = 0, nextCol_ = 0;
  bool inCell_ = false;
  std::uint32_t cellRow_ = 0, cellCol_ = 0;
  char type_ = 'n';
  std::int32_t format_ = 0;
  std::string value_, formula_, inline_;
  std::string* collecting_ = nullptr;
  bool hasValue_ = false, hasFormula_ = false, hasInline_ = false;
  unsigned phonetic_ = 0;
  std::string formulaKind_, formulaRef_;
  std::int64_t sharedIndex_ = -1;
  std::unordered_map<std::int64_t, SharedMaster> shared_;
  std::vector<model::FormulaRange> arrays_;
};

}  // namespace

void readWorksheetPart(ReadPackage& package, std::string_view part, model::CWorksheet& sheet, std::int32_t sheetIndex,
                       bool macroSheet) {
  std::vector<Relationship> relationships = readRelationships(package, part);
  WorksheetHandler handler(package, sheet, sheetIndex, relationships, macroSheet);
  if (!package.parsePart(part, handler)) package.warn("sheets whose part the package lacks read as empty");
}

}  // namespace qvorn::xlsx
