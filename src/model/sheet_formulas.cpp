#include "model/sheet_formulas.h"

#include <algorithm>

namespace qvorn::model {

namespace {

std::uint32_t groupKey(SheetFormulas::GroupKind kind, std::uint16_t row, std::uint8_t col) {
  return (std::uint32_t{row} << 9) | (std::uint32_t{col} << 1) | (kind == SheetFormulas::GroupKind::Array ? 1u : 0u);
}

}  // namespace

std::uint32_t SheetFormulas::store(std::span<const std::uint8_t> bytes) {
  auto offset = static_cast<std::uint32_t>(bytes_.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return offset;
}

FormulaTokens SheetFormulas::tokensAt(std::uint32_t offset, std::uint16_t size, std::uint16_t expression) const {
  FormulaTokens tokens;
  tokens.bytes = std::span<const std::uint8_t>(bytes_).subspan(offset, size);
  tokens.expression = std::min(expression, size);
  return tokens;
}

void SheetFormulas::addCell(std::uint16_t row, std::uint8_t col, std::span<const std::uint8_t> bytes,
                            std::uint16_t expression) {
  // A record holds at most a few kilobytes, so its tokens always fit the 16-bit size.
  auto size = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF));
  std::uint32_t key = keyOf(row, col);
  if (!cells_.empty() && cells_.back().key >= key) sorted_ = false;
  cells_.push_back(Entry{key, store(bytes.first(size)), size, expression});
}

void SheetFormulas::addGroup(GroupKind kind, const FormulaRange& range, std::span<const std::uint8_t> bytes,
                             std::uint16_t expression) {
  auto size = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF));
  groupIndex_[groupKey(kind, range.firstRow, range.firstCol)] = static_cast<std::uint32_t>(groups_.size());
  groups_.push_back(StoredGroup{range, store(bytes.first(size)), size, expression});
}

void SheetFormulas::addTable(const DataTable& table) { tables_.push_back(table); }

void SheetFormulas::replaceCell(std::uint16_t row, std::uint8_t col, std::span<const std::uint8_t> bytes,
                                std::uint16_t expression, bool cached) {
  eraseCell(row, col);
  addCell(row, col, bytes, expression);
  if (!cached) uncached_.insert(keyOf(row, col));
}

void SheetFormulas::eraseCell(std::uint16_t row, std::uint8_t col) {
  std::uint32_t key = keyOf(row, col);
  std::erase_if(cells_, [key](const Entry& e) { return e.key == key; });
  uncached_.erase(key);
}

std::optional<FormulaTokens> SheetFormulas::cell(std::uint16_t row, std::uint8_t col) const {
  if (!sorted_) {
    // Stable, so that of two entries for one slot the later stays last.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    sorted_ = true;
  }
  std::uint32_t key = keyOf(row, col);
  // A walk over the sheet asks for the entries in order: the one after the last found is
  // tried first (the last of its key only), before a search.
  std::size_t at = hint_.at.load(std::memory_order_relaxed);
  if (!(at < cells_.size() && cells_[at].key == key && (at + 1 == cells_.size() || cells_[at + 1].key != key))) {
    auto after = std::upper_bound(cells_.begin(), cells_.end(), key,
                                  [](std::uint32_t k, const Entry& e) { return k < e.key; });
    if (after == cells_.begin() || (after - 1)->key != key) return std::nullopt;
    at = static_cast<std::size_t>(after - cells_.begin()) - 1;
  }
  hint_.at.store(at + 1, std::memory_order_relaxed);
  const Entry& e = cells_[at];
  return tokensAt(e.offset, e.size, e.expression);
}

std::optional<SheetFormulas::Group> SheetFormulas::group(GroupKind kind, std::uint16_t row, std::uint8_t col) const {
  auto it = groupIndex_.find(groupKey(kind, row, col));
  if (it == groupIndex_.end()) return std::nullopt;
  const StoredGroup& g = groups_[it->second];
  return Group{g.range, tokensAt(g.offset, g.size, g.expression)};
}

const DataTable* SheetFormulas::table(std::uint16_t row, std::uint8_t col) const {
  for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
    if (it->range.firstRow == row && it->range.firstCol == col) return &*it;
  }
  return nullptr;
}

void SheetFormulas::clear() noexcept {
  bytes_.clear();
  bytes_.shrink_to_fit();
  cells_.clear();
  cells_.shrink_to_fit();
  sorted_ = true;
  groups_.clear();
  groupIndex_.clear();
  tables_.clear();
  links_.reset();
  editable_ = nullptr;
  uncached_.clear();
}

}  // namespace qvorn::model
