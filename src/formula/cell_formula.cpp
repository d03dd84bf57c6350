#include "formula/cell_formula.h"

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

std::string cellFormula(const model::CCellStore& store, std::uint16_t row, std::uint8_t col, ReferenceStyle style) {
  if (!store.hasFormula(row, col)) return {};
  std::optional<model::FormulaTokens> tokens = store.formulas().cell(row, col);
  if (!tokens) return {};
  auto expression = tokens->expressionBytes();
  const model::FormulaLinks* links = store.formulas().links().get();
  int version = links ? links->biffVersion : 8;
  std::size_t pointerSize = version <= 2 ? 4 : 5;
  // A cell that only points at the first cell of a shared formula, an array or a table.
  if (!expression.empty() && (expression[0] == 0x01 || expression[0] == 0x02) && expression.size() >= pointerSize) {
    auto anchorRow = static_cast<std::uint16_t>(expression[1] | (expression[2] << 8));
    auto anchorCol = static_cast<std::uint8_t>(expression[3]);
    if (expression[0] == 0x02) {
      const model::DataTable* table = store.formulas().table(anchorRow, anchorCol);
      if (table == nullptr || !table->range.contains(row, col)) {
        return std::string(kUndecoded) + "data table not in the file";
      }
      return tableFormula(*table, contextFor(links, style, row, col));
    }
    if (auto shared = store.formulas().group(SheetFormulas::GroupKind::Shared, anchorRow, anchorCol);
        shared && shared->range.contains(row, col)) {
      return decode(shared->tokens, contextFor(links, style, row, col));
    }
    if (auto array = store.formulas().group(SheetFormulas::GroupKind::Array, anchorRow, anchorCol);
        array && array->range.contains(row, col)) {
      return decode(array->tokens, contextFor(links, style, anchorRow, anchorCol));
    }
    return std::string(kUndecoded) + "shared formula not in the file";
  }
  return decode(*tokens, contextFor(links, style, row, col));
}

model::FormulaShape formulaShape(const model::CCellStore& store, std::uint16_t row, std::uint8_t col,
                                 model::FormulaRange* arrayRange) {
  using model::FormulaShape;
  if (!store.hasFormula(row, col)) return FormulaShape::None;
  std::optional<model::FormulaTokens> tokens = store.formulas().cell(row, col);
  if (!tokens) return FormulaShape::None;
  auto expression = tokens->expressionBytes();
  const model::FormulaLinks* links = store.formulas().links().get();
  std::size_t pointerSize = links && links->biffVersion <= 2 ? 4 : 5;
  if (expression.empty() || expression.size() < pointerSize) return FormulaShape::Single;
  auto anchorRow = static_cast<std::uint16_t>(expression[1] | (expression[2] << 8));
  auto anchorCol = static_cast<std::uint8_t>(expression[3]);
  if (expression[0] == 0x02) return FormulaShape::Table;
  if (expression[0] != 0x01) return FormulaShape::Single;
  if (auto shared = store.formulas().group(SheetFormulas::GroupKind::Shared, anchorRow, anchorCol);
      shared && shared->range.contains(row, col)) {
    return FormulaShape::Single;
  }
  auto array = store.formulas().group(SheetFormulas::GroupKind::Array, anchorRow, anchorCol);
  if (!array || !array->range.contains(row, col)) return FormulaShape::Single;
  if (arrayRange) *arrayRange = array->range;
  return row == anchorRow && col == anchorCol ? FormulaShape::ArrayFirst : FormulaShape::ArrayMember;
}

void installFormulaText() { model::setFormulaFunctions(&storedCellText, &formulaShape); }

std::size_t formulaCellCount(const model::CWorksheet& sheet) {
  std::size_t n = 0;
  sheet.Cells.store.forEachCell([&](const model::CellView& cell) { n += cell.hasFormula() ? 1 : 0; });
  return n;
}

std::string nameFormula(const CWorkbook& book, std::size_t index, ReferenceStyle style) {
  const auto& names = book.formulaLinks->names;
  if (index >= names.size()) return {};
  const model::DefinedName& name = names[index];
  std::span<const std::uint8_t> bytes(name.tokens);
  std::size_t expression = std::min<std::size_t>(name.expression, bytes.size());
  return decodeFormula(bytes.first(expression), bytes.subspan(expression),
                       contextFor(book.formulaLinks.get(), style, 0, 0));
}

}  // namespace qvorn::formula
