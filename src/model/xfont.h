#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CXFont {
  std::string Key;

  friend bool operator==(const CXFont&, const CXFont&) = default;

  static const automation::ClassInfo& automationClass();
};

class CXFonts : public KeyedCollection<CXFont, CXFonts> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
