// A library to preload (LD_PRELOAD) that lets allocations of a whole process fail, for
// the tests of the command's and Python's answers to running out of memory: the failing
// malloc of failing_malloc.cpp, armed at load from QVORN_FAIL_ALLOCATION=N (the N-th
// allocation of the process fails; 0 only counts) or by the functions below (through
// ctypes). With QVORN_ALLOCATION_COUNT=FILE the count is written to FILE at exit.

#include <cstdio>
#include <cstdlib>

#include "../failing_allocator.h"

using namespace qvorn::testing;

extern "C" {

// 1 when malloc really fails here (0 in the sanitizer builds, which own malloc).
int qvorn_failing_malloc_active() { return mallocFails() ? 1 : 0; }
void qvorn_arm_allocation_failure(unsigned long long n) { armAllocationFailure(n); }
unsigned long long qvorn_disarm_allocation_failure() { return disarmAllocationFailure(); }
int qvorn_allocation_failed() { return allocationFailed() ? 1 : 0; }

}

namespace {

__attribute__((constructor)) void armFromEnvironment() {
  if (const char* n = std::getenv("QVORN_FAIL_ALLOCATION")) armAllocationFailure(std::strtoull(n, nullptr, 10));
}

__attribute__((destructor)) void writeCount() {
  std::uint64_t count = disarmAllocationFailure();
  const char* file = std::getenv("QVORN_ALLOCATION_COUNT");
  if (file == nullptr) return;
  if (FILE* out = std::fopen(file, "w")) {
    std::fprintf(out, "%llu %d\n", static_cast<unsigned long long>(count), allocationFailed() ? 1 : 0);
    std::fclose(out);
  }
}

}  // namespace
