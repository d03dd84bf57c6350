#pragma once

// Cell formats: the model's form of the BIFF extended format (XF) record. Cells, rows,
// columns and styles name a format by its position in CXFormats, which is the XF index
// of the files. The record body itself is packed and unpacked in format_records.h.

#include <array>
#include <cstdint>
#include <string>

#include "model/collection.h"
#include "model/extended_color.h"
#include "model/xformat_border.h"

namespace qvorn::model {

enum XlCellFormatType : std::uint8_t {
  xlXFormatNormal = 0,  // a cell format
  xlXFormatStyle = 1,   // the format of a named style
};

struct CXFormat {
  static constexpr std::uint16_t kNoParentStyle = 4095;  // ParentStyleIndex of style formats
  static constexpr std::uint8_t kHostAttributeFlags = 0x3D;

  std::string Key;
  std::int32_t FontIndex = 0;          // position in XFonts
  std::int32_t NumberFormatIndex = 0;  // position in NumberFormats
  std::uint8_t Type = xlXFormatNormal;
  std::uint8_t HorizAlignment = 0;  // XlHorizAlignment, the file's numbering
  std::uint8_t VertAlignment = 2;   // XlVertAlignment: bottom
  std::uint8_t TextRotationAngle = 0;
  std::uint8_t TextIndent = 0;
  std::uint8_t TextControl = 0;     // bit 0 wrap, bit 1 shrink to fit
  std::uint8_t CellProtection = 1;  // bit 0 locked, bit 1 formula hidden
  CBorders Borders;
  CInterior Interior;
  // Carried from the file's XF record and written back; no automation property.
  std::uint16_t ParentStyleIndex = 0;
  std::uint8_t AttributeFlags = kHostAttributeFlags;  // the six attribute-used flags
  // The colours beside the palette indexes (BIFF8 XFEXT, .xlsx rgb and theme colours), where
  // given: one per border line by XlBordersIndex, then the fill's pattern (foreground) and
  // background colours. The indexes stay the fallback for readers of the palette alone.
  static constexpr std::size_t kExactPatternColor = CBorders::kLines, kExactBackColor = CBorders::kLines + 1;
  std::array<CExtendedColor, CBorders::kLines + 2> ExactColors{};

  // Every stored member but Type: a style-type copy of a cell format finds the original.
  friend bool operator==(const CXFormat& a, const CXFormat& b);

  static const automation::ClassInfo& automationClass();
};

class CXFormats : public KeyedCollection<CXFormat, CXFormats> {
 public:
  static constexpr std::size_t kDefaultCount = 21;
  static constexpr std::size_t kDefaultCellFormat = 15;  // what new cells refer to

  // Appends the 21 default formats (style formats 0 to 14, the default cell format 15,
  // the style formats 16 to 20 named by the writer's fixed STYLE records), unpacked from
  // their XF record bodies; nothing is compared or removed first.
  void appendDefaults();

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
