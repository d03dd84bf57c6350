#pragma once

// Parsed-expression tokens (of FORMULA, SHRFMLA, ARRAY and NAME, every BIFF version) to
// formula text in A1 or R1C1 style.
//
// The tokens are a reverse-Polish program; decoding runs it with texts in place of
// values. Every read is checked against the bytes given. A token that cannot be read
// (unknown, cut short, or pointing at a name or sheet the tables do not hold) makes the
// whole text the marker kUndecoded followed by the reason: never a formula that looks
// right but is not.

#include <cstdint>
#include <span>
#include <string>

#include "formula/reference_text.h"
#include "model/formula_links.h"

namespace qvorn::formula {

inline constexpr const char* kUndecoded = "#UNDECODED: ";

struct DecodeContext {
  int biffVersion = 8;  // 2, 3, 4, 5 (also BIFF7) or 8
  ReferenceStyle style = ReferenceStyle::A1;
  // The cell relative references are taken from (the formula's own cell; A1 for names).
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  const model::FormulaLinks* links = nullptr;  // names and external sheets; none: such tokens fail
};

// "=" and the formula's text, or kUndecoded and the reason.
std::string decodeFormula(std::span<const std::uint8_t> expression, std::span<const std::uint8_t> extra,
                          const DecodeContext& context);

// Whether a text from decodeFormula is the marker of a formula that could not be read.
inline bool isUndecoded(const std::string& text) { return text.rfind(kUndecoded, 0) == 0; }

// A number as a formula writes it: shortest exact form, Excel's exponent form.
std::string numberText(double value);

}  // namespace qvorn::formula
