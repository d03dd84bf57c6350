#pragma once

// UTF-8 and UTF-16 converted into each other by straight loops, without iconv: this is
// the path every text of a string-heavy file takes when the model holds UTF-8.
//
// Whatever comes in, what goes out is well-formed. A surrogate without its partner
// becomes U+FFFD. An ill-formed UTF-8 sequence (a stray continuation byte, an overlong
// form, a surrogate encoded in UTF-8, a code point above U+10FFFF, a sequence cut short)
// becomes U+FFFD, one for each maximal part of a sequence that could have begun a
// well-formed one, as the Unicode standard recommends: "\xE4\xB8" before "A" is one
// U+FFFD, "\xC0\xAF" (an overlong "/") is two.

#include <string>
#include <string_view>

namespace qvorn::text {

void appendUtf16AsUtf8(std::u16string_view units, std::string& out);
void appendUtf8AsUtf16(std::string_view bytes, std::u16string& out);
// The bytes as they are when they are well-formed UTF-8, else with every ill-formed
// sequence replaced by the UTF-8 of U+FFFD.
void appendValidUtf8(std::string_view bytes, std::string& out);

bool isValidUtf8(std::string_view bytes);

}  // namespace qvorn::text
