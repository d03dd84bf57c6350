#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace qvorn::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint64_t kHighBitOfEachByte = 0x8080808080808080ull;
constexpr std::uint64_t kNonAsciiBitsOfEachUnit = 0xFF80FF80FF80FF80ull;

// One sequence at `p` (p < end, *p >= 0x80): its length and code point when it is
// well-formed; otherwise ok is false and length covers the maximal part that could have
// begun a well-formed sequence (at least the lead byte).
struct Sequence {
  std::size_t length;
  char32_t codePoint;
  bool ok;
};

inline Sequence decodeSequence(const unsigned char* p, const unsigned char* end) {
  unsigned lead = p[0];
  std::size_t trail;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  char32_t codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // U+D800 to U+DFFF are not characters
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {1, kReplacement, false};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < trail; ++i, ++length) {
    if (p + length == end || p[length] < low || p[length] > high) return {length, kReplacement, false};
    codePoint = (codePoint << 6) | (p[length] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {length, codePoint, true};
}

inline bool asciiWord(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & kHighBitOfEachByte) == 0;
}

inline bool asciiUnits(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & kNonAsciiBitsOfEachUnit) == 0;
}

inline char* putUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void appendUtf16AsUtf8(std::u16string_view units, std::string& out) {
  std::size_t start = out.size();
  out.resize(start + units.size() * 3);  // a unit needs at most 3 bytes, a pair 4
  char* o = out.data() + start;
  const char16_t* p = units.data();
  const char16_t* end = p + units.size();
  while (p < end) {
    char32_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      while (end - p >= 4 && asciiUnits(p)) {
        for (int i = 0; i < 4; ++i) o[i] = static_cast<char>(p[i]);
        p += 4;
        o += 4;
      }
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
      } else {
        c = kReplacement;
      }
    }
    o = putUtf8(c, o);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void appendUtf8AsUtf16(std::string_view bytes, std::u16string& out) {
  std::size_t start = out.size();
  out.resize(start + bytes.size());  // never more units than bytes
  char16_t* o = out.data() + start;
  const unsigned char* p = bytesOf(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    while (end - p >= 8 && asciiWord(p)) {
      for (int i = 0; i < 8; ++i) o[i] = p[i];
      p += 8;
      o += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      *o++ = *p++;
      continue;
    }
    Sequence s = decodeSequence(p, end);
    p += s.length;
    if (s.codePoint >= 0x10000) {
      *o++ = static_cast<char16_t>(0xD800 + ((s.codePoint - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (s.codePoint & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(s.codePoint);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

bool isValidUtf8(std::string_view bytes) {
  const unsigned char* p = bytesOf(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    while (end - p >= 8 && asciiWord(p)) p += 8;
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    Sequence s = decodeSequence(p, end);
    if (!s.ok) return false;
    p += s.length;
  }
  return true;
}

void appendValidUtf8(std::string_view bytes, std::string& out) {
  if (isValidUtf8(bytes)) {
    out.append(bytes);
    return;
  }
  const unsigned char* p = bytesOf(bytes);
  const unsigned char* end = p + bytes.size();
  const unsigned char* copied = p;  // bytes before this are in `out`
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    Sequence s = decodeSequence(p, end);
    if (!s.ok) {
      out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(p - copied));
      out.append("\xEF\xBF\xBD");
      copied = p + s.length;
    }
    p += s.length;
  }
  out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(end - copied));
}

}  // namespace qvorn::text
