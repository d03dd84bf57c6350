#pragma once

#include <string>

#include "model/collection.h"

namespace qvorn::model {

struct CPageSetup {
  friend bool operator==(const CPageSetup&, const CPageSetup&) = default;
  static const automation::ClassInfo& automationClass();
};

struct CHPageBreak {
  std::string Key;

  friend bool operator==(const CHPageBreak&, const CHPageBreak&) = default;
  static const automation::ClassInfo& automationClass();
};

class CHPageBreaks : public KeyedCollection<CHPageBreak, CHPageBreaks> {
 public:
  static const automation::ClassInfo& automationClass();
};

struct CVPageBreak {
  std::string Key;

  friend bool operator==(const CVPageBreak&, const CVPageBreak&) = default;
  static const automation::ClassInfo& automationClass();
};

class CVPageBreaks : public KeyedCollection<CVPageBreak, CVPageBreaks> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
