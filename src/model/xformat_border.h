#pragma once

// The border lines and the fill of a cell format. A cell format owns one CBorders (six
// CBorder lines, positions by XlBordersIndex) and one CInterior; hosts reach them as the
// format's Borders and Interior sub-objects.

#include <array>
#include <cstdint>

#include "model/palette.h"
#include "platform/automation/dispatch.h"

namespace qvorn::model {

// XlBordersIndex: the position of a line in CBorders.
enum XlBordersIndex : std::int32_t {
  xlEdgeLeft = 0,
  xlEdgeTop = 1,
  xlEdgeRight = 2,
  xlEdgeBottom = 3,
  xlDiagonalDown = 4,
  xlDiagonalUp = 5,
};

struct CBorder {
  std::int32_t ColorIndex = 0;  // colour index; Color views it with fallback black
  std::uint8_t LineStyle = 0;   // XlLineStyle, the file's line-style number

  friend bool operator==(const CBorder&, const CBorder&) = default;

  static const automation::ClassInfo& automationClass();
};

// Always six lines. Besides Item and Count it offers aggregate ColorIndex, Color and
// LineStyle members that set every line at once and always read 0.
struct CBorders {
  static constexpr std::size_t kLines = 6;
  std::array<CBorder, kLines> lines{};

  CBorder& operator[](std::size_t position) { return lines[position]; }
  const CBorder& operator[](std::size_t position) const { return lines[position]; }

  friend bool operator==(const CBorders&, const CBorders&) = default;

  static const automation::ClassInfo& automationClass();
};

// XlPattern values the model itself relies on.
enum XlPattern : std::uint8_t {
  xlPatternNone = 0,
  xlPatternSolid = 1,
};

struct CInterior {
  std::uint8_t Pattern = xlPatternNone;                             // the file's fill pattern number
  std::int32_t ColorIndex = ColorPalette::kSystemBackground;        // the file's background colour
  std::int32_t PatternColorIndex = ColorPalette::kSystemForeground;  // the file's foreground colour

  friend bool operator==(const CInterior&, const CInterior&) = default;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
