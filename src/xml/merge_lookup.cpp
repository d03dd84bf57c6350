#include "xml/merge_lookup.h"

#include <algorithm>

namespace qvorn::xml {

MergeLookup::MergeLookup(const model::CMergedCells& merged) {
  byFirstRow_.reserve(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const model::CMergedCell& m = merged.at(i);
    Range r{static_cast<std::uint16_t>(m.FirstRow), static_cast<std::uint16_t>(m.LastRow),
            static_cast<std::uint8_t>(m.FirstCol), static_cast<std::uint8_t>(m.LastCol), static_cast<std::uint32_t>(i)};
    if (r.firstRow <= r.lastRow && r.firstCol <= r.lastCol) byFirstRow_.push_back(r);
  }
  std::stable_sort(byFirstRow_.begin(), byFirstRow_.end(),
                   [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
}

void MergeLookup::enterRow(std::uint16_t row) {
  std::erase_if(active_, [row](const Range& r) { return r.lastRow < row; });
  for (; nextToEnter_ < byFirstRow_.size() && byFirstRow_[nextToEnter_].firstRow <= row; ++nextToEnter_) {
    const Range& r = byFirstRow_[nextToEnter_];
    if (r.lastRow < row) continue;  // ended above this row
    auto at = std::upper_bound(active_.begin(), active_.end(), r.order,
                               [](std::uint32_t order, const Range& a) { return order < a.order; });
    active_.insert(at, r);
  }
  currentRow_ = row;
}

MergePlacement MergeLookup::place(std::uint16_t row, std::uint8_t col) {
  if (row != currentRow_) enterRow(row);
  for (const Range& r : active_) {
    if (col < r.firstCol || col > r.lastCol) continue;
    if (row != r.firstRow || col != r.firstCol) return {MergePlacement::Covered, 0, 0};
    return {MergePlacement::TopLeft, r.lastCol - r.firstCol, r.lastRow - r.firstRow};
  }
  return {};
}

std::vector<CellPosition> MergeLookup::topLefts() const {
  std::vector<CellPosition> corners;
  corners.reserve(byFirstRow_.size());
  for (const Range& r : byFirstRow_) corners.push_back({r.firstRow, r.firstCol});
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  return corners;
}

}  // namespace qvorn::xml
