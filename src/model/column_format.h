#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CColumnFormat {
  std::string Key;

  friend bool operator==(const CColumnFormat&, const CColumnFormat&) = default;

  static const automation::ClassInfo& automationClass();
};

class CColumnFormats : public KeyedCollection<CColumnFormat, CColumnFormats> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
