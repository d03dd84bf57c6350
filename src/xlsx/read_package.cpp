// The shared pieces of the part readers (read_package.h).

#include "xlsx/read_package.h"

#include <charconv>
#include <cmath>

#include "platform/text/codepage.h"
#include "xlsx/ooxml_text.h"

namespace qvorn::xlsx {

// Streams a package part through an XML handler, tallies warnings by their text, and converts
// attribute text to model values. A missing part returns false before the handler sees anything,
// while an abandoned one throws PartAbandoned out through zip.read, so finish() is skipped. The
// number converters report bad input only by returning the caller's fallback.
bool ReadPackage::parsePart(std::string_view partName, xmlread::XmlHandler& handler,
                            const std::function<bool()>& abandoned) const {
  const zip::ZipEntry* entry = zip.find(partName);
  if (entry == nullptr) return false;
  xmlread::XmlReader reader(handler, std::string(partName));
  zip.read(*entry, [&reader, &abandoned](std::string_view chunk) {
    if (abandoned && abandoned()) throw PartAbandoned{};
    reader.feed(chunk);
  });
  reader.finish();
  return true;
}

void ReadPackage::warn(const std::string& what, std::size_t count) { warnings_[what] += count; }

std::vector<std::string> ReadPackage::warningLines() const {
  std::vector<std::string> lines;
  // The map is ordered, so the lines come sorted by text; a count of 3 gives "text (3)", a single
  // case the bare text.
  for (const auto& [what, count] : warnings_) {
    lines.push_back(count > 1 ? what + " (" + std::to_string(count) + ")" : what);
  }
  return lines;
}

std::string modelText(std::string_view utf8) { return text::utf8ToAnsi(unescapeOoxml(utf8)); }

bool booleanAttribute(std::string_view value, bool absent) {
  if (value.empty()) return absent;
  return value == "1" || value == "true" || value == "on";
}

std::int64_t integerAttribute(std::string_view value, std::int64_t fallback) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '+')) value.remove_prefix(1);
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (error != std::errc() || end == value.data()) {
    // "12.0" as some writers spell whole numbers.
    double number = numberAttribute(value, std::nan(""));
    // The bound lies below 2^63 (about 9.22e18), so the cast cannot overflow; NaN, which marks
    // unparsable text here, fails isfinite and leads to the fallback.
    if (std::isfinite(number) && std::fabs(number) < 9.0e18) return static_cast<std::int64_t>(number);
    return fallback;
  }
  return out;
}

double numberAttribute(std::string_view value, double fallback) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '+')) value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  double out = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
  // The whole text must be consumed: "12pt" gives the fallback, not 12.
  if (error != std::errc() || end != value.data() + value.size()) return fallback;
  return out;
}

}  // namespace qvorn::xlsx
