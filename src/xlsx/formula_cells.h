#pragma once

// The formulas of one sheet's cells as the package writes them: <f> with the text, in
// the shared, array or data table form the model keeps, and the cached result in <v>
// (t="str" for text, "b", "e"). The cells of a shared formula point at its first cell
// (si); the other cells of an array or a data table carry their values alone, as the
// format has them. A formula that cannot be written (formula_spelling.h) leaves its
// cell with the value alone.
//
// Made once per sheet, on the thread that writes it (it puts the sheet's formulas in
// order and numbers the shared formulas); then used from any number of threads.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "model/cell_store.h"
#include "model/workbook.h"
#include "xlsx/formula_spelling.h"

namespace qvorn::xlsx {

class SheetFormulaCells {
 public:
  SheetFormulaCells(const CWorkbook& workbook, const model::CWorksheet& sheet);

  // For a cell with a formula the package can hold: appends the rest of the cell after
  // its reference and style (type, <f>, <v>, the end tag) and answers true. False, with
  // nothing appended, for the cells written with their value alone.
  bool appendCell(std::string& out, const model::CellView& cell) const;

 private:
  struct SharedGroup {
    std::uint32_t index = 0;  // si
    bool writable = false;    // the first cell's text spells
  };
  std::optional<std::string> formulaElement(const model::CellView& cell) const;
  std::optional<std::string> spelledText(const model::CCellStore& store, std::uint16_t row, std::uint8_t col) const;

  const SharedStringTable& strings_;
  FormulaSpelling spelling_;
  std::unordered_map<std::uint32_t, SharedGroup> shared_;  // by first cell: row << 8 | col
};

// Whether some formula cell of the workbook has no cached result, so that readers must
// calculate on opening.
bool formulasWithoutResult(const CWorkbook& workbook);

}  // namespace qvorn::xlsx
