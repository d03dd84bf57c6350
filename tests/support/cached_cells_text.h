#pragma once

// The values an external book caches of its sheets as one line of text, for comparing
// caches in a test's message: "sheet 1: 3,0 n1.5 | 3,1 s'abc' | 3,2 b1 | 3,3 e7 | 4,0 -;".

#include <cstdio>
#include <string>

#include "model/formula_links.h"

namespace qvorn::testing {

inline std::string cachedCellText(const model::CachedCell& cell) {
  using Kind = model::CachedCell::Kind;
  std::string out = std::to_string(cell.row) + "," + std::to_string(cell.col) + " ";
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", cell.number);
  switch (cell.kind) {
    case Kind::Empty: return out + "-";
    case Kind::Number: return out + "n" + number;
    case Kind::Text: return out + "s'" + cell.text + "'";
    case Kind::Boolean: return out + "b" + number;
    case Kind::Error: return out + "e" + number;
  }
  return out + "?";
}

inline std::string cacheText(const model::ExternalBook& book) {
  std::string out;
  for (const model::CachedSheet& sheet : book.cache) {
    out += "sheet " + std::to_string(sheet.sheet) + ":";
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
      out += (i == 0 ? " " : " | ") + cachedCellText(sheet.cells[i]);
    }
    out += ";";
  }
  return out;
}

}  // namespace qvorn::testing
