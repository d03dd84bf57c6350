#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <cstdio>

namespace qvorn::testing {
namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> failAt{0};
std::atomic<bool> failed{false};

// QVORN_ALLOCATION_BACKTRACE=N prints the stack of each failing N-th allocation (to
// find where a failure went astray).
void printBacktrace(std::uint64_t number) {
  static const char* wanted = std::getenv("QVORN_ALLOCATION_BACKTRACE");
  if (wanted == nullptr || std::strtoull(wanted, nullptr, 10) != number) return;
  void* frames[40];
  int count = backtrace(frames, 40);
  backtrace_symbols_fd(frames, count, 2);
  static const char kEnd[] = "----\n";
  std::fwrite(kEnd, 1, sizeof kEnd - 1, stderr);
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (armed.load(std::memory_order_relaxed)) {
    std::uint64_t number = counted.fetch_add(1) + 1;
    if (number == failAt.load(std::memory_order_relaxed)) {
      failed = true;
      printBacktrace(number);
      throw std::bad_alloc();
    }
  }
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void armAllocationFailure(std::uint64_t n) {
  counted = 0;
  failed = false;
  failAt = n;
  armed = true;
}

std::uint64_t disarmAllocationFailure() {
  armed = false;
  return counted.load();
}

bool allocationFailed() { return failed.load(); }

}  // namespace qvorn::testing

using qvorn::testing::allocate;

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
