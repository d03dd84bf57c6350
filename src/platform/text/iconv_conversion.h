#pragma once

// Conversions through iconv, for the code pages that no table or loop of our own covers
// (the double-byte East Asian pages and the stateful 1255 and 1258), with a few open
// converters kept per thread. Characters a code page cannot hold become "?", one per
// code point; a byte that starts no valid sequence becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvorn::text {

// iconv's name for a supported code page, or nullptr.
const char* iconvName(std::uint32_t codePage);

void iconvDecode(std::string_view bytes, std::uint32_t codePage, std::u16string& out);
void iconvEncode(std::u16string_view units, std::uint32_t codePage, std::string& out);

}  // namespace qvorn::text
