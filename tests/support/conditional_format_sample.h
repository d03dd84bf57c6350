#pragma once

// A conditional format the writers' tests share: over B3:B10 and D5 (bounding range
// B3:D10), a cell-value rule between 5 and 9 with a bold, not struck, double-underlined
// font of colour 10, and a formula rule (the cell to the right > 0) with a double bottom
// border of colour 12 and a solid fill of background 13.

#include "model/conditional_format.h"

namespace qvorn::testing {

inline model::CConditionalFormat sampleConditionalFormat() {
  model::CConditionalFormat f;
  f.bound = {2, 9, 1, 3};
  f.ranges = {{2, 9, 1, 1}, {4, 4, 3, 3}};
  model::CConditionalRule between;
  between.comparison = model::CConditionalRule::kBetween;
  between.formula1 = {0x1E, 5, 0};
  between.formula2 = {0x1E, 9, 0};
  between.style.hasFont = true;
  between.style.bold = 1;
  between.style.strike = 0;
  between.style.underline = 2;
  between.style.fontColor = 10;
  model::CConditionalRule expression;
  expression.type = model::CConditionalRule::kFormula;
  expression.formula1 = {0x4C, 0, 0, 1, 0xC0, 0x1E, 0, 0, 0x0D};  // ptgRefN one column right, > 0
  expression.style.hasBorders = true;
  expression.style.borders[model::CConditionalStyle::kBottom] = {true, 6, 12};
  expression.style.hasFill = true;
  expression.style.patternSet = expression.style.backSet = true;
  expression.style.pattern = 1;
  expression.style.back = 13;
  f.rules = {between, expression};
  return f;
}

}  // namespace qvorn::testing
