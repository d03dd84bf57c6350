#pragma once

// The one place the BIFF8 writer turns formula text into tokens. Every formula the
// writer cannot copy as read (older versions' tokens, sheets that no longer match the
// link tables, shared formulas whose first cell is gone) comes through here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formula/formula_compiler.h"
#include "model/formula_links.h"

namespace qvorn::biff {

struct CompiledFormula {
  std::vector<std::uint8_t> bytes;  // the expression, then its extra data
  std::uint16_t expression = 0;
};

// BIFF8 tokens for `text` ("=..."), or nothing when the compiler refuses it. `links` is
// the table the written file will hold: sheets and names resolve through it, and the
// sheet entries a reference needs are added to it. `relative` asks for the
// shared-formula form relative to (row, col); `sheet` is the position of the formula's
// sheet (its own names come first), -1 for none.
std::optional<CompiledFormula> compileForWriting(std::string_view text, model::FormulaLinks& links, bool relative,
                                                 std::uint16_t row, std::uint16_t col, std::int32_t sheet = -1,
                                                 formula::FormulaKind kind = formula::FormulaKind::Cell);

}  // namespace qvorn::biff
