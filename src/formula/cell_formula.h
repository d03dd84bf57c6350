#pragma once

// The formula text of a worksheet cell or a defined name, made from the tokens the
// model keeps. A cell of a shared formula is decoded from the shared tokens with its
// own position; a cell of an array formula shows the array's formula; a cell of a data
// table shows TABLE with the table's input cells.

#include <cstdint>
#include <string>

#include "formula/token_decoder.h"
#include "model/workbook.h"

namespace qvorn::formula {

// The cell's formula ("=..."), the undecoded marker, or empty for a cell without one.
std::string cellFormula(const model::CCellStore& store, std::uint16_t row, std::uint8_t col,
                        ReferenceStyle style = ReferenceStyle::A1);
inline std::string cellFormula(const CWorkbook&, const model::CWorksheet& sheet, std::uint16_t row, std::uint8_t col,
                               ReferenceStyle style = ReferenceStyle::A1) {
  return cellFormula(sheet.Cells.store, row, col, style);
}

// What kind of formula the cell holds; for an array, its range.
model::FormulaShape formulaShape(const model::CCellStore& store, std::uint16_t row, std::uint8_t col,
                                 model::FormulaRange* arrayRange = nullptr);

// Lets the model's formula texts (the cell objects' Formula and FormulaR1C1, the writers)
// be made here (the model itself knows no tokens). Called by every control; calling it
// again is harmless.
void installFormulaText();

// How many cells of the sheet hold a formula.
std::size_t formulaCellCount(const model::CWorksheet& sheet);

// The formula of the defined name at `index` (position in the workbook's names).
std::string nameFormula(const CWorkbook& book, std::size_t index, ReferenceStyle style = ReferenceStyle::A1);

// A data validation rule's first or second formula ("=..." or the undecoded marker;
// empty for none), its references taken from the first cell of its first range.
std::string validationFormula(const CWorkbook& book, const model::CDataValidation& rule, bool second);

// A conditional format rule's first or second formula (the same forms), its references
// taken from the first cell of the format's bounding range.
std::string conditionFormula(const CWorkbook& book, const model::CConditionalFormat& format,
                             const model::CConditionalRule& rule, bool second);
// The same seen from the cell at `row`, `col`: the text another format gives the rule
// when its formulas are relative to another cell (.xlsx: its first range's first).
std::string conditionFormulaAt(const CWorkbook& book, const model::CConditionalRule& rule, bool second, std::uint16_t row,
                               std::uint16_t col);

// A chart's reference (a series' name, values, categories or bubble sizes, a linked
// title): "=..." with absolute references, the undecoded marker, or empty for none.
std::string chartFormula(const CWorkbook& book, const std::vector<std::uint8_t>& tokens);

}  // namespace qvorn::formula
