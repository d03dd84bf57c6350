#pragma once

// The time written into documents as their creation time: SOURCE_DATE_EPOCH when it is
// set to a whole number of seconds (so that the same input gives the same bytes), else
// the clock.

#include <cstdint>

namespace qvorn::host {

// Seconds since 1970-01-01 UTC.
std::int64_t documentTime();

}  // namespace qvorn::host
