// The custom mutator of the read targets: one time in three libFuzzer's own mutations,
// otherwise damage that knows the formats (a compound file's structures, or the records
// of a BIFF stream), from fuzz/damage/.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "compound_damage.h"
#include "record_damage.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  qvorn::fuzz::Rng rng(seed);
  if (size == 0 || rng() % 3 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  qvorn::fuzz::Bytes bytes(data, data + size);
  bool damaged = qvorn::fuzz::isCompoundFile(bytes) ? qvorn::fuzz::damageCompound(bytes, rng)
                                                    : qvorn::fuzz::damageRecords(bytes, rng);
  if (!damaged || bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::copy(bytes.begin(), bytes.end(), data);
  return bytes.size();
}
