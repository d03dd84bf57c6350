#pragma once

// The process-wide ANSI code page in which the model holds its text, and the
// conversions between it, UTF-16 (the automation interface and BIFF8) and UTF-8
// (the command line and logs of the host).
//
// The code page is 65001 (UTF-8, the character set of this platform) unless the
// QVORN_ACP environment variable names another supported one when it is first needed,
// or setAnsiCodePage chooses one; QVORN_ACP=936 gives a Simplified Chinese machine.
// Supported: 65001, 437, 850, 874, 932, 936, 949, 950, 1250 to 1258 and 10000 (Mac
// Roman). Characters a code page cannot hold become its default character "?"; byte
// sequences that are not valid in it become U+FFFD. Under 65001 every text that comes
// into the model is well-formed UTF-8 (see utf8.h): an unpaired surrogate or an
// ill-formed byte sequence becomes U+FFFD there too.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvorn::text {

inline constexpr std::uint32_t kDefaultAnsiCodePage = 65001;
inline constexpr std::uint32_t kUtf8CodePage = 65001;
inline constexpr char kDefaultChar = '?';
inline constexpr char16_t kReplacementChar = u'\uFFFD';

bool isSupportedCodePage(std::uint32_t codePage);

std::uint32_t ansiCodePage();
// Answers false, and keeps the current code page, when codePage is not supported.
bool setAnsiCodePage(std::uint32_t codePage);

std::u16string ansiToUtf16(std::string_view ansi);
std::string utf16ToAnsi(std::u16string_view text);
// utf16ToAnsi appended to `out`, whose room a caller converting many texts reuses.
void appendUtf16ToAnsi(std::u16string_view text, std::string& out);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);

// True when every byte is below 0x80: text that reads the same in every supported page.
bool isAscii(std::string_view bytes);

// Model text to and from the host's UTF-8.
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
// Model text as UTF-8, without a copy where it already is (plain ASCII, or the UTF-8
// code page); otherwise converted into `storage`. Bytes that are not UTF-8 stay as they
// are under the UTF-8 code page: the XML escaping replaces them.
std::string_view ansiAsUtf8(std::string_view ansi, std::string& storage);

// Conversions with an explicit code page, for text whose code page is fixed by a
// format rather than by the process setting.
std::u16string codePageToUtf16(std::string_view bytes, std::uint32_t codePage);
std::string utf16ToCodePage(std::u16string_view text, std::uint32_t codePage);
// Text of `codePage` as model text: the bytes as they are when that is the model's code
// page (under 65001 made well-formed), else converted through UTF-16.
std::string codePageToAnsi(std::string_view bytes, std::uint32_t codePage);

}  // namespace qvorn::text
