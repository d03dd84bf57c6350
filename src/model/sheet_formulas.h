#pragma once

// The formulas of one worksheet as the file holds them: each formula cell's token bytes,
// and the shared, array and table formulas those cells point to, with their ranges.
// Text is made from them only when asked for (formula/), so reading a file pays no more
// than a copy of the bytes.
//
// A cell's entry is found through its key (row and column); entries are appended as the
// reader meets them, which is row order in every file Excel writes, and are put in key
// order only when a lookup finds them out of order. A later entry for the same slot wins.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/formula_links.h"

namespace qvorn::model {

// Token bytes: the parsed expression (`expression` bytes), then the extra data that
// constant arrays and memory areas keep after it.
struct FormulaTokens {
  std::span<const std::uint8_t> bytes;
  std::uint16_t expression = 0;  // how many of `bytes` are the expression

  std::span<const std::uint8_t> expressionBytes() const { return bytes.first(expression); }
  std::span<const std::uint8_t> extraBytes() const { return bytes.subspan(expression); }
};

struct FormulaRange {
  std::uint16_t firstRow = 0;
  std::uint16_t lastRow = 0;
  std::uint8_t firstCol = 0;
  std::uint8_t lastCol = 0;

  bool contains(std::uint32_t row, std::uint32_t col) const {
    return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
  }
};

// A data table (TABLE record): its range, its flags and its input cells.
struct DataTable {
  FormulaRange range;
  std::uint16_t flags = 0;  // bit 2: the single input is a row input; bit 3: two inputs
  std::uint16_t rowInputRow = 0;
  std::uint16_t rowInputCol = 0;
  std::uint16_t colInputRow = 0;
  std::uint16_t colInputCol = 0;
};

class SheetFormulas {
 public:
  enum class GroupKind : std::uint8_t { Shared, Array };

  // Copies the bytes; the first `expression` are the parsed expression.
  void addCell(std::uint16_t row, std::uint8_t col, std::span<const std::uint8_t> bytes, std::uint16_t expression);
  void addGroup(GroupKind kind, const FormulaRange& range, std::span<const std::uint8_t> bytes,
                std::uint16_t expression);
  void addTable(const DataTable& table);
  // A cell's formula given anew (by the host, not the file): it replaces the cell's
  // entry; `cached` false when the cell holds no result of it yet, so a writer marks the
  // formula to be calculated.
  void replaceCell(std::uint16_t row, std::uint8_t col, std::span<const std::uint8_t> bytes, std::uint16_t expression,
                   bool cached);
  void eraseCell(std::uint16_t row, std::uint8_t col);
  // Whether the cell's value is the result of its formula (every formula from a file).
  bool hasCachedValue(std::uint16_t row, std::uint8_t col) const { return uncached_.count(keyOf(row, col)) == 0; }

  std::optional<FormulaTokens> cell(std::uint16_t row, std::uint8_t col) const;
  // The shared or array formula whose first cell is (row, col), with its range.
  struct Group {
    FormulaRange range;
    FormulaTokens tokens;
  };
  std::optional<Group> group(GroupKind kind, std::uint16_t row, std::uint8_t col) const;
  const DataTable* table(std::uint16_t row, std::uint8_t col) const;

  std::size_t cellCount() const noexcept { return cells_.size(); }
  void clear() noexcept;

  // The workbook tables the tokens point into (names, other sheets and books).
  const std::shared_ptr<const FormulaLinks>& links() const noexcept { return links_; }
  // The same tables, for a formula given anew that adds a sheet reference or a name.
  FormulaLinks* editableLinks() noexcept { return editable_; }
  void setLinks(std::shared_ptr<FormulaLinks> links) {
    editable_ = links.get();
    links_ = std::move(links);
  }

 private:
  struct Entry {
    std::uint32_t key;
    std::uint32_t offset;
    std::uint16_t size;
    std::uint16_t expression;
  };
  struct StoredGroup {
    FormulaRange range;
    std::uint32_t offset;
    std::uint16_t size;
    std::uint16_t expression;
  };
  static std::uint32_t keyOf(std::uint16_t row, std::uint8_t col) { return (std::uint32_t{row} << 8) | col; }
  std::uint32_t store(std::span<const std::uint8_t> bytes);
  FormulaTokens tokensAt(std::uint32_t offset, std::uint16_t size, std::uint16_t expression) const;

  std::vector<std::uint8_t> bytes_;
  mutable std::vector<Entry> cells_;
  mutable bool sorted_ = true;
  // Where the next lookup of a walk in order is likely to find its entry; atomic, as
  // readers on several threads may share it, and not copied with the formulas.
  struct Hint {
    std::atomic<std::size_t> at{0};
    Hint() = default;
    Hint(const Hint&) {}
    Hint& operator=(const Hint&) { return *this; }
  };
  mutable Hint hint_;
  std::vector<StoredGroup> groups_;
  // (kind, first cell) -> position in groups_; the later of two wins.
  std::unordered_map<std::uint32_t, std::uint32_t> groupIndex_;
  std::vector<DataTable> tables_;
  std::shared_ptr<const FormulaLinks> links_;
  FormulaLinks* editable_ = nullptr;  // the object links_ points to
  std::unordered_set<std::uint32_t> uncached_;
};

}  // namespace qvorn::model
