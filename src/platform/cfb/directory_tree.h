#pragma once

// The tree that links the elements of one storage in a directory being written: a
// balanced binary search tree in the format's name order, coloured so that it is a
// valid red-black tree (every level black except a partly filled last level, red).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cfb/format.h"

namespace qvorn::cfb {

struct TreeLinks {
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  EntryColor color = EntryColor::Black;
};

struct DirectoryTree {
  std::vector<TreeLinks> links;  // one per name, in the order the names were given
  std::uint32_t root = kNoStream;
};

// names[i] becomes the directory entry firstId + i; the links hold those ids. The
// names must be distinct in the format's order.
DirectoryTree buildDirectoryTree(const std::vector<std::u16string_view>& names, std::uint32_t firstId);

}  // namespace qvorn::cfb
