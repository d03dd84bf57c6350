#include "model/table_layout.h"

#include <algorithm>
#include <map>

namespace qvorn::model {

std::vector<ColumnRun> columnRuns(const CColumnFormats& formats) {
  std::vector<ColumnRun> runs;
  std::map<std::uint32_t, std::uint32_t> claimed;  // disjoint spans already given: first -> last
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const CColumnFormat& format = formats.at(i);
    std::uint32_t first = static_cast<std::uint16_t>(format.FirstCol);
    std::uint32_t last = static_cast<std::uint16_t>(format.LastCol);
    if (first > last) continue;
    auto give = [&](std::uint32_t from, std::uint32_t to) {
      runs.push_back({static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to), &format});
    };
    // The claimed spans that meet [first, last] are replaced by one span over all of
    // them; the gaps between them are this format's.
    auto it = claimed.upper_bound(first);
    if (it != claimed.begin() && std::prev(it)->second >= first) --it;
    std::uint32_t cursor = first, unionFirst = first, unionLast = last;
    while (cursor <= last) {
      if (it == claimed.end() || it->first > last) {
        give(cursor, last);
        break;
      }
      if (it->first > cursor) give(cursor, it->first - 1);
      cursor = std::max(cursor, it->second + 1);
      unionFirst = std::min(unionFirst, it->first);
      unionLast = std::max(unionLast, it->second);
      it = claimed.erase(it);
    }
    claimed[unionFirst] = unionLast;
  }
  std::sort(runs.begin(), runs.end(), [](const ColumnRun& a, const ColumnRun& b) { return a.first < b.first; });
  return runs;
}

std::vector<const CRowFormat*> rowFormatsByRow(const CRowFormats& formats) {
  std::vector<const CRowFormat*> rows;
  rows.reserve(formats.size());
  for (std::size_t i = 0; i < formats.size(); ++i) rows.push_back(&formats.at(i));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CRowFormat* a, const CRowFormat* b) { return a->Row < b->Row; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const CRowFormat* a, const CRowFormat* b) { return a->Row == b->Row; }),
             rows.end());
  return rows;
}

}  // namespace qvorn::model
