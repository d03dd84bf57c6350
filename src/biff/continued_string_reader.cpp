#include "biff/continued_string_reader.h"

#include <algorithm>
#include <vector>

#include "platform/cfb/little_endian.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint8_t kWideCharacters = 0x01;
constexpr std::uint8_t kExtendedData = 0x04;
constexpr std::uint8_t kFormattingRuns = 0x08;
constexpr std::uint8_t kKnownFlags = kWideCharacters | kExtendedData | kFormattingRuns;
constexpr std::uint32_t kStringHeadSize = 3;

// The pieces of one string, converted to ANSI text. An 8-bit piece holds UTF-16 code
// units without their high byte (the characters U+0000 to U+00FF), so it widens back to
// UTF-16; pieces next to each other are converted together, so a surrogate pair split
// between two records stays one character.
class StringPieces {
 public:
  void addNarrow(const std::string& bytes) {
    for (char b : bytes) wide_ += static_cast<char16_t>(static_cast<unsigned char>(b));
  }
  void addWide(const std::u16string& units) { wide_ += units; }
  std::string finish() {
    flushWide();
    std::size_t zero = text_.find('\0');
    if (zero != std::string::npos) text_.resize(zero);
    return std::move(text_);
  }

 private:
  void flushWide() {
    if (wide_.empty()) return;
    text_ += text::utf16ToAnsi(wide_);
    wide_.clear();
  }

  std::string text_;
  std::u16string wide_;
};

}  // namespace

bool ContinuedStringReader::enterRecord() {
  std::uint8_t bytes[kRecordHeaderSize];
  if (storage_.ReadHeader(bytes) < kRecordHeaderSize) return false;
  header_.id = cfb::load16(bytes);
  header_.length = cfb::load16(bytes + 2);
  taken_ = 0;
  bodyStart_ = storage_.Seek(0, 1);
  return true;
}

void ContinuedStringReader::skipToRecordEnd() {
  storage_.Seek(static_cast<std::int64_t>(bodyStart_ + header_.length), 0);
  taken_ = header_.length;
}

bool ContinuedStringReader::moveOn() {
  skipToRecordEnd();
  std::uint64_t start = storage_.Seek(0, 1);
  std::uint8_t bytes[kRecordHeaderSize];
  std::size_t got = storage_.ReadHeader(bytes);
  if (got < kRecordHeaderSize || cfb::load16(bytes) != kContinueRecord) {
    storage_.Seek(static_cast<std::int64_t>(start), 0);
    return false;
  }
  header_.id = kContinueRecord;
  header_.length = cfb::load16(bytes + 2);
  taken_ = 0;
  bodyStart_ = start + kRecordHeaderSize;
  return true;
}

// An empty CONTINUE record holds nothing to take, so moving on passes over it too.
bool ContinuedStringReader::moveOnUntil(std::uint32_t needed) {
  while (remaining() < needed) {
    if (!moveOn()) return false;
  }
  return true;
}

bool ContinuedStringReader::take(void* out, std::size_t count) {
  if (count == 0) return true;
  std::size_t got = storage_.Read(out, count);
  taken_ += static_cast<std::uint32_t>(got);
  return got == count;
}

bool ContinuedStringReader::read(void* out, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (count > 0) {
    if (!moveOnUntil(1)) return false;
    std::size_t part = std::min<std::size_t>(count, remaining());
    if (!take(bytes, part)) return false;
    bytes += part;
    count -= part;
  }
  return true;
}

bool ContinuedStringReader::skip(std::uint64_t count) {
  while (count > 0) {
    if (!moveOnUntil(1)) return false;
    std::uint32_t part = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, remaining()));
    storage_.Seek(part, 1);
    taken_ += part;
    count -= part;
  }
  return true;
}

std::optional<std::string> ContinuedStringReader::readString() {
  std::uint8_t head[kStringHeadSize];
  if (!moveOnUntil(kStringHeadSize) || !take(head, kStringHeadSize)) return std::nullopt;
  std::uint32_t characters = cfb::load16(head);
  std::uint8_t flags = head[2];
  if ((flags & ~kKnownFlags) != 0) return std::string();

  std::uint32_t runs = 0;
  std::uint32_t extended = 0;
  std::uint8_t field[4];
  if (flags & kFormattingRuns) {
    if (!read(field, 2)) return std::nullopt;
    runs = cfb::load16(field);
  }
  if (flags & kExtendedData) {
    if (!read(field, 4)) return std::nullopt;
    extended = cfb::load32(field);
  }

  StringPieces pieces;
  bool wide = (flags & kWideCharacters) != 0;
  std::vector<std::uint8_t> raw;
  while (characters > 0) {
    std::uint32_t fit = wide ? remaining() / 2 : remaining();
    std::uint32_t count = std::min(characters, fit);
    if (count > 0) {
      raw.resize(wide ? 2 * count : count);
      if (!take(raw.data(), raw.size())) return std::nullopt;
      if (wide) {
        std::u16string units(count, u'\0');
        for (std::uint32_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(cfb::load16(raw.data() + 2 * i));
        pieces.addWide(units);
      } else {
        pieces.addNarrow(std::string(raw.begin(), raw.end()));
      }
      characters -= count;
    }
    if (characters == 0) break;
    // The rest is in the next CONTINUE record, behind a flags byte of its own.
    std::uint8_t continuationFlags = 0;
    if (!moveOn() || !moveOnUntil(1) || !take(&continuationFlags, 1)) return std::nullopt;
    wide = (continuationFlags & kWideCharacters) != 0;
  }
  if (!skip(std::uint64_t{runs} * 4) || !skip(extended)) return std::nullopt;
  return pieces.finish();
}

}  // namespace qvorn::biff
