#include "platform/automation/coerce.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/automation/dispatch.h"

namespace qvorn::automation {

namespace {

// A numeric source value reduced to one of three exact forms.
struct Number {
  enum Kind { Signed, Unsigned, Real } kind = Signed;
  std::int64_t s = 0;
  std::uint64_t u = 0;
  double d = 0;
};

constexpr double kDateMin = -657434.0;            // 1 January 100
constexpr double kDateMax = 2958465.99999999999;  // 31 December 9999, 23:59:59
constexpr int kMaxDefaultValueDepth = 8;

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::u16string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(word[i])) return false;
  }
  return true;
}

// Text that is a decimal number: optional sign, digits with an optional point, an
// optional exponent.
HRESULT parseNumber(std::u16string_view text, Number& n) {
  text = trim(text);
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) return DISP_E_TYPEMISMATCH;
    ascii += static_cast<char>(c);
  }
  std::string_view body = ascii;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  size_t digits = 0, point = 0, exponentAt = std::string_view::npos;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && point == 0 && exponentAt == std::string_view::npos) {
      ++point;
    } else if ((c == 'e' || c == 'E') && digits > 0 && exponentAt == std::string_view::npos) {
      exponentAt = i;
      size_t j = i + 1;
      if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
      if (j == body.size()) return DISP_E_TYPEMISMATCH;
      for (; j < body.size(); ++j) {
        if (body[j] < '0' || body[j] > '9') return DISP_E_TYPEMISMATCH;
      }
      break;
    } else {
      return DISP_E_TYPEMISMATCH;
    }
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;

  if (point == 0 && exponentAt == std::string_view::npos) {
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (ec == std::errc() && end == body.data() + body.size()) {
      if (!negative) {
        n.kind = Number::Unsigned;
        n.u = magnitude;
        if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          n.kind = Number::Signed;
          n.s = static_cast<std::int64_t>(magnitude);
        }
        return S_OK;
      }
      if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        n.kind = Number::Signed;
        n.s = static_cast<std::int64_t>(0 - magnitude);
        return S_OK;
      }
    }
    // Too large for 64 bits: read as a double below, which overflows every integer.
  }
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // A negative exponent underflows to zero; anything else is too large for a double.
    bool underflow = exponentAt != std::string_view::npos && body[exponentAt + 1] == '-';
    if (!underflow) return DISP_E_OVERFLOW;
    value = 0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  n.kind = Number::Real;
  n.d = negative ? -value : value;
  return S_OK;
}

