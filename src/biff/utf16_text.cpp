#include "biff/utf16_text.h"

#include "platform/text/codepage.h"

namespace qvorn::biff {

std::u16string utf16Units(std::span<const std::uint8_t> bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return units;
}

std::string unitsToAnsi(std::u16string units) {
  std::size_t zero = units.find(u'\0');
  if (zero != std::u16string::npos) units.resize(zero);
  return text::utf16ToAnsi(units);
}

}  // namespace qvorn::biff
