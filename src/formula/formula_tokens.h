#pragma once

// A parse tree to BIFF8 tokens in reverse-Polish order: each reference, name and
// function token gets the class its place asks for, IF and CHOOSE their jump
// attributes, a one-argument SUM its attribute form, white space its attribute tokens,
// and a formula calling a volatile function the volatile mark at its start.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/formula_compiler.h"
#include "formula/formula_syntax.h"

namespace qvorn::formula {

struct EmittedTokens {
  std::vector<std::uint8_t> bytes;  // the expression, then the constant arrays' data
  std::size_t expression = 0;
  bool volatileMark = false;
};

EmittedTokens emitTokens(const syntax::Tree& tree, FormulaKind kind);

}  // namespace qvorn::formula
