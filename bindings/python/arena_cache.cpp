#include "arena_cache.h"

#include <Python.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>

namespace qvorn::python {

namespace {

// The allocator calls these with the interpreter lock held: no lock of our own.
constexpr std::size_t kMaxArenas = 256;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

struct Cache {
  PyObjectArenaAllocator previous{};
  bool installed = false;
  std::size_t bound = 0;
  std::size_t count = 0;
  std::array<void*, kMaxArenas> arenas{};
  std::array<std::size_t, kMaxArenas> sizes{};
};

Cache& cache() {
  static Cache* instance = new Cache();  // lives as long as the interpreter
  return *instance;
}

void* allocate(void*, std::size_t size) {
  Cache& c = cache();
  for (std::size_t i = c.count; i-- > 0;) {
    if (c.sizes[i] != size) continue;
    void* arena = c.arenas[i];
    --c.count;
    c.arenas[i] = c.arenas[c.count];
    c.sizes[i] = c.sizes[c.count];
    return arena;
  }
  void* arena = c.previous.alloc(c.previous.ctx, size);
  // A new arena is filled object by object: its pages are made present in one call rather
  // than a fault each (4 KiB pages; a kernel without the call makes them on first touch).
  // The interpreter's arenas are mapped on page boundaries.
  if (arena != nullptr && reinterpret_cast<std::uintptr_t>(arena) % 4096 == 0) {
    madvise(arena, size, MADV_POPULATE_WRITE);
  }
  return arena;
}

void release(void*, void* arena, std::size_t size) {
  Cache& c = cache();
  if (c.count < c.bound) {
    c.arenas[c.count] = arena;
    c.sizes[c.count] = size;
    ++c.count;
    return;
  }
  c.previous.free(c.previous.ctx, arena, size);
}

}  // namespace

void keepFreedArenas(std::size_t arenas) {
  Cache& c = cache();
  c.bound = arenas < kMaxArenas ? arenas : kMaxArenas;
  while (c.count > c.bound) {
    --c.count;
    c.previous.free(c.previous.ctx, c.arenas[c.count], c.sizes[c.count]);
  }
  if (c.installed) return;
  PyObject_GetArenaAllocator(&c.previous);
  PyObjectArenaAllocator mine{nullptr, &allocate, &release};
  PyObject_SetArenaAllocator(&mine);
  c.installed = true;
}

std::size_t heldArenas() { return cache().count; }

}  // namespace qvorn::python
