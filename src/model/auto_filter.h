#pragma once

// A sheet's AutoFilter: its drop-down columns and the criteria of those filtered. The
// filtered range itself is the sheet's built-in _FilterDatabase name, as every format keeps
// it; the rows a filter hid are the rows' own Hidden flags.

#include <cstdint>
#include <string>
#include <vector>

namespace qvorn::model {

// One comparison of a filter column.
struct CFilterCriterion {
  enum class Kind : std::uint8_t { None, Number, Text, Boolean, Error, Blanks, NonBlanks };
  // BIFF's comparison codes: 1 <, 2 =, 3 <=, 4 >, 5 <>, 6 >=.
  enum Comparison : std::uint8_t { kLess = 1, kEqual, kLessOrEqual, kGreater, kNotEqual, kGreaterOrEqual };

  Kind kind = Kind::None;
  std::uint8_t comparison = kEqual;
  double number = 0;  // Number; the value of Boolean (0 or 1) and Error (its code)
  std::string text;   // Text, in the ANSI code page; * and ? are wildcards

  friend bool operator==(const CFilterCriterion&, const CFilterCriterion&) = default;
};

struct CFilterColumn {
  std::uint16_t column = 0;  // counted from the filtered range's first column
  bool joinWithOr = false;   // the two criteria: either holds (else both)
  // A top or bottom N filter: the largest (top) or smallest values, N items or N percent.
  bool topN = false;
  bool top = true;
  bool percent = false;
  std::uint16_t count = 0;
  CFilterCriterion first;
  CFilterCriterion second;

  friend bool operator==(const CFilterColumn&, const CFilterColumn&) = default;
};

struct CAutoFilter {
  bool present = false;          // the sheet shows the drop-down buttons
  std::uint16_t buttons = 0;     // how many columns have one
  bool filtering = false;        // some rows are hidden by the filter
  std::vector<CFilterColumn> columns;  // the filtered columns only

  friend bool operator==(const CAutoFilter&, const CAutoFilter&) = default;
};

}  // namespace qvorn::model
