#include "platform/automation/variant.h"

#include <cstdio>

#include "platform/text/codepage.h"

namespace qvorn::automation {

std::string_view varTypeName(VarType type) {
  switch (type) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_DATE: return "VT_DATE";
    case VT_BSTR: return "VT_BSTR";
    case VT_DISPATCH: return "VT_DISPATCH";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    case VT_VARIANT: return "VT_VARIANT";
    case VT_UNKNOWN: return "VT_UNKNOWN";
    case VT_I1: return "VT_I1";
    case VT_UI1: return "VT_UI1";
    case VT_UI2: return "VT_UI2";
    case VT_UI4: return "VT_UI4";
    case VT_I8: return "VT_I8";
    case VT_UI8: return "VT_UI8";
    default: return "VT_?";
  }
}

Variant Variant::make(VarType type, std::uint64_t bits) {
  Variant v;
  v.vt_ = type;
  v.bits_ = bits;
  return v;
}

namespace {
std::uint64_t signedBits(std::int64_t x) { return static_cast<std::uint64_t>(x); }
}  // namespace

Variant Variant::null() { return make(VT_NULL); }
Variant Variant::missing() { return error(DISP_E_PARAMNOTFOUND); }
Variant Variant::error(HRESULT scode) { return make(VT_ERROR, signedBits(scode)); }
Variant Variant::i1(std::int8_t x) { return make(VT_I1, signedBits(x)); }
Variant Variant::i2(std::int16_t x) { return make(VT_I2, signedBits(x)); }
Variant Variant::i4(std::int32_t x) { return make(VT_I4, signedBits(x)); }
Variant Variant::i8(std::int64_t x) { return make(VT_I8, signedBits(x)); }
Variant Variant::ui1(std::uint8_t x) { return make(VT_UI1, x); }
Variant Variant::ui2(std::uint16_t x) { return make(VT_UI2, x); }
Variant Variant::ui4(std::uint32_t x) { return make(VT_UI4, x); }
Variant Variant::ui8(std::uint64_t x) { return make(VT_UI8, x); }
Variant Variant::r4(float x) { return make(VT_R4, std::bit_cast<std::uint32_t>(x)); }
Variant Variant::r8(double x) { return make(VT_R8, std::bit_cast<std::uint64_t>(x)); }
Variant Variant::date(double x) { return make(VT_DATE, std::bit_cast<std::uint64_t>(x)); }
Variant Variant::boolean(bool x) { return make(VT_BOOL, signedBits(x ? VARIANT_TRUE : VARIANT_FALSE)); }
Variant Variant::bstr(std::u16string x) {
  Variant v = make(VT_BSTR);
  v.text_ = std::move(x);
  return v;
}
Variant Variant::dispatch(ObjectRef object) {
  Variant v = make(VT_DISPATCH);
  v.object_ = std::move(object);
  return v;
}
Variant Variant::unknown(ObjectRef object) {
  Variant v = make(VT_UNKNOWN);
  v.object_ = std::move(object);
  return v;
}

Variant Variant::byRef() const {
  Variant v = *this;
  v.vt_ |= VT_BYREF;
  return v;
}

Variant Variant::byValue() const {
  Variant v = *this;
  v.vt_ &= static_cast<std::uint16_t>(~VT_BYREF);
  return v;
}

bool Variant::isMissing() const noexcept { return type() == VT_ERROR && scode() == DISP_E_PARAMNOTFOUND; }

bool operator==(const Variant& a, const Variant& b) noexcept {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_R4: return a.r4() == b.r4();
    case VT_R8:
    case VT_DATE: return a.r8() == b.r8();
    case VT_BSTR: return a.text_ == b.text_;
    case VT_DISPATCH:
    case VT_UNKNOWN: return a.object_ == b.object_;
    default: return a.bits_ == b.bits_;
  }
}

std::string describeVariant(const Variant& v) {
  std::string out(varTypeName(v.type()));
  if (v.isByRef()) out += "|VT_BYREF";
  char number[64];
  switch (v.type()) {
    case VT_EMPTY:
    case VT_NULL: return out;
    case VT_R4: std::snprintf(number, sizeof number, " %.9g", static_cast<double>(v.r4())); break;
    case VT_R8:
    case VT_DATE: std::snprintf(number, sizeof number, " %.17g", v.r8()); break;
    case VT_BSTR: return out + " \"" + text::utf16ToUtf8(v.bstr()) + "\"";
    case VT_DISPATCH:
    case VT_UNKNOWN: return out + (v.object() ? " object" : " null");
    case VT_ERROR: std::snprintf(number, sizeof number, " 0x%08X", static_cast<unsigned>(v.scode())); break;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8: std::snprintf(number, sizeof number, " %llu", static_cast<unsigned long long>(v.ui8())); break;
    default: std::snprintf(number, sizeof number, " %lld", static_cast<long long>(v.i8())); break;
  }
  return out + number;
}

}  // namespace qvorn::automation
