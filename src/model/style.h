#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CStyle {
  std::string Key;

  friend bool operator==(const CStyle&, const CStyle&) = default;

  static const automation::ClassInfo& automationClass();
};

class CStyles : public KeyedCollection<CStyle, CStyles> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
