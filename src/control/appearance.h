#pragma once

// The control's appearance: a fixed 28 × 28 pixel extent, and its picture — a bump edge
// around the rectangle and the control's 24 × 24, 16-colour bitmap stretched into the
// rectangle inset by 2 pixels — drawn into an RGBA buffer a host can show.

#include <cstdint>
#include <vector>

#include "platform/host/host_services.h"

namespace qvorn {

inline constexpr int kControlExtentPixels = 28;
inline constexpr int kControlBitmapSize = 24;

// The extent in HIMETRIC (0.01 mm), from the display's vertical pixel density; the same
// for width and height, whatever size the container asks for.
int controlExtentHimetric(const host::DisplayMetrics& display);

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes: red, green, blue, alpha

  std::uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA
};

// The picture drawn into a rectangle of the given size (at least 1 × 1).
RgbaImage drawControlPicture(int width, int height);

}  // namespace qvorn
