#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CXFormat {
  std::string Key;

  friend bool operator==(const CXFormat&, const CXFormat&) = default;

  static const automation::ClassInfo& automationClass();
};

class CXFormats : public KeyedCollection<CXFormat, CXFormats> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
