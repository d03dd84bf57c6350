#pragma once

// What the BIFF8 writer writes for each formula, decided for the whole workbook before
// the first record: the link tables the file will hold (SUPBOOK, EXTERNNAME,
// EXTERNSHEET, NAME) and, per sheet, each formula cell's tokens and the SHRFMLA, ARRAY
// or TABLE record that follows the first cell of a group.
//
// BIFF8 tokens whose sheets still match the link tables are copied as read. Other
// tokens (older versions, a changed sheet list, a group whose first cell is gone) go
// through their text and the compiler, which may add to the tables, so every formula
// is settled before the globals are written. A formula that cannot be written as
// tokens that mean the same is written as its cached value, and counted.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/formula_links.h"
#include "model/shared_string_table.h"
#include "model/workbook.h"

namespace qvorn::biff {

struct FormulaCounts {
  std::size_t kept = 0;          // tokens copied as read
  std::size_t compiled = 0;      // tokens made from the formula's text
  std::size_t asValues = 0;      // written as the cached value only
  std::size_t namesDropped = 0;  // defined names left out (their formula did not compile)
  std::size_t validationsDropped = 0;  // data validation rules left out (the same)
  std::size_t conditionsDropped = 0;   // conditional format rules left out (the same)
};

// FORMULA option flags.
inline constexpr std::uint16_t kFormulaAlwaysCalc = 0x0001;
inline constexpr std::uint16_t kFormulaCalcOnLoad = 0x0002;
inline constexpr std::uint16_t kFormulaShared = 0x0008;

struct PlannedFormula {
  std::uint32_t offset = 0;  // of the tokens in the sheet plan's bytes
  std::uint16_t size = 0;
  std::uint16_t expression = 0;
  std::uint16_t flags = 0;
};

// A record written right after a formula cell's FORMULA: SHRFMLA, ARRAY or TABLE.
struct FollowerRecord {
  std::uint16_t id = 0;
  std::vector<std::uint8_t> body;
};

struct SheetFormulaPlan {
  std::vector<std::uint8_t> bytes;
  // By key, in the cell store's order (the order the cells are planned in); a cell
  // without an entry is written as its value.
  std::vector<std::pair<std::uint32_t, PlannedFormula>> cells;
  std::unordered_map<std::uint32_t, FollowerRecord> followers;

  static std::uint32_t keyOf(std::uint16_t row, std::uint8_t col) { return (std::uint32_t{row} << 8) | col; }
  const PlannedFormula* find(std::uint16_t row, std::uint8_t col) const {
    std::uint32_t key = keyOf(row, col);
    auto it = std::lower_bound(cells.begin(), cells.end(), key,
                               [](const auto& entry, std::uint32_t k) { return entry.first < k; });
    return it != cells.end() && it->first == key ? &it->second : nullptr;
  }
  const FollowerRecord* follower(std::uint16_t row, std::uint8_t col) const {
    auto it = followers.find(keyOf(row, col));
    return it == followers.end() ? nullptr : &it->second;
  }
  std::span<const std::uint8_t> tokens(const PlannedFormula& f) const {
    return std::span<const std::uint8_t>(bytes).subspan(f.offset, f.size);
  }
};

// A formula cell's cached result as FORMULA holds it: eight bytes, and the text a
// STRING record carries after it. `cached` is false when the cell holds no result.
struct CachedResult {
  std::uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::optional<std::string> text;
  bool cached = true;
};
CachedResult cachedResult(const model::CellView& cell, const SharedStringTable& strings);

class FormulaPlan {
 public:
  explicit FormulaPlan(const CWorkbook& book);

  const model::FormulaLinks& links() const noexcept { return links_; }
  const SheetFormulaPlan& sheet(std::size_t index) const { return sheets_.at(index); }
  const FormulaCounts& counts() const noexcept { return counts_; }
  // Whether a formula goes out without a result, so the workbook must be recalculated
  // when it is opened.
  bool needsRecalculation() const noexcept { return needsRecalculation_; }
  // Whether the file's link tables are the ones read, so that tokens read with them (of
  // cells, names, data validation) mean the same in the new file.
  bool keepsLinks() const noexcept { return keepsLinks_; }
  void countValidationDropped() const noexcept { ++counts_.validationsDropped; }
  void countConditionDropped() const noexcept { ++counts_.conditionsDropped; }

 private:
  void compileNames(const CWorkbook& book);

  model::FormulaLinks links_;
  std::vector<SheetFormulaPlan> sheets_;
  mutable FormulaCounts counts_;
  bool needsRecalculation_ = false;
  bool keepsLinks_ = false;
};

}  // namespace qvorn::biff
