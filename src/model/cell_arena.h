#pragma once

// CellArena: the memory behind a cell store's rows.
//
// A sheet of a million cells has tens of thousands of rows, each a small array of
// 16-byte records; one heap block per row costs a malloc and a free each and scatters
// the rows. The arena cuts row arrays from large chunks instead: a bump pointer, a free
// list per array size for arrays given back, and every chunk released at once. The
// store's row tables come from the same chunks. Chunks start small (a sheet of a few
// cells stays small) and double up to a few megabytes; the large ones are mapped
// directly, their pages coming as they are written. The shared string table keeps its
// texts in an arena of its own, as unaligned pieces (allocateUnaligned).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvorn::model {

class CellArena {
 public:
  // Arrays hold 1 to kMaxCount records of kRecordSize bytes.
  static constexpr std::size_t kRecordSize = 16;
  static constexpr std::size_t kMaxCount = 256;

  CellArena() = default;
  CellArena(const CellArena&) = delete;
  CellArena& operator=(const CellArena&) = delete;
  ~CellArena() { release(); }

  // Room for `count` records, 16-byte aligned; throws std::bad_alloc.
  void* allocate(std::size_t count);
  // `bytes` of room (a multiple of 16), 16-byte aligned, kept until release().
  void* allocateBytes(std::size_t bytes);
  // `bytes` of room with no alignment (the bytes of a text), kept until release().
  void* allocateUnaligned(std::size_t bytes);
  // Gives back an array that allocate(count) answered.
  void deallocate(void* array, std::size_t count) noexcept;
  // Releases every chunk: every array handed out is gone.
  void release() noexcept;

 private:
  struct Chunk {
    void* base;
    std::size_t size;
    bool mapped;
  };
  struct FreeArray {
    FreeArray* next;
  };

  void addChunk(std::size_t atLeast);
  // Moves the bump pointer up to the next record boundary, after unaligned room.
  void alignNext() noexcept;

  std::vector<Chunk> chunks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t nextChunkSize_ = 0;
  std::array<FreeArray*, kMaxCount + 1> free_{};
};

}  // namespace qvorn::model
