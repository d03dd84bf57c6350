// libFuzzer target: see tests/support/package_fuzz_entries.h.

#include <cstddef>
#include <cstdint>

#include "package_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvorn::testing::fuzzEncryptedPackage(data, size);
  return 0;
}
