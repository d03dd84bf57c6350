#pragma once

// How a row looks, as opposed to its cells: one element per ROW record of a sheet, in
// file order, neither sorted nor checked for overlaps.

#include <cstdint>
#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CRowFormat {
  // Row, FirstCol and LastCol read as their value zero-extended; a put keeps the low 16 bits.
  std::uint16_t Row = 0;
  std::string Key;
  std::uint16_t FirstCol = 0;
  std::uint16_t LastCol = 255;  // inclusive
  double Height = 0;            // points
  std::int16_t CellFormatIndex = 0;
  std::int32_t Hidden = 0;  // BOOL
  std::uint8_t OutlineLevels = 0;
  std::int32_t CollapsedOutline = 0;  // BOOL

  friend bool operator==(const CRowFormat&, const CRowFormat&) = default;

  static const automation::ClassInfo& automationClass();
};

class CRowFormats : public KeyedCollection<CRowFormat, CRowFormats> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
