#pragma once

// A small class for exercising the automation layer from C++ and Python tests: stored
// members of every width, a read-only member, text, a BOOL, a parameterised property,
// methods with optional arguments, a default member, and a collection of items with
// enumeration.

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/enumerator.h"

namespace qvorn::testing {

struct ProbeItem {
  std::int32_t Value = 0;
  static const automation::ClassInfo& automationClass();
};

class ProbeItems : public automation::Enumerable {
 public:
  std::vector<std::shared_ptr<ProbeItem>> items;

  std::uint32_t enumerationCount() const override { return static_cast<std::uint32_t>(items.size()); }
  automation::Variant enumerationItem(std::uint32_t position) const override;
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override;

  static const automation::ClassInfo& automationClass();
};

struct DispatchProbe {
  std::int32_t Value = 7;
  std::uint8_t Byte = 1;
  std::int16_t Short = 2;
  std::uint16_t Word = 3;      // stored truncated to 16 bits
  std::int32_t Long = 4;
  double Double = 0.5;
  std::string Text;            // ANSI code page
  std::int32_t Flag = 0;       // BOOL
  std::int32_t ReadOnlyLong = 42;
  std::int32_t Slots[3] = {10, 20, 30};
  ProbeItems Items;

  static const automation::ClassInfo& automationClass();
};

inline constexpr const char* kDispatchProbeProgId = "Qvorn.Testing.DispatchProbe";

// Makes "Qvorn.Testing.DispatchProbe" creatable.
void registerDispatchProbe();

}  // namespace qvorn::testing
