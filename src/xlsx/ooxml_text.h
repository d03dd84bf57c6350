#pragma once

// Text as the parts of a package hold it. XML 1.0 cannot carry most control characters
// (nor U+FFFE and U+FFFF), so they are written as the escape _xHHHH_ that readers of
// this format decode; a literal text of that shape has its underscore escaped as
// _x005F_ so that it reads back as itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace qvorn::xlsx {

// Model text (ANSI code page) as UTF-8 with those escapes; `storage` holds the result
// when it differs from the input.
std::string_view ooxmlText(std::string_view ansi, std::string& storage);
// The same escapes for text that is UTF-8 already.
std::string_view escapeOoxml(std::string_view utf8, std::string& storage);
// The reverse, for text read from a part: each _xHHHH_ becomes its UTF-16 unit (a pair
// of them one character), so _x005F_ before an escape's shape reads as "_".
std::string unescapeOoxml(std::string_view utf8);

// The length of model text in UTF-16 code units (the unit of the format's limits).
std::size_t utf16Length(std::string_view ansi);

}  // namespace qvorn::xlsx
