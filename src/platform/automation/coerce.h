#pragma once

// The standard coercion between variant types, as automation's VariantChangeType
// defines it:
// - a double (or date) becoming an integer rounds half to even; a value outside the
//   target's range is DISP_E_OVERFLOW, as are NaN and infinities;
// - text parses as a number (leading and trailing white space allowed) and fails with
//   DISP_E_TYPEMISMATCH when it is not one; a number becomes its text, a double with
//   15 significant digits;
// - VT_BOOL true is -1 (all bits set in an unsigned target), and becomes the text "-1";
//   text "True"/"False" becomes a boolean;
// - VT_EMPTY is 0, false or the empty text; VT_NULL converts to nothing but itself;
// - an object converts through its default member (DISPID 0); one without a default
//   value gives DISP_E_TYPEMISMATCH;
// - VT_ERROR (an omitted argument among them) converts to nothing but itself.
// The by-reference flag of the source is ignored; results are always by value.

#include <string>

#include "platform/automation/variant.h"

namespace qvorn::automation {

// S_OK with the converted value in `out`, or the failure code with `out` unchanged.
HRESULT changeType(const Variant& in, VarType to, Variant& out) noexcept;

// The same conversion, throwing AutomationError on failure; for member implementations.
Variant coerce(const Variant& in, VarType to);
std::int32_t coerceToI4(const Variant& in);
double coerceToR8(const Variant& in);
bool coerceToBool(const Variant& in);
std::u16string coerceToBstr(const Variant& in);

// Round to the nearest integer, halves to the even neighbour.
double roundHalfEven(double value);

}  // namespace qvorn::automation
