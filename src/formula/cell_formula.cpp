#include "formula/cell_formula.h"

#include "formula/formula_put.h"
#include "formula/reference_text.h"
#include "model/formula_placement.h"

namespace qvorn::formula {

namespace {

using model::SheetFormulas;

DecodeContext contextFor(const model::FormulaLinks* links, ReferenceStyle style, std::uint32_t row,
                         std::uint32_t col) {
  DecodeContext c;
  c.biffVersion = links ? links->biffVersion : 8;
  c.style = style;
  c.row = row;
  c.col = col;
  c.links = links;
  return c;
}

std::string storedCellText(const model::CCellStore& store, std::uint16_t row, std::uint8_t col, bool r1c1) {
  return cellFormula(store, row, col, r1c1 ? ReferenceStyle::R1C1 : ReferenceStyle::A1);
}

std::string decode(const model::FormulaTokens& tokens, const DecodeContext& c) {
  return decodeFormula(tokens.expressionBytes(), tokens.extraBytes(), c);
}

std::string tableFormula(const model::DataTable& t, const DecodeContext& c) {
  auto input = [&](std::uint16_t row, std::uint16_t col) {
    CellAddress a;
    a.row = row;
    a.col = col & 0xFF;
    a.rowOffset = static_cast<std::int32_t>(a.row) - static_cast<std::int32_t>(c.row);
    a.colOffset = static_cast<std::int32_t>(a.col) - static_cast<std::int32_t>(c.col);
    a.rowRelative = a.colRelative = true;
    return cellText(a, c.style);
  };
  std::string first = input(t.rowInputRow, t.rowInputCol);
  if (t.flags & 0x08) return "=TABLE(" + first + "," + input(t.colInputRow, t.colInputCol) + ")";
  if (t.flags & 0x04) return "=TABLE(" + first + ",)";
  return "=TABLE(," + first + ")";
}

}  // namespace

namespace {

// What a formula cell's tokens stand for: its own formula, or (when they only point at a
// first cell) a shared formula, an array formula or a data table, or a pointer to none.
struct Resolved {
  enum class Kind { None, Own, Shared, Array, Table, Missing } kind = Kind::None;
  model::FormulaTokens tokens;  // Own, Shared, Array
  model::FormulaRange range;    // Shared, Array
  const model::DataTable* table = nullptr;
  std::uint16_t anchorRow = 0;
  std::uint8_t anchorCol = 0;
  const model::FormulaLinks* links = nullptr;
};

Resolved resolve(const model::CCellStore& store, std::uint16_t row, std::uint8_t col) {
  Resolved r;
  if (!store.hasFormula(row, col)) return r;
  std::optional<model::FormulaTokens> tokens = store.formulas().cell(row, col);
  if (!tokens) return r;
  r.links = store.formulas().links().get();
  auto expression = tokens->expressionBytes();
  std::size_t pointerSize = r.links && r.links->biffVersion <= 2 ? 4 : 5;
  if (expression.size() < pointerSize || (expression[0] != 0x01 && expression[0] != 0x02)) {
    r.kind = Resolved::Kind::Own;
    r.tokens = *tokens;
    return r;
  }
  r.anchorRow = static_cast<std::uint16_t>(expression[1] | (expression[2] << 8));
  r.anchorCol = static_cast<std::uint8_t>(expression[3]);
  r.kind = Resolved::Kind::Missing;
  if (expression[0] == 0x02) {
    r.table = store.formulas().table(r.anchorRow, r.anchorCol);
    if (r.table != nullptr && r.table->range.contains(row, col)) r.kind = Resolved::Kind::Table;
    return r;
  }
  for (auto [kind, as] : {std::pair{SheetFormulas::GroupKind::Shared, Resolved::Kind::Shared},
                          std::pair{SheetFormulas::GroupKind::Array, Resolved::Kind::Array}}) {
    if (auto group = store.formulas().group(kind, r.anchorRow, r.anchorCol); group && group->range.contains(row, col)) {
      r.kind = as;
      r.tokens = group->tokens;
      r.range = group->range;
      return r;
    }
  }
  return r;
}

}  // namespace

std::string cellFormula(const model::CCellStore& store, std::uint16_t row, std::uint8_t col, ReferenceStyle style) {
  Resolved r = resolve(store, row, col);
  if (r.kind == Resolved::Kind::None) return {};
  // Sheets renamed, moved or removed since: the tables follow before they are read.
  if (r.links != nullptr && r.links->followSheets) r.links->followSheets(nullptr);
  switch (r.kind) {
    case Resolved::Kind::None: return {};
    case Resolved::Kind::Own:
    case Resolved::Kind::Shared: return decode(r.tokens, contextFor(r.links, style, row, col));
    // An array's formula is the same text in each of its cells, relative to the first.
    case Resolved::Kind::Array: return decode(r.tokens, contextFor(r.links, style, r.anchorRow, r.anchorCol));
    case Resolved::Kind::Table: return tableFormula(*r.table, contextFor(r.links, style, row, col));
    case Resolved::Kind::Missing: break;
  }
  return std::string(kUndecoded) + "shared formula, array or data table not in the file";
}

model::FormulaShape formulaShape(const model::CCellStore& store, std::uint16_t row, std::uint8_t col,
                                 model::FormulaRange* arrayRange) {
  using model::FormulaShape;
  Resolved r = resolve(store, row, col);
  switch (r.kind) {
    case Resolved::Kind::None: return FormulaShape::None;
    case Resolved::Kind::Table: return FormulaShape::Table;
    case Resolved::Kind::Array:
      if (arrayRange) *arrayRange = r.range;
      return row == r.anchorRow && col == r.anchorCol ? FormulaShape::ArrayFirst : FormulaShape::ArrayMember;
    default: return FormulaShape::Single;
  }
}

namespace {

model::FormulaPlacement placementOf(const model::CCellStore& store, std::uint16_t row, std::uint8_t col) {
  using Kind = model::FormulaPlacement::Kind;
  Resolved r = resolve(store, row, col);
  model::FormulaPlacement p;
  p.anchorRow = r.anchorRow;
  p.anchorCol = r.anchorCol;
  p.range = r.range;
  p.table = r.table;
  switch (r.kind) {
    case Resolved::Kind::None: p.kind = Kind::None; break;
    case Resolved::Kind::Own: p.kind = Kind::Own; break;
    case Resolved::Kind::Shared: p.kind = Kind::Shared; break;
    case Resolved::Kind::Array: p.kind = Kind::Array; break;
    case Resolved::Kind::Table: p.kind = Kind::Table; break;
    case Resolved::Kind::Missing: p.kind = Kind::Missing; break;
  }
  return p;
}

std::string storedNameText(const CWorkbook& book, std::size_t index) { return nameFormula(book, index); }

std::string bookPath(std::string_view encoded) {
  std::string directory;
  std::string file = decodedFileName(encoded, &directory);
  return directory + file;
}

}  // namespace

void installFormulaText() {
  model::setFormulaFunctions(&storedCellText, &formulaShape);
  model::setFormulaPlacementFunctions(&placementOf, &storedNameText, &bookPath);
  installFormulaCompiler();
}

std::size_t formulaCellCount(const model::CWorksheet& sheet) {
  std::size_t n = 0;
  sheet.Cells.store.forEachCell([&](const model::CellView& cell) { n += cell.hasFormula() ? 1 : 0; });
  return n;
}

std::string nameFormula(const CWorkbook& book, std::size_t index, ReferenceStyle style) {
  if (book.formulaLinks->followSheets) book.formulaLinks->followSheets(nullptr);
  const auto& names = book.formulaLinks->names;
  if (index >= names.size()) return {};
  const model::DefinedName& name = names[index];
  std::span<const std::uint8_t> bytes(name.tokens);
  std::size_t expression = std::min<std::size_t>(name.expression, bytes.size());
  return decodeFormula(bytes.first(expression), bytes.subspan(expression),
                       contextFor(book.formulaLinks.get(), style, 0, 0));
}

namespace {

// Tokens whose references are relative to the cell at `row`, `col`.
std::string relativeFormula(const CWorkbook& book, const std::vector<std::uint8_t>& tokens, std::uint16_t row,
                            std::uint16_t col) {
  if (tokens.empty()) return {};
  if (book.formulaLinks->followSheets) book.formulaLinks->followSheets(nullptr);
  return decodeFormula(tokens, {}, contextFor(book.formulaLinks.get(), ReferenceStyle::A1, row, col));
}

}  // namespace

std::string validationFormula(const CWorkbook& book, const model::CDataValidation& rule, bool second) {
  if (rule.ranges.empty()) return {};
  const model::CValidationRange& first = rule.ranges.front();
  return relativeFormula(book, second ? rule.formula2 : rule.formula1, first.firstRow, first.firstCol);
}

std::string conditionFormula(const CWorkbook& book, const model::CConditionalFormat& format,
                             const model::CConditionalRule& rule, bool second) {
  return conditionFormulaAt(book, rule, second, format.bound.firstRow, format.bound.firstCol);
}

std::string conditionFormulaAt(const CWorkbook& book, const model::CConditionalRule& rule, bool second, std::uint16_t row,
                               std::uint16_t col) {
  return relativeFormula(book, second ? rule.formula2 : rule.formula1, row, col);
}

std::string chartFormula(const CWorkbook& book, const std::vector<std::uint8_t>& tokens) {
  return relativeFormula(book, tokens, 0, 0);
}

}  // namespace qvorn::formula
