#pragma once

// What the SpreadsheetML document takes from outside the model: the registered owner
// and organisation (Author and Company), the creation time, and the display metrics
// that turn column widths in characters into points.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/host_services.h"

namespace qvorn::xml {

struct XmlEnvironment {
  // The digit width of the default font ("宋体", 12 points) at 96 dpi.
  static constexpr int kDefaultDigitWidth = 8;
  static constexpr int kDefaultPixelsPerInch = 96;

  std::optional<std::u16string> owner;         // Author, left out when unknown
  std::optional<std::u16string> organization;  // Company, left out when unknown
  std::optional<std::int64_t> created;         // seconds since 1970-01-01 UTC; none: not a date
  int digitWidth = kDefaultDigitWidth;          // pixels of the digit "0" of font 0
  int pixelsPerInch = kDefaultPixelsPerInch;    // the screen's vertical resolution
};

// The environment of a control: the registered user and display metrics of its host
// (metrics that are not positive fall back to the defaults above), and the current
// time, or SOURCE_DATE_EPOCH (whole seconds) when it is set, for reproducible output.
XmlEnvironment environmentOf(const host::HostServices& host);

}  // namespace qvorn::xml
