#include "biff/continued_string_reader.h"

#include <algorithm>
#include <cstring>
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

// What a piece of characters holds: one above ASCII, a zero character. Both are found
// eight bytes at a time (a zero lane by the classic borrow trick), in lanes of 8 or 16
// bits.
struct PieceScan {
  bool nonAscii;
  bool zero;
};

template <class Unit>
PieceScan scanPiece(const Unit* units, std::size_t count) {
  constexpr std::uint64_t kOnes = sizeof(Unit) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr std::uint64_t kTops = kOnes << (8 * sizeof(Unit) - 1);
  constexpr std::uint64_t kNonAscii = sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  constexpr std::size_t kPerWord = 8 / sizeof(Unit);
  std::uint64_t any = 0;
  std::uint64_t zeros = 0;
  std::size_t i = 0;
  for (; i + kPerWord <= count; i += kPerWord) {
    std::uint64_t word;
    std::memcpy(&word, units + i, sizeof word);
    any |= word;
    zeros |= (word - kOnes) & ~word & kTops;
  }
  bool nonAscii = (any & kNonAscii) != 0;
  bool zero = zeros != 0;
  for (; i < count; ++i) {
    nonAscii |= units[i] >= 0x80;
    zero |= units[i] == 0;
  }
  return {nonAscii, zero};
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

void ContinuedStringReader::enterAt(const RecordHeader& header, std::uint64_t bodyStart, std::uint64_t position) {
  header_ = header;
  bodyStart_ = bodyStart;
  taken_ = static_cast<std::uint32_t>(position - bodyStart);
  storage_.Seek(static_cast<std::int64_t>(position), 0);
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
// code units without their high byte (the characters U+0000 to U+00FF). Pieces are taken
// from the stream's read buffer where they lie in it, without a copy.
bool ContinuedStringReader::readHead(StringHead& head) {
  std::uint8_t bytes[kStringHeadSize];
  if (!moveOnUntil(kStringHeadSize) || !take(bytes, kStringHeadSize)) return false;
  head.characters = cfb::load16(bytes);
  head.flags = bytes[2];
  head.known = (head.flags & ~kKnownFlags) == 0;
  if (!head.known) return true;
  std::uint8_t field[4];
  if (head.flags & kFormattingRuns) {
    if (!read(field, 2)) return false;
    head.runs = cfb::load16(field);
  }
  if (head.flags & kExtendedData) {
    if (!read(field, 4)) return false;
    head.extended = cfb::load32(field);
  }
  return true;
}

bool ContinuedStringReader::skipString() {
  StringHead head;
  if (!readHead(head)) return false;
  if (!head.known) return true;
  std::uint32_t characters = head.characters;
  bool wide = (head.flags & kWideCharacters) != 0;
  while (characters > 0) {
    std::uint32_t count = std::min(characters, wide ? remaining() / 2 : remaining());
    std::uint32_t bytes = wide ? 2 * count : count;
    storage_.Seek(bytes, 1);
    taken_ += bytes;
    characters -= count;
    if (characters == 0) break;
    std::uint8_t continuationFlags = 0;
    if (!moveOn() || !moveOnUntil(1) || !take(&continuationFlags, 1)) return false;
    wide = (continuationFlags & kWideCharacters) != 0;
  }
  return skip(std::uint64_t{head.runs} * 4) && skip(head.extended);
}

std::uint32_t ContinuedStringReader::skipWholeStrings(std::uint32_t count, std::uint64_t until) {
  std::uint32_t left = remaining();
  const std::uint8_t* bytes = storage_.Borrow(left);
  if (bytes == nullptr) return 0;
  std::uint32_t at = 0;
  std::uint32_t done = 0;
  while (done < count && bodyStart_ + taken_ + at < until && left - at >= kStringHeadSize) {
    const std::uint8_t* head = bytes + at;
    std::uint8_t flags = head[2];
    std::uint64_t size = kStringHeadSize;
    if ((flags & ~kKnownFlags) == 0) {
      std::uint32_t fields = (flags & kFormattingRuns ? 2 : 0) + (flags & kExtendedData ? 4 : 0);
      if (left - at < kStringHeadSize + fields) break;
      const std::uint8_t* field = head + kStringHeadSize;
      std::uint64_t runs = 0;
      std::uint64_t extended = 0;
      if (flags & kFormattingRuns) {
        runs = cfb::load16(field);
        field += 2;
      }
      if (flags & kExtendedData) extended = cfb::load32(field);
      std::uint64_t characters = std::uint64_t{cfb::load16(head)} << (flags & kWideCharacters);
      size += fields + characters + 4 * runs + extended;
    }
    if (size > left - at) break;
    at += static_cast<std::uint32_t>(size);
    ++done;
  }
  taken_ += at;
  storage_.Seek(static_cast<std::int64_t>(bodyStart_ + taken_), 0);
  return done;
}

bool ContinuedStringReader::readStringInto(std::string& out, std::vector<TextRun>* runs) {
  out.clear();
  if (runs) runs->clear();
  StringHead head;
  if (!readHead(head)) return false;
  if (!head.known) return true;
  std::uint32_t characters = head.characters;
  wide_.clear();
  bool wide = (head.flags & kWideCharacters) != 0;
  bool zero = false;  // a zero character, where the text ends
  while (characters > 0) {
    std::uint32_t fit = wide ? remaining() / 2 : remaining();
    std::uint32_t count = std::min(characters, fit);
    if (count > 0) {
      std::size_t bytes = wide ? 2 * std::size_t{count} : count;
      const std::uint8_t* piece = borrow(bytes);
      if (piece == nullptr) return false;
      if (wide) {
        appendWidePiece(piece, count, out, zero);
      } else {
        appendNarrowPiece(piece, count, out, zero);
      }
      characters -= count;
    }
    if (characters == 0) break;
    // The rest is in the next CONTINUE record, behind a flags byte of its own.
    std::uint8_t continuationFlags = 0;
    if (!moveOn() || !moveOnUntil(1) || !take(&continuationFlags, 1)) return false;
    wide = (continuationFlags & kWideCharacters) != 0;
  }
  if (runs != nullptr && head.runs > 0) {
    // Each run is in the bytes present (4 of them) before it is kept.
    for (std::uint32_t i = 0; i < head.runs; ++i) {
      std::uint8_t run[4];
      if (!read(run, sizeof run)) return false;
      runs->push_back(TextRun{cfb::load16(run), cfb::load16(run + 2)});
    }
  } else if (!skip(std::uint64_t{head.runs} * 4)) {
    return false;
  }
  if (!skip(head.extended)) return false;
  if (!wide_.empty()) text::appendUtf16ToAnsi(wide_, out);
  if (zero) {
    std::size_t at = out.find('\0');
    if (at != std::string::npos) out.resize(at);
  }
  return true;
}

const std::uint8_t* ContinuedStringReader::borrow(std::size_t count) {
  if (const std::uint8_t* bytes = storage_.Borrow(count)) {
    taken_ += static_cast<std::uint32_t>(count);
    return bytes;
  }
  raw_.resize(count);
  return take(raw_.data(), count) ? raw_.data() : nullptr;
}

void ContinuedStringReader::appendNarrowPiece(const std::uint8_t* bytes, std::uint32_t count, std::string& out,
                                              bool& zero) {
  PieceScan scan = scanPiece(bytes, count);
  zero |= scan.zero;
  if (wide_.empty() && !scan.nonAscii) {
    out.append(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  std::size_t at = wide_.size();
  wide_.resize(at + count);
  for (std::uint32_t i = 0; i < count; ++i) wide_[at + i] = bytes[i];
}

void ContinuedStringReader::appendWidePiece(const std::uint8_t* bytes, std::uint32_t count, std::string& out,
                                            bool& zero) {
  std::size_t at = wide_.size();
  wide_.resize(at + count);
  char16_t* units = wide_.data() + at;
  for (std::uint32_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(cfb::load16(bytes + 2 * i));
  PieceScan scan = scanPiece(units, count);
  zero |= scan.zero;
  if (at == 0 && !scan.nonAscii) {  // ASCII so far: no conversion needed
    std::size_t end = out.size();
    out.resize(end + count);
    for (std::uint32_t i = 0; i < count; ++i) out[end + i] = static_cast<char>(units[i]);
    wide_.clear();
  }
}

}  // namespace qvorn::biff
