#pragma once

// Where a formula cell's formula is kept (its own tokens, a shared or array formula, a
// data table) and a defined name's formula text, for writers that spell formulas in
// another format's way. formula/ installs both functions (the model holds tokens but
// cannot read them); without them every cell reads as None and every name as empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/sheet_formulas.h"

namespace qvorn {
struct CWorkbook;
}

namespace qvorn::model {

class CCellStore;

struct FormulaPlacement {
  enum class Kind : std::uint8_t {
    None,     // no formula
    Own,      // tokens of its own
    Shared,   // a cell of the shared formula whose first cell is the anchor
    Array,    // a cell of the array formula whose first cell is the anchor
    Table,    // a cell of the data table `table`
    Missing,  // points at a shared formula, array or table the file does not hold
  };
  Kind kind = Kind::None;
  std::uint16_t anchorRow = 0;
  std::uint8_t anchorCol = 0;
  FormulaRange range;                 // Shared and Array
  const DataTable* table = nullptr;   // Table
};

using FormulaPlacementFunction = FormulaPlacement (*)(const CCellStore& store, std::uint16_t row, std::uint8_t col);
// The formula ("=...", or the undecoded marker) of the defined name at `index` of the
// workbook's formula links, A1 style.
using NameFormulaFunction = std::string (*)(const CWorkbook& workbook, std::size_t index);
// The path of another file as formulas spell it ("dir\file.xls", or the file alone), from
// the file name as the workbook encodes it.
using BookPathFunction = std::string (*)(std::string_view encoded);
void setFormulaPlacementFunctions(FormulaPlacementFunction placement, NameFormulaFunction name,
                                  BookPathFunction bookPath = nullptr);

FormulaPlacement storedFormulaPlacement(const CCellStore& store, std::uint16_t row, std::uint8_t col);
std::string storedNameFormula(const CWorkbook& workbook, std::size_t index);
std::string storedBookPath(std::string_view encoded);

}  // namespace qvorn::model
