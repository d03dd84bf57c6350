#pragma once

// How a run of columns looks: one element per COLINFO record of a sheet, in file order,
// neither sorted nor checked for overlaps.

#include <cstdint>
#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CColumnFormat {
  double Width = 0;  // characters of the default font's digit width
  std::string Key;
  // Stored as 32 bits; files and ItemByColumn use the low 16 bits.
  std::int32_t FirstCol = 0;
  std::int32_t LastCol = 0;  // inclusive
  std::int16_t CellFormatIndex = 0;
  std::int32_t Hidden = 0;  // BOOL
  std::uint8_t OutlineLevels = 0;
  std::int32_t CollapsedOutline = 0;  // BOOL

  // Whether the run covers `col` (a run whose last column precedes its first covers none).
  bool covers(std::int32_t col) const {
    auto first = static_cast<std::uint16_t>(FirstCol), last = static_cast<std::uint16_t>(LastCol);
    return first <= col && col <= last;
  }

  friend bool operator==(const CColumnFormat&, const CColumnFormat&) = default;

  static const automation::ClassInfo& automationClass();
};

class CColumnFormats : public KeyedCollection<CColumnFormat, CColumnFormats> {
 public:
  // The first run that covers `col`, or nowhere.
  Position findByColumn(std::int32_t col) const;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
