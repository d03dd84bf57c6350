#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CMergedCell {
  std::string Key;

  friend bool operator==(const CMergedCell&, const CMergedCell&) = default;

  static const automation::ClassInfo& automationClass();
};

class CMergedCells : public KeyedCollection<CMergedCell, CMergedCells> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
