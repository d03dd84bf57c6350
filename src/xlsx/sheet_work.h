#pragma once

// What parsing a worksheet part leaves for the step that joins it to the workbook. A
// sheet is parsed into its own cell store without touching anything it shares with
// other sheets, so sheets can be parsed on separate threads; its texts (into the shared
// strings) and formulas (compiled in the workbook's link tables, which they may extend)
// are then applied one sheet after another, in sheet order, so the model is the same
// whatever the number of threads.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/conditional_format.h"
#include "model/data_validation.h"
#include "model/sheet_formulas.h"

namespace qvorn::xlsx {

struct SheetWork {
  // A text cell, placed with a provisional value: its text (model text, in `textBytes`)
  // goes into the shared strings.
  struct Text {
    std::uint16_t row;
    std::uint8_t col;
    std::uint8_t type;  // XlCellType
    std::int32_t format;
    std::uint32_t chunk, offset, length;  // where in textBytes
  };
  struct Formula {
    enum class Kind : std::uint8_t { Own, SharedFirst, SharedMember, Array, ArrayMember };
    std::uint16_t row;
    std::uint8_t col;
    Kind kind;
    bool cached;               // the cell holds the formula's result
    std::string text;          // Own, SharedFirst, Array: model text
    model::FormulaRange range;  // SharedFirst, Array: the group's range; ArrayMember: its first cell
    std::int64_t shared = -1;  // SharedFirst, SharedMember: the group's si
  };
  // A data validation rule read but for its tokens: its formulas' texts are compiled at
  // the first cell of its first range when the sheet is joined.
  struct Validation {
    model::CDataValidation rule;
    std::string formula1, formula2;  // model text; empty: none
  };
  // A conditional format read but for its rules' tokens and formats: the formulas are
  // compiled at the first cell of its first range, the dxf looked up, when the sheet is joined.
  struct ConditionRule {
    model::CConditionalRule rule;
    std::string formula1, formula2;  // model text; empty: none
    std::vector<std::string> values;  // a scale's, bar's or icon set's thresholds' val texts, in order
    std::int64_t dxf = -1;           // among the styles part's dxfs; -1: none
    std::int64_t priority = 0;       // the rules of a format are kept in this order
  };
  struct Condition {
    model::CConditionalFormat format;  // its ranges
    std::vector<ConditionRule> rules;
  };
  std::vector<Text> texts;         // in the part's order
  // The texts' bytes, in chunks of 1 MiB or one text's size: a sheet of a million texts
  // in place costs their bytes, not a string object and a heap block each, and never a
  // copy of all of them while a buffer grows.
  std::vector<std::string> textBytes;
  std::vector<Formula> formulas;   // in the part's order
  std::vector<Validation> validations;  // in the part's order
  std::vector<Condition> conditions;    // in the part's order
  std::optional<model::FormulaRange> filterRange;  // the AutoFilter's range, for its _FilterDatabase name
  std::map<std::string, std::size_t> warnings;

  void warn(const std::string& what) { ++warnings[what]; }

  void addText(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t format, std::string_view text) {
    constexpr std::size_t kChunk = 1 << 20;
    if (textBytes.empty() || textBytes.back().capacity() - textBytes.back().size() < text.size()) {
      textBytes.emplace_back().reserve(std::max(kChunk, text.size()));
    }
    std::string& chunk = textBytes.back();
    texts.push_back({row, col, type, format, static_cast<std::uint32_t>(textBytes.size() - 1),
                     static_cast<std::uint32_t>(chunk.size()), static_cast<std::uint32_t>(text.size())});
    chunk.append(text);
  }
  std::string_view textOf(const Text& text) const {
    return std::string_view(textBytes[text.chunk]).substr(text.offset, text.length);
  }
};

}  // namespace qvorn::xlsx
