// The allocation count and the failing malloc of failing_allocator.h: linked into the
// allocation test program, and into the library that the command's and Python's tests
// preload (preload/failing_malloc_preload.cpp).

#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <execinfo.h>
#include <cstdio>
#include <cerrno>
#include <dlfcn.h>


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

// The place of the last failing allocation: its innermost frames, hashed.
std::atomic<std::uint64_t> lastSite{0};
void noteSite() {
  void* frames[8];
  int count = backtrace(frames, 8);
  std::uint64_t hash = 1469598103934665603ull;
  for (int i = 1; i < count; ++i) hash = (hash ^ reinterpret_cast<std::uintptr_t>(frames[i])) * 1099511628211ull;
  lastSite = hash;
}

#if QVORN_FAILING_MALLOC
// glibc ends the process when it cannot get the memory to note a thread_local object's
// destructor (__cxa_thread_atexit_impl): no program can answer that failure, so the
// allocations made there (its first bytes hold the call) are not counted.
std::uintptr_t tlsRegistration = 0;
bool fromTlsRegistration(const void* caller) {
  auto at = reinterpret_cast<std::uintptr_t>(caller);
  return tlsRegistration != 0 && at >= tlsRegistration && at < tlsRegistration + 512;
}
#endif

// The backtrace's own allocations (it loads the unwinder the first time) are not counted.
thread_local bool inBacktrace = false;

}  // namespace

bool failsNow() {
  if (!armed.load(std::memory_order_relaxed) || inBacktrace) return false;
  std::uint64_t number = counted.fetch_add(1) + 1;
  if (number != failAt.load(std::memory_order_relaxed)) return false;
  failed = true;
  inBacktrace = true;
  printBacktrace(number);
  noteSite();
  inBacktrace = false;
  return true;
}

void armAllocationFailure(std::uint64_t n) {
#if QVORN_FAILING_MALLOC
  if (tlsRegistration == 0) tlsRegistration = reinterpret_cast<std::uintptr_t>(dlsym(RTLD_DEFAULT, "__cxa_thread_atexit_impl"));
#endif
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

std::uint64_t failedSite() { return lastSite.load(); }

bool mallocFails() { return QVORN_FAILING_MALLOC != 0; }

}  // namespace qvorn::testing

#if QVORN_FAILING_MALLOC
// glibc's own allocator under its other names: the replacements below count and pass on.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  if (!qvorn::testing::fromTlsRegistration(__builtin_return_address(0)) && qvorn::testing::failsNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  if (!qvorn::testing::fromTlsRegistration(__builtin_return_address(0)) && qvorn::testing::failsNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  // A realloc to nothing frees; any other may fail, leaving P as it was.
  if (size != 0 && qvorn::testing::failsNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  if (qvorn::testing::failsNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}
#endif

