#pragma once

// RecordBody: the writer's record buffer. A body is assembled field by field,
// little-endian, in one buffer of MaxRecordSize bytes that every record reuses. Writers
// cut their texts and split their lists before they append them, so a body never
// outgrows the buffer; an append that would is refused (AutomationError E_INVALIDARG)
// instead of being written as a record whose length disagrees with its bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qvorn::biff {

// How a BIFF8 string counts its characters: in one byte or in two.
enum class CharCount { Byte, Word };

class RecordBody {
 public:
  explicit RecordBody(std::size_t capacity) : bytes_(capacity) {}

  // Empties the body for the next record.
  RecordBody& start() {
    size_ = 0;
    return *this;
  }

  RecordBody& u8(std::uint8_t value);
  RecordBody& u16(std::uint16_t value);
  RecordBody& u32(std::uint32_t value);
  RecordBody& f64(double value);
  RecordBody& fill(std::uint8_t value, std::size_t count);
  RecordBody& raw(std::span<const std::uint8_t> bytes);
  // UTF-16 characters, low byte first, without count or terminator.
  RecordBody& utf16(std::u16string_view text);
  // A BIFF8 string in its uncompressed form: the count, flags byte 1, the characters.
  // The caller has cut the text to what the count holds.
  RecordBody& unicodeString(std::u16string_view text, CharCount count);

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return bytes_.size(); }
  std::size_t room() const noexcept { return bytes_.size() - size_; }
  std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::uint8_t* claim(std::size_t count);

  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

// The longest prefix of `text` of at most `limit` code units that does not end inside a
// surrogate pair.
std::u16string_view cutUtf16(std::u16string_view text, std::size_t limit);

}  // namespace qvorn::biff
