// The custom mutator of the read targets: one time in three libFuzzer's own mutations,
// otherwise damage that knows the formats (a compound file's structures, the records of a
// BIFF stream, a ZIP package's headers and parts, or the XML of one part behind the byte
// that names its kind), from fuzz/damage/.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "compound_damage.h"
#include "package_damage.h"
#include "record_damage.h"
#include "xml_damage.h"
#include "zip_layout.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// A part's XML behind one byte (the xlsx_part target's inputs): '<' first, or after a BOM.
bool isPartText(const qvorn::fuzz::Bytes& bytes) {
  if (bytes.size() > 1 && bytes[1] == '<') return true;
  return bytes.size() > 4 && bytes[1] == 0xEF && bytes[2] == 0xBB && bytes[3] == 0xBF && bytes[4] == '<';
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  qvorn::fuzz::Rng rng(seed);
  if (size == 0 || rng() % 3 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  qvorn::fuzz::Bytes bytes(data, data + size);
  bool damaged = false;
  if (qvorn::fuzz::isCompoundFile(bytes)) {
    damaged = qvorn::fuzz::damageCompound(bytes, rng);
  } else if (qvorn::fuzz::isZip(bytes)) {
    damaged = qvorn::fuzz::damagePackage(bytes, rng);
  } else if (isPartText(bytes)) {
    std::string text(bytes.begin() + 1, bytes.end());
    damaged = qvorn::fuzz::damageXml(text, rng);
    bytes.resize(1);
    bytes.insert(bytes.end(), text.begin(), text.end());
  } else {
    damaged = qvorn::fuzz::damageRecords(bytes, rng);
  }
  if (!damaged || bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::copy(bytes.begin(), bytes.end(), data);
  return bytes.size();
}
