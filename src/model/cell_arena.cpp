#include "model/cell_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Room not handed out is poisoned, so that a stale row pointer is caught as it would be
// with one heap block per row.
#define QVORN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QVORN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QVORN_POISON(p, n) ((void)(p), (void)(n))
#define QVORN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qvorn::model {

namespace {

constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kLargestChunk = std::size_t{4} << 20;
// Chunks from this size on are mapped directly and given back whole on release. Their
// pages come as the cells are written (4 KiB pages, no huge pages, nothing made present
// ahead): the kernel hands those out from memory it has at hand, while a 2 MiB page needs
// a whole free 2 MiB block, which in a virtual machine whose free memory goes back to
// the host is one the host must first back again, several milliseconds a page.
constexpr std::size_t kMappedChunk = std::size_t{256} << 10;

void* mapChunk(std::size_t size) {
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

}  // namespace

void* CellArena::allocate(std::size_t count) {
  if (count == 0 || count > kMaxCount) throw std::bad_alloc();
  if (FreeArray* reused = free_[count]) {
    QVORN_UNPOISON(reused, count * kRecordSize);
    free_[count] = reused->next;
    return reused;
  }
  return allocateBytes(count * kRecordSize);
}

void CellArena::alignNext() noexcept {
  // Chunks start 16-byte aligned (malloc and mmap both give that).
  std::size_t pad = (kRecordSize - reinterpret_cast<std::uintptr_t>(next_) % kRecordSize) % kRecordSize;
  next_ += std::min(pad, static_cast<std::size_t>(end_ - next_));
}

void* CellArena::allocateBytes(std::size_t bytes) {
  bytes = (bytes + kRecordSize - 1) / kRecordSize * kRecordSize;
  alignNext();
  if (static_cast<std::size_t>(end_ - next_) < bytes) addChunk(bytes);
  void* room = next_;
  next_ += bytes;
  QVORN_UNPOISON(room, bytes);
  return room;
}

void* CellArena::allocateUnaligned(std::size_t bytes) {
  if (static_cast<std::size_t>(end_ - next_) < bytes) addChunk(bytes);
  void* room = next_;
  next_ += bytes;
  QVORN_UNPOISON(room, bytes);
  return room;
}

void CellArena::deallocate(void* array, std::size_t count) noexcept {
  if (array == nullptr || count == 0 || count > kMaxCount) return;
  auto* entry = static_cast<FreeArray*>(array);
  entry->next = free_[count];
  free_[count] = entry;
  QVORN_POISON(array, count * kRecordSize);
}

void CellArena::addChunk(std::size_t atLeast) {
  // The rest of the current chunk is given to the free lists, so no room is lost.
  alignNext();
  while (static_cast<std::size_t>(end_ - next_) >= kRecordSize) {
    std::size_t count = std::min(static_cast<std::size_t>(end_ - next_) / kRecordSize, kMaxCount);
    QVORN_UNPOISON(next_, count * kRecordSize);
    deallocate(next_, count);
    next_ += count * kRecordSize;
  }
  std::size_t size = std::max({kFirstChunk, nextChunkSize_, atLeast});
  chunks_.reserve(chunks_.size() + 1);
  Chunk chunk{nullptr, size, size >= kMappedChunk};
  if (chunk.mapped) {
    chunk.base = mapChunk(size);
    if (chunk.base == nullptr) throw std::bad_alloc();
  } else {
    chunk.base = std::malloc(size);
    if (chunk.base == nullptr) throw std::bad_alloc();
  }
  chunks_.push_back(chunk);
  next_ = static_cast<std::byte*>(chunk.base);
  end_ = next_ + size;
  QVORN_POISON(next_, size);
  nextChunkSize_ = std::min(size * 2, kLargestChunk);
}

void CellArena::release() noexcept {
  for (const Chunk& chunk : chunks_) {
    QVORN_UNPOISON(chunk.base, chunk.size);
    if (chunk.mapped) {
      ::munmap(chunk.base, chunk.size);
    } else {
      std::free(chunk.base);
    }
  }
  chunks_.clear();
  next_ = end_ = nullptr;
  nextChunkSize_ = 0;
  free_.fill(nullptr);
}

}  // namespace qvorn::model
