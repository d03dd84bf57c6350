#include "platform/cfb/directory_tree.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "platform/cfb/directory_order.h"

namespace qvorn::cfb {

namespace {

class TreeBuilder {
 public:
  TreeBuilder(const std::vector<std::uint32_t>& sorted, DirectoryTree& tree, std::uint32_t firstId)
      : sorted_(sorted), tree_(tree), firstId_(firstId) {
    // Splitting at the middle fills every level but the last; when the last is not
    // full, its nodes are red and every path then passes the same number of black nodes.
    std::size_t count = sorted.size();
    bool perfect = std::has_single_bit(count + 1);
    lastDepth_ = static_cast<std::size_t>(std::bit_width(count)) - 1;
    redLastLevel_ = !perfect;
  }

  std::uint32_t build(std::size_t begin, std::size_t end, std::size_t depth) {
    if (begin >= end) return kNoStream;
    std::size_t middle = begin + (end - begin) / 2;
    std::uint32_t index = sorted_[middle];
    TreeLinks& links = tree_.links[index];
    links.left = build(begin, middle, depth + 1);
    links.right = build(middle + 1, end, depth + 1);
    links.color = redLastLevel_ && depth == lastDepth_ ? EntryColor::Red : EntryColor::Black;
    return firstId_ + index;
  }

 private:
  const std::vector<std::uint32_t>& sorted_;
  DirectoryTree& tree_;
  std::uint32_t firstId_;
  std::size_t lastDepth_ = 0;
  bool redLastLevel_ = false;
};

}  // namespace

DirectoryTree buildDirectoryTree(const std::vector<std::u16string_view>& names, std::uint32_t firstId) {
  DirectoryTree tree;
  tree.links.resize(names.size());
  if (names.empty()) return tree;
  std::vector<std::uint32_t> sorted(names.size());
  std::iota(sorted.begin(), sorted.end(), 0u);
  std::sort(sorted.begin(), sorted.end(),
            [&](std::uint32_t a, std::uint32_t b) { return compareElementNames(names[a], names[b]) < 0; });
  tree.root = TreeBuilder(sorted, tree, firstId).build(0, sorted.size(), 0);
  return tree;
}

}  // namespace qvorn::cfb
