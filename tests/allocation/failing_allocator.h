#pragma once

// This test program's operator new: counts the allocations while armed and makes the
// N-th of them throw std::bad_alloc, on whatever thread it happens.

#include <cstdint>

namespace qvorn::testing {

// Counts from now; the N-th allocation fails (0: none does).
void armAllocationFailure(std::uint64_t n);
// Stops counting; answers the number of allocations since armAllocationFailure.
std::uint64_t disarmAllocationFailure();
// True when the armed failure happened.
bool allocationFailed();

}  // namespace qvorn::testing
