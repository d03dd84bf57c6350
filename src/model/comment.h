#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CComment {
  friend bool operator==(const CComment&, const CComment&) = default;

  static const automation::ClassInfo& automationClass();
};

class CComments : public KeyedCollection<CComment, CComments> {
 public:
  static constexpr KeyKind kKeys = KeyKind::NoKeys;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
