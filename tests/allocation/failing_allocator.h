#pragma once

// This test program's allocation failures: while armed, the allocations are counted and
// the N-th fails, on whatever thread it happens. Without the sanitizers (which own
// malloc) malloc, calloc, realloc and the aligned forms are counted and the N-th answers
// null, so that what zlib, expat and iconv allocate inside fails too, and operator new
// (which takes its memory from malloc) throws std::bad_alloc; with them, operator new's
// allocations alone are counted and the N-th throws.

#include <cstdint>

// Under the sanitizers malloc is theirs and cannot be replaced.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVORN_FAILING_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QVORN_FAILING_MALLOC 0
#endif
#endif
#ifndef QVORN_FAILING_MALLOC
#define QVORN_FAILING_MALLOC 1
#endif

namespace qvorn::testing {

// Counts from now; the N-th allocation fails (0: none does).
void armAllocationFailure(std::uint64_t n);
// Stops counting; answers the number of allocations since armAllocationFailure.
std::uint64_t disarmAllocationFailure();
// True when the armed failure happened.
bool allocationFailed();
// Where the armed failure happened: a hash of the calls that led to it (the innermost
// seven), the same for the same place.
std::uint64_t failedSite();
// True when malloc itself is made to fail (the build without the sanitizers).
bool mallocFails();

// Counts one allocation while armed; true when it is the one to fail (operator new's
// and malloc's replacements ask it).
bool failsNow();

}  // namespace qvorn::testing
