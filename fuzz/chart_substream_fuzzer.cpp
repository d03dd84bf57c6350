// libFuzzer target: see tests/support/fuzz_entries.h.

#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvorn::testing::fuzzChartSubstream(data, size);
  return 0;
}
