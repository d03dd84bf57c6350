#pragma once

// The number format strings, by position: the BIFF number format index.

#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/enumerator.h"

namespace qvorn::model {

class CNumberFormats : public automation::Enumerable {
 public:
  std::vector<std::string> formats;  // ANSI code page

  void clear() { formats.clear(); }
  std::size_t size() const { return formats.size(); }

  std::uint32_t enumerationCount() const override { return static_cast<std::uint32_t>(formats.size()); }
  automation::Variant enumerationItem(std::uint32_t position) const override;
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
