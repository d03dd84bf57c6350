#include "arena_cache.h"

#include <Python.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace qvorn::python {

namespace {

// The allocator calls these with the interpreter lock held: no lock of our own.
constexpr std::size_t kMaxArenas = 256;

// Arenas are carved from regions reserved on 2 MiB boundaries and marked for transparent
// huge pages, so the kernel makes fresh arena memory present one 2 MiB page per fault
// instead of one 4 KiB page per fault (a large sheet's new texts: some 8,600 faults, half
// the time of making them). Address space only is reserved; memory comes as it is used.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kRegionSize = std::size_t(64) << 20;
constexpr std::size_t kMaxRegions = 1024;

struct Region {
  char* base = nullptr;
  std::size_t used = 0;
};

struct Cache {
  PyObjectArenaAllocator previous{};
  bool installed = false;
  std::size_t bound = 0;
  std::size_t count = 0;
  std::array<void*, kMaxArenas> arenas{};
  std::array<std::size_t, kMaxArenas> sizes{};
  // Regions give arenas of one size only (the interpreter's), the first one asked for.
  std::size_t arenaSize = 0;
  bool regionsFailed = false;
  std::size_t regionCount = 0;
  std::array<Region, kMaxRegions> regions{};
  // Region arenas given back to the system (their memory released, the addresses kept).
  std::vector<void*> emptied;
};

Cache& cache() {
  static Cache* instance = new Cache();  // lives as long as the interpreter
  return *instance;
}

bool inRegion(const Cache& c, const void* arena) {
  auto* at = static_cast<const char*>(arena);
  for (std::size_t i = 0; i < c.regionCount; ++i) {
    if (at >= c.regions[i].base && at < c.regions[i].base + kRegionSize) return true;
  }
  return false;
}

bool reserveRegion(Cache& c) {
  if (c.regionCount == kMaxRegions) return false;
  void* mapped = mmap(nullptr, kRegionSize + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  auto base = (start + kHugePage - 1) & ~(kHugePage - 1);
  // Unmap the unaligned ends, so the region is exactly its aligned span.
  if (base > start) munmap(mapped, base - start);
  std::size_t tail = start + kRegionSize + kHugePage - (base + kRegionSize);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + kRegionSize), tail);
  auto* region = reinterpret_cast<char*>(base);
  madvise(region, kRegionSize, MADV_HUGEPAGE);  // a kernel without them ignores it
  c.regions[c.regionCount++] = Region{region, 0};
  return true;
}

void* fromRegions(Cache& c, std::size_t size) {
  if (c.regionsFailed) return nullptr;
  if (c.arenaSize == 0) {
    if (size == 0 || size > kHugePage || kHugePage % size != 0) {
      c.regionsFailed = true;
      return nullptr;
    }
    c.arenaSize = size;
  }
  if (size != c.arenaSize) return nullptr;
  if (!c.emptied.empty()) {
    void* arena = c.emptied.back();
    c.emptied.pop_back();
    return arena;
  }
  if (c.regionCount == 0 || c.regions[c.regionCount - 1].used == kRegionSize) {
    if (!reserveRegion(c)) {
      c.regionsFailed = true;
      return nullptr;
    }
  }
  Region& region = c.regions[c.regionCount - 1];
  void* arena = region.base + region.used;
  region.used += size;
  return arena;
}

// Returns a freed arena's memory to the system.
void giveBack(Cache& c, void* arena, std::size_t size) {
  if (!inRegion(c, arena)) {
    c.previous.free(c.previous.ctx, arena, size);
    return;
  }
  madvise(arena, size, MADV_DONTNEED);
  try {
    c.emptied.push_back(arena);
  } catch (const std::bad_alloc&) {
    // Not reusable then; its memory is released all the same.
  }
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
  if (void* arena = fromRegions(c, size)) return arena;
  return c.previous.alloc(c.previous.ctx, size);
}

void release(void*, void* arena, std::size_t size) {
  Cache& c = cache();
  if (c.count < c.bound) {
    c.arenas[c.count] = arena;
    c.sizes[c.count] = size;
    ++c.count;
    return;
  }
  giveBack(c, arena, size);
}

}  // namespace

void keepFreedArenas(std::size_t arenas) {
  Cache& c = cache();
  c.bound = arenas < kMaxArenas ? arenas : kMaxArenas;
  while (c.count > c.bound) {
    --c.count;
    giveBack(c, c.arenas[c.count], c.sizes[c.count]);
  }
  if (c.installed) return;
  PyObject_GetArenaAllocator(&c.previous);
  PyObjectArenaAllocator mine{nullptr, &allocate, &release};
  PyObject_SetArenaAllocator(&mine);
  c.installed = true;
}

std::size_t heldArenas() { return cache().count; }

}  // namespace qvorn::python
