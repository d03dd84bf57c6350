#pragma once

// XML 1.0 escaping of text and attribute values, with encoding to UTF-8.
//
// Markup characters become entity references: & < > everywhere, " in attribute values.
// Carriage return is written as &#13; so that a reader's line-end normalisation keeps it,
// and in attribute values tab and line feed become &#9; and &#10; so that attribute
// normalisation keeps them. A character that XML 1.0 does not allow in a document at
// all (the other C0 controls, U+FFFE, U+FFFF, an unpaired surrogate, a byte sequence
// that is not UTF-8) is written as U+FFFD, so that the document stays well-formed.

#include <string>
#include <string_view>

namespace qvorn::xmldom {

enum class XmlContext { Text, Attribute };

// Appends `text` escaped for `where`, as UTF-8.
void appendEscaped(std::string& out, std::u16string_view text, XmlContext where);
// The same for UTF-8 input (ASCII is the common case and is copied in runs).
void appendEscaped(std::string& out, std::string_view utf8, XmlContext where);

}  // namespace qvorn::xmldom
