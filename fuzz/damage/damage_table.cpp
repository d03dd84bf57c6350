/*
 * Selects the rows of the record table by kind and turns their hex texts into bytes.
 */
#include "damage_table.h"

namespace qvorn::fuzz {

std::vector<const DamageEntry*> damageEntries(DamageKind kind) {
  std::vector<const DamageEntry*> found;
  for (const DamageEntry& entry : kDamageTable) {
    if (entry.kind == kind) found.push_back(&entry);
  }
  return found;
}

std::vector<std::uint8_t> hexBytes(std::string_view text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> bytes;
  // Spaces between pairs are skipped: "23 ff" gives 0x23 and 0xFF. A lone last digit is dropped.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ') continue;
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    ++i;
  }
  return bytes;
}

}  // namespace qvorn::fuzz
