#pragma once

// The order of element names in a storage's directory tree: shorter names first, names
// of one length by their upper-cased UTF-16 units. Upper-casing here covers the ASCII
// letters, which is all the names this system creates use.

#include <string_view>

namespace qvorn::cfb {

int compareElementNames(std::u16string_view a, std::u16string_view b);

// A name the format can hold: 1 to 31 UTF-16 units, none of them zero, '/', '\', ':'
// or '!'.
bool isValidElementName(std::u16string_view name);

}  // namespace qvorn::cfb
