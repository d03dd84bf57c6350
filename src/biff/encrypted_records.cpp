#include "biff/encrypted_records.h"

#include <algorithm>

#include "biff/record_stream.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

// Bytes at the start of the body that stay in clear: all of it for the records that
// are never encrypted.
std::size_t clearPrefix(std::uint16_t id, std::size_t length) {
  switch (id) {
    case 0x0009:
    case 0x0209:
    case 0x0409:
    case 0x0809:  // BOF
    case 0x002F:  // FILEPASS
    case 0x00E1:  // INTERFACEHDR
    case 0x0194:  // USREXCL
    case 0x0195:  // FILELOCK
    case 0x0196:  // RRDINFO
    case 0x0138:  // RRDHEAD
      return length;
    case 0x0085:  // BOUNDSHEET: the stream offset of the sheet
      return length < 4 ? length : 4;
    default: return 0;
  }
}

}  // namespace

void transformWindow(RecordCipher& cipher, CipherDirection direction, std::uint64_t offset,
                     std::span<std::uint8_t> bytes, std::size_t recordStart, std::size_t windowStart,
                     std::size_t windowEnd) {
  windowEnd = std::min(windowEnd, bytes.size());
  std::size_t at = recordStart;
  while (at < windowEnd && bytes.size() - at >= kRecordHeaderSize) {
    std::uint16_t id = cfb::load16(bytes.data() + at);
    std::size_t length = cfb::load16(bytes.data() + at + 2);
    std::size_t bodyStart = at + kRecordHeaderSize;
    std::size_t first = std::max(bodyStart + clearPrefix(id, length), windowStart);
    std::size_t last = std::min(bodyStart + length, windowEnd);
    if (first < last) {
      std::span<std::uint8_t> part = bytes.subspan(first, last - first);
      if (direction == CipherDirection::Decrypt) {
        cipher.decrypt(offset + bodyStart, length, first - bodyStart, part);
      } else {
        cipher.encrypt(offset + bodyStart, length, first - bodyStart, part);
      }
    }
    at = bodyStart + length;
  }
}

std::size_t transformRecords(RecordCipher& cipher, CipherDirection direction, std::uint64_t offset,
                             std::span<std::uint8_t> bytes, bool lastPart) {
  std::size_t end = bytes.size();
  if (!lastPart) {  // whole records only
    end = 0;
    while (bytes.size() - end >= kRecordHeaderSize) {
      std::size_t next = end + kRecordHeaderSize + cfb::load16(bytes.data() + end + 2);
      if (next > bytes.size()) break;
      end = next;
    }
  }
  transformWindow(cipher, direction, offset, bytes, 0, 0, end);
  return end;
}

}  // namespace qvorn::biff
