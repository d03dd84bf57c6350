#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CHyperlink {
  friend bool operator==(const CHyperlink&, const CHyperlink&) = default;

  static const automation::ClassInfo& automationClass();
};

class CHyperlinks : public KeyedCollection<CHyperlink, CHyperlinks> {
 public:
  static constexpr KeyKind kKeys = KeyKind::NoKeys;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