HRESULT defaultValue(const Variant& in, Variant& out, int depth) {
  Dispatch* dispatch = in.object() ? in.object()->asDispatch() : nullptr;
  if (dispatch == nullptr || depth >= kMaxDefaultValueDepth) return DISP_E_TYPEMISMATCH;
  Variant value;
  HRESULT hr = dispatch->invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, nullptr);
  if (failed(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
  if (value.isObject()) return defaultValue(value, out, depth + 1);
  out = std::move(value);
  return S_OK;
}

HRESULT toNumber(const Variant& in, Number& n) {
  switch (in.type()) {
    case VT_EMPTY: n = Number{}; return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_BOOL:
      n.kind = Number::Signed;
      n.s = in.i8();
      return S_OK;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
      n.kind = Number::Unsigned;
      n.u = in.ui8();
      return S_OK;
    case VT_R4:
      n.kind = Number::Real;
      n.d = in.r4();
      return S_OK;
    case VT_R8:
    case VT_DATE:
      n.kind = Number::Real;
      n.d = in.r8();
      return S_OK;
    case VT_BSTR: return parseNumber(in.bstr(), n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// An integer target: its range and how to build the variant.
struct IntegerTarget {
  bool isSigned;
  std::int64_t min;
  std::uint64_t max;
};

IntegerTarget integerTarget(VarType to) {
  switch (to) {
    case VT_I1: return {true, INT8_MIN, INT8_MAX};
    case VT_I2: return {true, INT16_MIN, INT16_MAX};
    case VT_I4: return {true, INT32_MIN, INT32_MAX};
    case VT_I8: return {true, INT64_MIN, INT64_MAX};
    case VT_UI1: return {false, 0, UINT8_MAX};
    case VT_UI2: return {false, 0, UINT16_MAX};
    case VT_UI4: return {false, 0, UINT32_MAX};
    default: return {false, 0, UINT64_MAX};
  }
}

Variant makeInteger(VarType to, std::uint64_t bits) {
  switch (to) {
    case VT_I1: return Variant::i1(static_cast<std::int8_t>(bits));
    case VT_I2: return Variant::i2(static_cast<std::int16_t>(bits));
    case VT_I4: return Variant::i4(static_cast<std::int32_t>(bits));
    case VT_I8: return Variant::i8(static_cast<std::int64_t>(bits));
    case VT_UI1: return Variant::ui1(static_cast<std::uint8_t>(bits));
    case VT_UI2: return Variant::ui2(static_cast<std::uint16_t>(bits));
    case VT_UI4: return Variant::ui4(static_cast<std::uint32_t>(bits));
    default: return Variant::ui8(bits);
  }
}

HRESULT numberToInteger(const Number& source, VarType to, Variant& out) {
  IntegerTarget t = integerTarget(to);
  Number n = source;
  if (n.kind == Number::Real) {
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    double r = roundHalfEven(n.d);
    if (r >= 0) {
      if (r >= 18446744073709551616.0) return DISP_E_OVERFLOW;
      n.kind = Number::Unsigned;
      n.u = static_cast<std::uint64_t>(r);
    } else {
      if (r < -9223372036854775808.0) return DISP_E_OVERFLOW;
      n.kind = Number::Signed;
      n.s = static_cast<std::int64_t>(r);
    }
  }
  if (n.kind == Number::Unsigned) {
    if (n.u > t.max) return DISP_E_OVERFLOW;
    out = makeInteger(to, n.u);
    return S_OK;
  }
  if (n.s < 0 ? (!t.isSigned || n.s < t.min) : static_cast<std::uint64_t>(n.s) > t.max) return DISP_E_OVERFLOW;
  out = makeInteger(to, static_cast<std::uint64_t>(n.s));
  return S_OK;
}

double numberToDouble(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.s);
    case Number::Unsigned: return static_cast<double>(n.u);
    default: return n.d;
  }
}

HRESULT numberToReal(const Number& n, VarType to, Variant& out) {
  double d = numberToDouble(n);
  if (to == VT_R4) {
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out = Variant::r4(static_cast<float>(d));
    return S_OK;
  }
  if (to == VT_DATE) {
    if (!(d >= kDateMin && d <= kDateMax)) return DISP_E_OVERFLOW;
    out = Variant::date(d);
    return S_OK;
  }
  out = Variant::r8(d);
  return S_OK;
}

std::u16string asciiToUtf16(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

std::u16string formatReal(double d, int significantDigits) {
  if (d == 0) return u"0";
  if (std::isnan(d)) return u"NaN";
  if (std::isinf(d)) return d > 0 ? u"Infinity" : u"-Infinity";
  char text[64];
  std::snprintf(text, sizeof text, "%.*G", significantDigits, d);
  return asciiToUtf16(text);
}

// A date as automation's default English rendering gives it: "M/D/YYYY", a time of
// "H:MM:SS AM", each left out when it is zero (midnight alone is "12:00:00 AM").
std::u16string formatDate(double date) {
  double whole = std::trunc(date);
  std::int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
  std::int64_t days = static_cast<std::int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  // Days since 30 December 1899 to a civil date (proleptic Gregorian).
  std::int64_t z = days - 25569 + 719468;  // shift the epoch to 1 March 0000
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char text[64];
  std::string out;
  if (days != 0) {
    std::snprintf(text, sizeof text, "%lld/%lld/%lld", static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(year));
    out = text;
  }
  if (seconds != 0 || days == 0) {
    long long hour = seconds / 3600;
    long long hour12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld %s", out.empty() ? "" : " ", hour12,
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  hour < 12 ? "AM" : "PM");
    out += text;
  }
  return asciiToUtf16(out.c_str());
}

HRESULT toText(const Variant& in, Variant& out) {
  char text[32];
  switch (in.type()) {
    case VT_EMPTY: out = Variant::bstr(u""); return S_OK;
    case VT_BSTR: out = Variant::bstr(in.bstr()); return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_BOOL:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(in.i8()));
      out = Variant::bstr(asciiToUtf16(text));
      return S_OK;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(in.ui8()));
      out = Variant::bstr(asciiToUtf16(text));
      return S_OK;
    case VT_R4: out = Variant::bstr(formatReal(in.r4(), 7)); return S_OK;
    case VT_R8: out = Variant::bstr(formatReal(in.r8(), 15)); return S_OK;
    case VT_DATE: out = Variant::bstr(formatDate(in.date())); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT toBoolean(const Variant& in, Variant& out) {
  if (in.type() == VT_BSTR) {
    std::u16string_view text = trim(in.bstr());
    if (equalsIgnoringCase(text, "true")) {
      out = Variant::boolean(true);
      return S_OK;
    }
    if (equalsIgnoringCase(text, "false")) {
      out = Variant::boolean(false);
      return S_OK;
    }
  }
  Number n;
  HRESULT hr = toNumber(in, n);
  if (failed(hr)) return hr;
  bool value = n.kind == Number::Signed ? n.s != 0 : n.kind == Number::Unsigned ? n.u != 0 : n.d != 0;
  out = Variant::boolean(value);
  return S_OK;
}

HRESULT toObject(const Variant& in, VarType to, Variant& out) {
  if (in.type() == VT_EMPTY) {
    out = to == VT_DISPATCH ? Variant::dispatch(nullptr) : Variant::unknown(nullptr);
    return S_OK;
  }
  if (!in.isObject()) return DISP_E_TYPEMISMATCH;
  if (to == VT_UNKNOWN) {
    out = Variant::unknown(in.object());
    return S_OK;
  }
  if (in.object() && in.object()->asDispatch() == nullptr) return E_NOINTERFACE;
  out = Variant::dispatch(in.object());
  return S_OK;
}

HRESULT convert(const Variant& in, VarType to, Variant& out, int depth) {
  VarType from = in.type();
  if (to == VT_VARIANT || to == from) {
    out = in.byValue();
    return S_OK;
  }
  if (to == VT_DISPATCH || to == VT_UNKNOWN) return toObject(in, to, out);
  if (from == VT_DISPATCH || from == VT_UNKNOWN) {
    Variant value;
    HRESULT hr = defaultValue(in, value, depth);
    if (failed(hr)) return hr;
    return convert(value, to, out, depth + 1);
  }
  if (from == VT_NULL || from == VT_ERROR) return DISP_E_TYPEMISMATCH;
  switch (to) {
    case VT_EMPTY: out = Variant(); return S_OK;
    case VT_NULL:
    case VT_ERROR: return DISP_E_TYPEMISMATCH;
    case VT_BSTR: return toText(in, out);
    case VT_BOOL: return toBoolean(in, out);
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      Number n;
      HRESULT hr = toNumber(in, n);
      return failed(hr) ? hr : numberToReal(n, to, out);
    }
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8: {
      Number n;
      HRESULT hr = toNumber(in, n);
      if (failed(hr)) return hr;
      // A boolean true is all bits set, whatever the width of the target.
      if (from == VT_BOOL && in.boolean() && !integerTarget(to).isSigned) {
        out = makeInteger(to, ~std::uint64_t{0});
        return S_OK;
      }
      return numberToInteger(n, to, out);
    }
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace

double roundHalfEven(double value) {
  double floor = std::floor(value);
  double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

HRESULT changeType(const Variant& in, VarType to, Variant& out) noexcept {
  try {
    Variant result;
    HRESULT hr = convert(in, static_cast<VarType>(to & VT_TYPEMASK), result, 0);
    if (succeeded(hr)) out = std::move(result);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const AutomationError& e) {
    return e.code();
  }
}

Variant coerce(const Variant& in, VarType to) {
  Variant out;
  HRESULT hr = changeType(in, to, out);
  if (failed(hr)) {
    throw AutomationError(hr, describeHresult(hr) + ": cannot convert " + describeVariant(in) + " to " +
                                  std::string(varTypeName(to)));
  }
  return out;
}

std::int32_t coerceToI4(const Variant& in) { return coerce(in, VT_I4).i4(); }
double coerceToR8(const Variant& in) { return coerce(in, VT_R8).r8(); }
bool coerceToBool(const Variant& in) { return coerce(in, VT_BOOL).boolean(); }
std::u16string coerceToBstr(const Variant& in) { return coerce(in, VT_BSTR).bstr(); }

}  // namespace qvorn::automation
