#pragma once

// A merged range of a worksheet and the keyed collection of them. Nothing checks a
// range against the cells, the sheet's size or the other ranges.

#include <cstdint>
#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CMergedCell {
  std::string Key;
  std::int32_t FirstRow = 0;
  std::int32_t FirstCol = 0;
  std::int32_t LastRow = 0;  // inclusive
  std::int32_t LastCol = 0;  // inclusive

  // Key byte for byte and the four coordinates.
  friend bool operator==(const CMergedCell&, const CMergedCell&) = default;

  static const automation::ClassInfo& automationClass();
};

class CMergedCells : public KeyedCollection<CMergedCell, CMergedCells> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
