#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CRowFormat {
  std::string Key;

  friend bool operator==(const CRowFormat&, const CRowFormat&) = default;

  static const automation::ClassInfo& automationClass();
};

class CRowFormats : public KeyedCollection<CRowFormat, CRowFormats> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
