#pragma once

// Short forms for driving objects through the dispatch layer in tests.

#include <string>
#include <vector>

#include "platform/automation/dispatch.h"

namespace qvorn::testing {

using automation::Variant;

// The dispatch interface behind an object variant (the variant must hold one).
automation::Dispatch& dispatchOf(const Variant& object);

// Get a property or call a member by name; throws AutomationError on failure.
Variant get(const Variant& object, const std::string& name, std::vector<Variant> args = {});
// Put a property by name and answer the result code (the message goes to `message`).
HRESULT put(const Variant& object, const std::string& name, const Variant& value, std::string* message = nullptr);
HRESULT putIndexed(const Variant& object, const std::string& name, std::vector<Variant> indices, const Variant& value);
// Invoke by name and answer the result code, the result in `result`.
HRESULT call(const Variant& object, const std::string& name, std::vector<Variant> args = {}, Variant* result = nullptr);

inline Variant bstr(const char16_t* s) { return Variant::bstr(s); }
inline Variant i4(std::int32_t v) { return Variant::i4(v); }
bool isNull(const Variant& object);

}  // namespace qvorn::testing
