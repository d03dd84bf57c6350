#pragma once

// XFCRC and XFEXT on writing: the checksum of the XF records as they are written, then the
// extensions of the formats that have colours beside the palette (write_xf_extensions.cpp).

#include <cstddef>
#include <cstdint>
#include <span>

namespace qvorn::biff {

class WriterContext;

class XfChecksum {
 public:
  void add(std::span<const std::uint8_t> xfBody);
  std::uint32_t value() const { return crc_; }
  std::size_t count() const { return count_; }

 private:
  std::uint32_t crc_ = 0;
  std::size_t count_ = 0;
};

// Nothing when no format has such colours (or more XFs were written than extensions reach).
void writeXfExtensions(WriterContext& c, const XfChecksum& checksum);

}  // namespace qvorn::biff
