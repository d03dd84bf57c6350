#pragma once

// Formula text in A1 style to BIFF8 parsed-expression tokens: the inverse of the
// decoder for operators, constants, cell and area references and built-in functions.
// A text it cannot compile gives the position and the reason, never tokens that mean
// something else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::formula {

struct CompileResult {
  std::vector<std::uint8_t> tokens;  // empty when the text failed
  std::string error;                 // empty on success
  std::size_t errorAt = 0;           // byte offset in the text of the failure
  bool ok() const { return error.empty(); }
};

// `text` with or without its leading "="; strings are in the ANSI code page.
CompileResult compileFormula(std::string_view text);

}  // namespace qvorn::formula
