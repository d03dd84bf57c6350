#include "control/appearance.h"

#include <algorithm>
#include <array>

namespace qvorn {

namespace {

// The standard 16 colours, as RGB.
constexpr std::array<std::uint32_t, 16> kColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The bitmap, one hexadecimal digit a pixel naming one of the 16 colours: a sheet with
// a header row, grid lines and a highlighted cell.
constexpr const char* kBitmap[kControlBitmapSize] = {
    "777777777777777777777777", "700000000000000000000007", "70AAAAAAAAAAAAAAAAAAAA07",
    "70A2A2A2A2A2A2A2A2A2AA07", "70AAAAAAAAAAAAAAAAAAAA07", "700000000000000000000007",
    "70FFFFF8FFFFF8FFFFFFFF07", "70FFFFF8FFFFF8FFFFFFFF07", "708888888888888888888807",
    "70FFFFF8CCCCC8FFFFFFFF07", "70FFFFF8CCCCC8FFFFFFFF07", "708888888888888888888807",
    "70FFFFF8FFFFF8FFFFFFFF07", "70FFFFF8FFFFF8FFFFFFFF07", "708888888888888888888807",
    "70FFFFF8FFFFF8FF9FFFFF07", "70FFFFF8FFFFF8FFF9FFFF07", "708888888888888888888807",
    "70FFFFF8FFFFF8FFFFFFFF07", "70FFFFF8FFFFF8FFFFFFFF07", "708888888888888888888807",
    "70FFFFF8FFFFF8FFFFFFFF07", "700000000000000000000007", "777777777777777777777777",
};

constexpr std::uint32_t kFace = 0xC0C0C0;
constexpr std::uint32_t kLight = 0xFFFFFF;
constexpr std::uint32_t kShadow = 0x808080;
constexpr std::uint32_t kDarkShadow = 0x404040;

int digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void put(RgbaImage& image, int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
  p[3] = 0xFF;
}

// One frame of an edge: top and left in one colour, bottom and right in another.
void frame(RgbaImage& image, int inset, std::uint32_t topLeft, std::uint32_t bottomRight) {
  int right = image.width - 1 - inset, bottom = image.height - 1 - inset;
  for (int x = inset; x <= right; ++x) {
    put(image, x, inset, topLeft);
    put(image, x, bottom, bottomRight);
  }
  for (int y = inset; y <= bottom; ++y) {
    put(image, inset, y, topLeft);
    put(image, right, y, bottomRight);
  }
}

}  // namespace

int controlExtentHimetric(const host::DisplayMetrics& display) {
  int dpi = display.pixelsPerInchY > 0 ? display.pixelsPerInchY : 96;
  // 2540 HIMETRIC to the inch, rounded to the nearest unit.
  return (kControlExtentPixels * 2540 + dpi / 2) / dpi;
}

std::uint32_t RgbaImage::pixel(int x, int y) const {
  const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

RgbaImage drawControlPicture(int width, int height) {
  RgbaImage image;
  image.width = std::max(1, width);
  image.height = std::max(1, height);
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) put(image, x, y, kFace);
  }
  // A bump edge: a raised outer frame around a sunken inner one.
  frame(image, 0, kLight, kDarkShadow);
  frame(image, 1, kShadow, kLight);
  // The bitmap, stretched into the rectangle inset by 2 pixels on each side.
  int innerWidth = image.width - 4, innerHeight = image.height - 4;
  for (int y = 0; y < innerHeight; ++y) {
    for (int x = 0; x < innerWidth; ++x) {
      int sx = x * kControlBitmapSize / innerWidth, sy = y * kControlBitmapSize / innerHeight;
      put(image, x + 2, y + 2, kColours[static_cast<std::size_t>(digit(kBitmap[sy][sx]))]);
    }
  }
  return image;
}

}  // namespace qvorn
