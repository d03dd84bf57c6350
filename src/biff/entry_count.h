#pragma once

// Records that hold a count and then fixed-size entries: the count is a claim of the
// file, so only the entries the body really holds are read.

#include <algorithm>
#include <cstddef>

#include "biff/body_reader.h"

namespace qvorn::biff {

// The number of whole `entrySize`-byte entries from offset `first`, at most `count`.
inline std::size_t entriesPresent(const BodyReader& body, std::size_t first, std::size_t entrySize, std::size_t count) {
  std::size_t present = body.size() > first ? (body.size() - first) / entrySize : 0;
  return std::min(count, present);
}

}  // namespace qvorn::biff
