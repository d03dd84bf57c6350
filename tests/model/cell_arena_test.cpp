#include "model/cell_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace qvorn::model {
namespace {

struct Handed {
  std::uint8_t* bytes;
  std::size_t count;
  std::uint8_t fill;
};

// Many arrays of every size, across small heap chunks and large mapped ones: each keeps
// its own bytes, none overlaps another, and all are 16-byte aligned.
TEST(CellArena, ArraysAcrossEveryChunkKeepTheirBytes) {
  CellArena arena;
  std::vector<Handed> handed;
  std::size_t total = 0;
  for (std::size_t i = 0; total < (std::size_t{24} << 20); ++i) {
    std::size_t count = 1 + (i * 37) % CellArena::kMaxCount;
    auto* bytes = static_cast<std::uint8_t*>(arena.allocate(count));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 16, 0u);
    auto fill = static_cast<std::uint8_t>(i * 131);
    std::memset(bytes, fill, count * CellArena::kRecordSize);
    handed.push_back({bytes, count, fill});
    total += count * CellArena::kRecordSize;
  }
  for (const Handed& h : handed) {
    for (std::size_t b = 0; b < h.count * CellArena::kRecordSize; ++b) ASSERT_EQ(h.bytes[b], h.fill);
  }
}

// Unaligned room for texts between arrays: the arrays stay 16-byte aligned and every
// piece keeps its bytes.
TEST(CellArena, UnalignedRoomBesideArrays) {
  CellArena arena;
  std::vector<Handed> handed;
  for (std::size_t i = 0; i < 200000; ++i) {
    bool text = i % 3 != 0;
    std::size_t bytes = text ? i % 41 : CellArena::kRecordSize * (1 + i % 5);
    auto* room = static_cast<std::uint8_t*>(text ? arena.allocateUnaligned(bytes) : arena.allocate(1 + i % 5));
    if (!text) {
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(room) % 16, 0u);
    }
    auto fill = static_cast<std::uint8_t>(i * 131);
    if (bytes > 0) std::memset(room, fill, bytes);
    handed.push_back({room, bytes, fill});
  }
  for (const Handed& h : handed) {
    for (std::size_t b = 0; b < h.count; ++b) ASSERT_EQ(h.bytes[b], h.fill);
  }
}

TEST(CellArena, GivenBackArraysAreReusedForTheirSizeOnly) {
  CellArena arena;
  void* four = arena.allocate(4);
  void* eight = arena.allocate(8);
  arena.deallocate(four, 4);
  arena.deallocate(eight, 8);
  EXPECT_EQ(arena.allocate(8), eight);
  void* another = arena.allocate(8);
  EXPECT_NE(another, eight);
  EXPECT_NE(another, four);
  EXPECT_EQ(arena.allocate(4), four);
  arena.deallocate(nullptr, 4);  // nothing to give back
  std::set<void*> fresh{arena.allocate(4), arena.allocate(4)};
  EXPECT_EQ(fresh.count(four), 0u);
}

TEST(CellArena, RefusesSizesOutsideTheRowAndStartsAgainAfterRelease) {
  CellArena arena;
  EXPECT_THROW(arena.allocate(0), std::bad_alloc);
  EXPECT_THROW(arena.allocate(CellArena::kMaxCount + 1), std::bad_alloc);
  void* block = arena.allocateBytes(12 * 1024);
  std::memset(block, 0xAB, 12 * 1024);
  arena.deallocate(arena.allocate(3), 3);
  arena.release();
  auto* again = static_cast<std::uint8_t*>(arena.allocate(3));  // no stale free list after release
  std::memset(again, 0, 3 * CellArena::kRecordSize);
}

}  // namespace
}  // namespace qvorn::model
