#include "formula/formula_put.h"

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
  // The workbook's tables, in step with its sheets (a sheet without formulas gets them
  // here), and the position of this cell's sheet for its own names.
  std::int32_t sheet = -1;
  if (links != nullptr && links->followSheets) sheet = links->followSheets(&store);
  links = store.formulas().editableLinks();
  // A sheet of an earlier version without formulas yet takes BIFF8 ones that need no
  // tables, as a sheet of no workbook.
  if (links != nullptr && links->biffVersion != 8 && store.formulas().cellCount() == 0) {
    store.formulas().setLinks(nullptr);
    links = nullptr;
    sheet = -1;
  }
  // The sheet's tokens are all of one layout; an earlier version's cannot take BIFF8 ones.
  if (links != nullptr && links->biffVersion != 8) {
    return "the workbook's formulas are of an earlier file version";
  }
  // A text that fails adds nothing to the tables.
  CompileContext context;
  context.row = row;
  context.col = col;
  context.links = links;
  context.sheet = sheet;
  CompileResult r = compileFormula(text, context);
  if (!r.ok()) return r.error + " (at character " + std::to_string(r.errorAt + 1) + ")";
  store.setValue(row, col, automation::Variant());
  store.setType(row, col, model::xlCellTypeNumberFormula);
  store.formulas().replaceCell(row, col, r.tokens, static_cast<std::uint16_t>(r.expression), false);
  store.markFormula(row, col);
  return {};
}

void installFormulaCompiler() { model::setFormulaCompiler(&putCellFormula); }

}  // namespace qvorn::formula
