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

bool isAscii(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= bytes[i];
  return any < 0x80;
}

}  // namespace

bool ContinuedStringReader::enterRecord() {
  std::uint8_t bytes[kRecordHeaderSize];
  if (storage_.ReadHeader(bytes) < kRecordHeaderSize) return false;
  header_.id = cfb::load16(bytes);
  header_.length = cfb::load16(bytes + 2);
  taken_ = 0;
  bodyStart_ = storage_.Tell();
  return true;
}

void ContinuedStringReader::skipToRecordEnd() {
  storage_.Seek(static_cast<std::int64_t>(bodyStart_ + header_.length), 0);
  taken_ = header_.length;
}

bool ContinuedStringReader::moveOn() {
  skipToRecordEnd();
  std::uint64_t start = storage_.Tell();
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
  std::string text;
  if (!readStringInto(text)) return std::nullopt;
  return text;
}

// The characters are gathered in two parts: a leading run of ASCII, copied straight into
// `out` (it is the same in every ANSI code page), and from the first other character on,
// UTF-16 code units converted once at the end. Converting the rest together keeps a
// surrogate pair split between two records one character. An 8-bit piece holds UTF-16
// code units without their high byte (the characters U+0000 to U+00FF).
bool ContinuedStringReader::readStringInto(std::string& out) {
  out.clear();
  std::uint8_t head[kStringHeadSize];
  if (!moveOnUntil(kStringHeadSize) || !take(head, kStringHeadSize)) return false;
  std::uint32_t characters = cfb::load16(head);
  std::uint8_t flags = head[2];
  if ((flags & ~kKnownFlags) != 0) return true;

  std::uint32_t runs = 0;
  std::uint32_t extended = 0;
  std::uint8_t field[4];
  if (flags & kFormattingRuns) {
    if (!read(field, 2)) return false;
    runs = cfb::load16(field);
  }
  if (flags & kExtendedData) {
    if (!read(field, 4)) return false;
    extended = cfb::load32(field);
  }

  wide_.clear();
  bool wide = (flags & kWideCharacters) != 0;
  while (characters > 0) {
    std::uint32_t fit = wide ? remaining() / 2 : remaining();
    std::uint32_t count = std::min(characters, fit);
    if (count > 0) {
      std::size_t bytes = wide ? 2 * std::size_t{count} : count;
      raw_.resize(bytes);
      if (!take(raw_.data(), bytes)) return false;
      if (wide) {
        bool ascii = wide_.empty();
        for (std::uint32_t i = 0; ascii && i < count; ++i) ascii = raw_[2 * i] < 0x80 && raw_[2 * i + 1] == 0;
        if (ascii) {
          for (std::uint32_t i = 0; i < count; ++i) out.push_back(static_cast<char>(raw_[2 * i]));
        } else {
          for (std::uint32_t i = 0; i < count; ++i) wide_.push_back(static_cast<char16_t>(cfb::load16(raw_.data() + 2 * i)));
        }
      } else if (wide_.empty() && isAscii(raw_.data(), count)) {
        out.append(reinterpret_cast<const char*>(raw_.data()), count);
      } else {
        for (std::uint32_t i = 0; i < count; ++i) wide_.push_back(static_cast<char16_t>(raw_[i]));
      }
      characters -= count;
    }
    if (characters == 0) break;
    // The rest is in the next CONTINUE record, behind a flags byte of its own.
    std::uint8_t continuationFlags = 0;
    if (!moveOn() || !moveOnUntil(1) || !take(&continuationFlags, 1)) return false;
    wide = (continuationFlags & kWideCharacters) != 0;
  }
  if (!skip(std::uint64_t{runs} * 4) || !skip(extended)) return false;
  if (!wide_.empty()) text::appendUtf16ToAnsi(wide_, out);
  std::size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return true;
}

}  // namespace qvorn::biff
