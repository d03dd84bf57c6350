#pragma once

// Tables for the single-byte code pages without state (437, 850, 874, 1250 to 1254,
// 1256, 1257, 10000): a byte is one character, so a table of 256 code units decodes and
// its inverse encodes, far faster than iconv. Each table is made once, from iconv's own
// answer for every byte, the first time its code page is used. 1255 and 1258 are not
// here: iconv combines their base letters with the marks that follow them.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvorn::text {

class SingleByteCodePage {
 public:
  // The tables of `codePage`, or nullptr when it is not such a code page.
  static const SingleByteCodePage* find(std::uint32_t codePage);

  // A byte that stands for no character becomes U+FFFD.
  void decode(std::string_view bytes, std::u16string& out) const;
  // A character the code page cannot hold becomes "?", one for a surrogate pair.
  void encode(std::u16string_view units, std::string& out) const;

  explicit SingleByteCodePage(std::uint32_t codePage);

 private:
  char16_t units_[256];
  // The byte of each BMP code unit; 0 where there is none, except for U+0000 itself.
  unsigned char bytes_[65536];
};

}  // namespace qvorn::text
