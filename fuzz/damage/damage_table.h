#pragma once

// The record table of biff_damage_table.def (shared with scripts/damage.py) as data.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvorn::fuzz {

enum class DamageKind { Removable, Count, Index, Range, Tokens, CodePage };

// One line of the table. Fields: the record; the offsets into its body (negative: from
// its end); the field's bytes; and for tokens and code pages, hex texts.
struct DamageEntry {
  DamageKind kind;
  std::uint16_t record;
  int first;
  int last;
  int width;
  std::string_view hex1;
  std::string_view hex2;
  std::string_view hex3;
};

#define DAMAGE_REMOVABLE(id) {DamageKind::Removable, id, 0, 0, 0, "", "", ""},
#define DAMAGE_COUNT(id, offset, width) {DamageKind::Count, id, offset, 0, width, "", "", ""},
#define DAMAGE_INDEX(id, offset, width) {DamageKind::Index, id, offset, 0, width, "", "", ""},
#define DAMAGE_RANGE(id, first, last, width) {DamageKind::Range, id, first, last, width, "", "", ""},
#define DAMAGE_TOKENS(tokens) {DamageKind::Tokens, 0, 0, 0, 0, tokens, "", ""},
#define DAMAGE_CODEPAGE(page, valid, lead, refused) {DamageKind::CodePage, page, 0, 0, 0, valid, lead, refused},
inline constexpr DamageEntry kDamageTable[] = {
#include "biff_damage_table.def"
};
#undef DAMAGE_REMOVABLE
#undef DAMAGE_COUNT
#undef DAMAGE_INDEX
#undef DAMAGE_RANGE
#undef DAMAGE_TOKENS
#undef DAMAGE_CODEPAGE

// The table's lines of one kind.
std::vector<const DamageEntry*> damageEntries(DamageKind kind);

// "23 ff 00" as bytes.
std::vector<std::uint8_t> hexBytes(std::string_view text);

}  // namespace qvorn::fuzz
