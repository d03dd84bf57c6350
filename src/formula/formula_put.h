#pragma once

// A formula text given to a cell by the host: compiled in the workbook's tables and
// stored as the cell's tokens, with no result until a program calculates it.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/cell_store.h"

namespace qvorn::formula {

// The cell's new formula from `text` ("=..."): empty on success, else the reason (the
// cell and the workbook's tables then are as they were).
std::string putCellFormula(model::CCellStore& store, std::uint16_t row, std::uint8_t col, std::string_view text);

// Lets the cell objects' Formula put compile through putCellFormula.
void installFormulaCompiler();

}  // namespace qvorn::formula
