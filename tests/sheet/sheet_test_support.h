#pragma once

// Shared by the sheet-object tests: fresh objects as hosts reach them, and readable
// variants in failure messages.

#include <memory>
#include <ostream>

#include "platform/automation/dispatch.h"

namespace qvorn::automation {

inline void PrintTo(const Variant& v, std::ostream* os) { *os << describeVariant(v); }

}  // namespace qvorn::automation

namespace qvorn::testing {

// A dispatch reference to a new default object of class T.
template <class T>
automation::Variant fresh() {
  return automation::dispatchOf(std::make_shared<T>());
}

}  // namespace qvorn::testing
