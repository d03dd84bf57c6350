#pragma once

// Text as records hold it, converted to the model's ANSI code page and cut at its first
// zero character. Only the characters present in the body are taken, whatever the count
// claims.
//
// BIFF2 to BIFF7 text is 8-bit, in the file's code page (see FileCodePage). BIFF8 text has a
// flags byte whose bit 0 chooses 16-bit characters; its 8-bit ("compressed") form holds
// UTF-16 code units without their high byte, so those bytes are the characters U+0000
// to U+00FF and are converted like 16-bit text.

#include <cstddef>
#include <string>

#include "biff/body_reader.h"
#include "biff/file_code_page.h"

namespace qvorn::biff {

// 8-bit characters of the file's code page.
std::string byteText(const BodyReader& body, std::size_t at, std::size_t count, const FileCodePage& codePage);
// BIFF8 characters: the flags byte at `flagsAt`, `count` characters after it.
std::string unicodeText(const BodyReader& body, std::size_t flagsAt, std::size_t count);
// BIFF8 compressed characters (U+0000 to U+00FF) to ANSI text.
std::string latin1ToAnsi(const std::uint8_t* bytes, std::size_t count);

enum class CountWidth { Byte, Word };

// A character count at `at`, then the characters: with a flags byte (BIFF8) when
// `biff8`, 8-bit characters of the file's code page otherwise.
std::string countedText(const BodyReader& body, std::size_t at, CountWidth width, bool biff8,
                        const FileCodePage& codePage);

// White space at both ends removed (space, tab, carriage return, line feed, vertical tab,
// form feed).
std::string trimmed(std::string text);

}  // namespace qvorn::biff
