#pragma once

// Counts every heap allocation of the program that includes this header, so that a
// benchmark can report the most heap a piece of work held at once. It replaces the
// global operator new and delete: include it in exactly one source file per program
// (each benchmark program is one file).

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qvorn::bench {

inline std::atomic<std::size_t> heapNow{0};
inline std::atomic<std::size_t> heapPeak{0};

inline void countAllocation(void* p) {
  std::size_t now = heapNow.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Runs work() and answers the most heap it held at once beyond what was held before.
template <class Work>
std::size_t peakHeapOf(Work&& work) {
  std::size_t before = heapNow.load();
  heapPeak.store(before);
  work();
  return heapPeak.load() - before;
}

}  // namespace qvorn::bench

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  qvorn::bench::countAllocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  qvorn::bench::heapNow.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
