#pragma once

// The record bodies of the formatting model, as BIFF8 lays them out (little-endian):
// - the fixed fields of a FONT record (BIFF5 to BIFF8) and their meaning for a CXFont;
// - the 20-byte XF record body, packed from and unpacked into a CXFormat.
// The reader, the writer and the default content all go through these functions, so the
// model and the files agree in one place. Packing truncates every value to its field's
// width; the model keeps values wider than their fields unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/xfont.h"
#include "model/xformat.h"

namespace qvorn::model {

// --- FONT ---

// Bytes 0 to 13 of a BIFF5-BIFF8 FONT record; the name follows (an 8-bit count at 14, in
// BIFF8 a flags byte at 15, then the characters).
inline constexpr std::size_t kFontFixedSize = 14;

struct FontRecordFields {
  std::uint16_t height = 240;          // twips
  std::uint16_t options = 0;           // bit 1 italic, bit 3 strikethrough
  std::uint16_t colorIndex = ColorPalette::kAutomaticFont;
  std::uint16_t weight = 400;          // 700 is bold
  std::uint16_t escapement = 0;        // 0 none, 1 superscript, 2 subscript
  std::uint8_t underline = 0;          // the underline code, kept as it is
  std::uint8_t family = 0;
  std::uint8_t charSet = 0;

  friend bool operator==(const FontRecordFields&, const FontRecordFields&) = default;
};

FontRecordFields unpackFontFields(std::span<const std::uint8_t, kFontFixedSize> body);
std::array<std::uint8_t, kFontFixedSize> packFontFields(const FontRecordFields& fields);

// The font a FONT record describes (Name is left as it was): Size is the height in whole
// points, Style the italic and strikethrough flags plus bold for a weight of 700 or more.
void applyFontFields(const FontRecordFields& fields, CXFont& font);
// The fields the writer stores for a font: the bold bit of Style becomes the weight, the
// underline comes from Underline alone, the family is 0.
FontRecordFields fontFieldsOf(const CXFont& font);

// --- XF ---

inline constexpr std::size_t kXfRecordSize = 20;
using XfRecordBody = std::array<std::uint8_t, kXfRecordSize>;

// The BIFF8 XF body of a format. Fields the model has no member for (prefix, justify
// last line, reading order, reserved bits) are 0. Of the two diagonal lines, the file has
// one style and colour: taken from line 5 when it is styled, else from line 4.
XfRecordBody packXfRecord(const CXFormat& format);

// A default format filled from a BIFF8 XF body. TextControl has bit 0 for the wrap bit and
// bit 1 for the shrink bit, both when both are set. The diagonal style and colour go to line 4 and line 5 as
// their flags say; a diagonal whose flag is clear keeps its default.
CXFormat unpackXfRecord(std::span<const std::uint8_t, kXfRecordSize> body);

}  // namespace qvorn::model
