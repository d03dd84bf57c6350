#include "formula/formula_put.h"

#include <optional>

#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "model/cells.h"

namespace qvorn::formula {

std::string putCellFormula(model::CCellStore& store, std::uint16_t row, std::uint8_t col, std::string_view text) {
  if (!store.contains(row, col)) return "no cell there";
  switch (formulaShape(store, row, col)) {
    case model::FormulaShape::ArrayFirst:
    case model::FormulaShape::ArrayMember: return "the cell is part of an array formula";
    case model::FormulaShape::Table: return "the cell is part of a data table";
    default: break;
  }
  model::FormulaLinks* links = store.formulas().editableLinks();
  // The sheet's tokens are all of one layout; an earlier version's cannot take BIFF8 ones.
  if (links != nullptr && links->biffVersion != 8) {
    return "the workbook's formulas are of an earlier file version";
  }
  // Compiled against a copy, so a text that fails adds nothing to the tables.
  std::optional<model::FormulaLinks> working;
  CompileContext context;
  context.row = row;
  context.col = col;
  if (links != nullptr) {
    working = *links;
    context.links = &*working;
  }
  CompileResult r = compileFormula(text, context);
  if (!r.ok()) return r.error + " (at character " + std::to_string(r.errorAt + 1) + ")";
  if (links != nullptr) *links = std::move(*working);
  store.setValue(row, col, automation::Variant());
  store.setType(row, col, model::xlCellTypeNumberFormula);
  store.formulas().replaceCell(row, col, r.tokens, static_cast<std::uint16_t>(r.expression), false);
  store.markFormula(row, col);
  return {};
}

void installFormulaCompiler() { model::setFormulaCompiler(&putCellFormula); }

}  // namespace qvorn::formula
