#include "biff/record_body.h"

#include <bit>
#include <cstring>

#include "platform/automation/hresult.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

std::uint8_t* RecordBody::claim(std::size_t count) {
  if (count > room()) throw AutomationError(E_INVALIDARG, "A record body outgrew the largest record");
  std::uint8_t* at = bytes_.data() + size_;
  size_ += count;
  return at;
}

RecordBody& RecordBody::u8(std::uint8_t value) {
  *claim(1) = value;
  return *this;
}

RecordBody& RecordBody::u16(std::uint16_t value) {
  cfb::store16(claim(2), value);
  return *this;
}

RecordBody& RecordBody::u32(std::uint32_t value) {
  cfb::store32(claim(4), value);
  return *this;
}

RecordBody& RecordBody::f64(double value) {
  cfb::store64(claim(8), std::bit_cast<std::uint64_t>(value));
  return *this;
}

RecordBody& RecordBody::fill(std::uint8_t value, std::size_t count) {
  std::memset(claim(count), value, count);
  return *this;
}

RecordBody& RecordBody::raw(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) std::memcpy(claim(bytes.size()), bytes.data(), bytes.size());
  return *this;
}

RecordBody& RecordBody::utf16(std::u16string_view text) {
  std::uint8_t* at = claim(2 * text.size());
  for (char16_t c : text) {
    cfb::store16(at, c);
    at += 2;
  }
  return *this;
}

RecordBody& RecordBody::unicodeString(std::u16string_view text, CharCount count) {
  if (count == CharCount::Byte) {
    u8(static_cast<std::uint8_t>(text.size()));
  } else {
    u16(static_cast<std::uint16_t>(text.size()));
  }
  return u8(1).utf16(text);
}

std::u16string_view cutUtf16(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t length = limit;
  if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  return text.substr(0, length);
}

}  // namespace qvorn::biff
