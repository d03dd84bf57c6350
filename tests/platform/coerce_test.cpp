// The standard coercion, from one table of cases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dispatch_probe.h"
#include "platform/automation/coerce.h"

namespace qvorn::automation {
namespace {

struct Case {
  const char* label;
  Variant in;
  VarType to;
  HRESULT hr;
  Variant expected;  // checked when hr is S_OK
};

Variant probeObject() { return Variant::dispatch(makeHandle(std::make_shared<testing::DispatchProbe>())); }

Variant itemsObject() {
  auto probe = std::make_shared<testing::DispatchProbe>();
  return dispatchOfMember(probe, &probe->Items);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<Case> cases() {
  return {
      // Doubles to integers round half to even.
      {"2.5 to I4", Variant::r8(2.5), VT_I4, S_OK, Variant::i4(2)},
      {"3.5 to I4", Variant::r8(3.5), VT_I4, S_OK, Variant::i4(4)},
      {"-2.5 to I4", Variant::r8(-2.5), VT_I4, S_OK, Variant::i4(-2)},
      {"-3.5 to I4", Variant::r8(-3.5), VT_I4, S_OK, Variant::i4(-4)},
      {"0.5 to I4", Variant::r8(0.5), VT_I4, S_OK, Variant::i4(0)},
      {"2.4999 to I4", Variant::r8(2.4999), VT_I4, S_OK, Variant::i4(2)},
      {"R4 1.5 to I2", Variant::r4(1.5f), VT_I2, S_OK, Variant::i2(2)},
      {"date 1.5 to I4", Variant::date(1.5), VT_I4, S_OK, Variant::i4(2)},
      // Overflow at each width, both edges.
      {"255 to UI1", Variant::i4(255), VT_UI1, S_OK, Variant::ui1(255)},
      {"300 to UI1", Variant::i4(300), VT_UI1, DISP_E_OVERFLOW, {}},
      {"-1 to UI1", Variant::i4(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {"254.5 to UI1", Variant::r8(254.5), VT_UI1, S_OK, Variant::ui1(254)},
      {"255.5 to UI1 rounds out of range", Variant::r8(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
      {"-0.4 to UI1", Variant::r8(-0.4), VT_UI1, S_OK, Variant::ui1(0)},
      {"-0.6 to UI1", Variant::r8(-0.6), VT_UI1, DISP_E_OVERFLOW, {}},
      {"127 to I1", Variant::i4(127), VT_I1, S_OK, Variant::i1(127)},
      {"128 to I1", Variant::i4(128), VT_I1, DISP_E_OVERFLOW, {}},
      {"-128 to I1", Variant::i4(-128), VT_I1, S_OK, Variant::i1(-128)},
      {"-129 to I1", Variant::i4(-129), VT_I1, DISP_E_OVERFLOW, {}},
      {"32767 to I2", Variant::i4(32767), VT_I2, S_OK, Variant::i2(32767)},
      {"32768 to I2", Variant::i4(32768), VT_I2, DISP_E_OVERFLOW, {}},
      {"-32769 to I2", Variant::i4(-32769), VT_I2, DISP_E_OVERFLOW, {}},
      {"65535 to UI2", Variant::i4(65535), VT_UI2, S_OK, Variant::ui2(65535)},
      {"65536 to UI2", Variant::i4(65536), VT_UI2, DISP_E_OVERFLOW, {}},
      {"2^31 to I4", Variant::i8(2147483648LL), VT_I4, DISP_E_OVERFLOW, {}},
      {"2147483647.5 to I4", Variant::r8(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
      {"-2147483648.5 to I4", Variant::r8(-2147483648.5), VT_I4, S_OK, Variant::i4(INT32_MIN)},
      {"UI4 max to I4", Variant::ui4(UINT32_MAX), VT_I4, DISP_E_OVERFLOW, {}},
      {"-1 to UI4", Variant::i4(-1), VT_UI4, DISP_E_OVERFLOW, {}},
      {"UI4 max to UI4 via I8", Variant::i8(UINT32_MAX), VT_UI4, S_OK, Variant::ui4(UINT32_MAX)},
      {"UI8 max to I8", Variant::ui8(UINT64_MAX), VT_I8, DISP_E_OVERFLOW, {}},
      {"-1 to UI8", Variant::i8(-1), VT_UI8, DISP_E_OVERFLOW, {}},
      {"1e19 to I8", Variant::r8(1e19), VT_I8, DISP_E_OVERFLOW, {}},
      {"1e19 to UI8", Variant::r8(1e19), VT_UI8, S_OK, Variant::ui8(10000000000000000000ULL)},
      {"NaN to I4", Variant::r8(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
      {"infinity to I4", Variant::r8(kInf), VT_I4, DISP_E_OVERFLOW, {}},
      {"1e300 to R4", Variant::r8(1e300), VT_R4, DISP_E_OVERFLOW, {}},
      {"1e7 to DATE", Variant::r8(1e7), VT_DATE, DISP_E_OVERFLOW, {}},
      {"I4 to R8", Variant::i4(-7), VT_R8, S_OK, Variant::r8(-7)},
      {"UI1 to I4", Variant::ui1(200), VT_I4, S_OK, Variant::i4(200)},
      // Text to numbers.
      {"'42' to I4", Variant::bstr(u"42"), VT_I4, S_OK, Variant::i4(42)},
      {"' 42 ' to I4", Variant::bstr(u" \t42 "), VT_I4, S_OK, Variant::i4(42)},
      {"'+7' to I4", Variant::bstr(u"+7"), VT_I4, S_OK, Variant::i4(7)},
      {"'-7' to I2", Variant::bstr(u"-7"), VT_I2, S_OK, Variant::i2(-7)},
      {"'4.5' to I4", Variant::bstr(u"4.5"), VT_I4, S_OK, Variant::i4(4)},
      {"'5.5' to I4", Variant::bstr(u"5.5"), VT_I4, S_OK, Variant::i4(6)},
      {"'1e3' to I4", Variant::bstr(u"1e3"), VT_I4, S_OK, Variant::i4(1000)},
      {"'.25' to R8", Variant::bstr(u".25"), VT_R8, S_OK, Variant::r8(0.25)},
      {"'300' to UI1", Variant::bstr(u"300"), VT_UI1, DISP_E_OVERFLOW, {}},
      {"'1e400' to R8", Variant::bstr(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
      {"'1e-400' to R8", Variant::bstr(u"1e-400"), VT_R8, S_OK, Variant::r8(0)},
      {"I8 max text", Variant::bstr(u"9223372036854775807"), VT_I8, S_OK, Variant::i8(INT64_MAX)},
      {"UI8 max text", Variant::bstr(u"18446744073709551615"), VT_UI8, S_OK, Variant::ui8(UINT64_MAX)},
      {"'abc' to I4", Variant::bstr(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"'' to I4", Variant::bstr(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"'12abc' to I4", Variant::bstr(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"'0x10' to I4", Variant::bstr(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"'1e' to R8", Variant::bstr(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"'٣' to I4", Variant::bstr(u"\u0663"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      // Numbers to text.
      {"I4 to text", Variant::i4(-42), VT_BSTR, S_OK, Variant::bstr(u"-42")},
      {"UI1 to text", Variant::ui1(255), VT_BSTR, S_OK, Variant::bstr(u"255")},
      {"0.1 to text", Variant::r8(0.1), VT_BSTR, S_OK, Variant::bstr(u"0.1")},
      {"1/3 to text", Variant::r8(1.0 / 3), VT_BSTR, S_OK, Variant::bstr(u"0.333333333333333")},
      {"1e20 to text", Variant::r8(1e20), VT_BSTR, S_OK, Variant::bstr(u"1E+20")},
      {"1.5e-7 to text", Variant::r8(1.5e-7), VT_BSTR, S_OK, Variant::bstr(u"1.5E-07")},
      {"-2.5 to text", Variant::r8(-2.5), VT_BSTR, S_OK, Variant::bstr(u"-2.5")},
      {"R4 0.1 to text", Variant::r4(0.1f), VT_BSTR, S_OK, Variant::bstr(u"0.1")},
      {"date to text", Variant::date(36526.5), VT_BSTR, S_OK, Variant::bstr(u"1/1/2000 12:00:00 PM")},
      {"date 0 to text", Variant::date(0), VT_BSTR, S_OK, Variant::bstr(u"12:00:00 AM")},
      {"whole date to text", Variant::date(2), VT_BSTR, S_OK, Variant::bstr(u"1/1/1900")},
      {"negative date to text", Variant::date(-1.25), VT_BSTR, S_OK, Variant::bstr(u"12/29/1899 6:00:00 AM")},
      // BOOL: true is -1.
      {"true to I4", Variant::boolean(true), VT_I4, S_OK, Variant::i4(-1)},
      {"true to I2", Variant::boolean(true), VT_I2, S_OK, Variant::i2(-1)},
      {"true to UI1", Variant::boolean(true), VT_UI1, S_OK, Variant::ui1(255)},
      {"true to R8", Variant::boolean(true), VT_R8, S_OK, Variant::r8(-1)},
      {"false to I4", Variant::boolean(false), VT_I4, S_OK, Variant::i4(0)},
      {"true to text", Variant::boolean(true), VT_BSTR, S_OK, Variant::bstr(u"-1")},
      {"false to text", Variant::boolean(false), VT_BSTR, S_OK, Variant::bstr(u"0")},
      {"'True' to BOOL", Variant::bstr(u"True"), VT_BOOL, S_OK, Variant::boolean(true)},
      {"' false ' to BOOL", Variant::bstr(u" false "), VT_BOOL, S_OK, Variant::boolean(false)},
      {"'2' to BOOL", Variant::bstr(u"2"), VT_BOOL, S_OK, Variant::boolean(true)},
      {"'yes' to BOOL", Variant::bstr(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"5 to BOOL", Variant::i4(5), VT_BOOL, S_OK, Variant::boolean(true)},
      {"0.0 to BOOL", Variant::r8(0.0), VT_BOOL, S_OK, Variant::boolean(false)},
      // EMPTY, NULL and omitted arguments.
      {"EMPTY to I4", Variant(), VT_I4, S_OK, Variant::i4(0)},
      {"EMPTY to R8", Variant(), VT_R8, S_OK, Variant::r8(0)},
      {"EMPTY to text", Variant(), VT_BSTR, S_OK, Variant::bstr(u"")},
      {"EMPTY to BOOL", Variant(), VT_BOOL, S_OK, Variant::boolean(false)},
      {"EMPTY to DISPATCH", Variant(), VT_DISPATCH, S_OK, Variant::dispatch(nullptr)},
      {"NULL to I4", Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"NULL to text", Variant::null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"NULL to BOOL", Variant::null(), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"NULL to NULL", Variant::null(), VT_NULL, S_OK, Variant::null()},
      {"omitted to I4", Variant::missing(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"omitted to text", Variant::missing(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"omitted to ERROR", Variant::missing(), VT_ERROR, S_OK, Variant::missing()},
      {"I4 to ERROR", Variant::i4(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
      // By reference: the value is taken, the result is by value.
      {"byref text to I4", Variant::bstr(u"5").byRef(), VT_I4, S_OK, Variant::i4(5)},
      {"byref I4 to I4", Variant::i4(9).byRef(), VT_I4, S_OK, Variant::i4(9)},
      // Objects convert through their default member.
      {"object to I4", probeObject(), VT_I4, S_OK, Variant::i4(7)},
      {"object to text", probeObject(), VT_BSTR, S_OK, Variant::bstr(u"7")},
      {"object without default value", itemsObject(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"null object to I4", Variant::dispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"I4 to DISPATCH", Variant::i4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
  };
}

TEST(Coercion, FollowsTheStandardRules) {
  for (const Case& c : cases()) {
    Variant out = Variant::i4(12345);
    HRESULT hr = changeType(c.in, c.to, out);
    EXPECT_EQ(hr, c.hr) << c.label << ": got " << describeHresult(hr);
    if (c.hr == S_OK && hr == S_OK) {
      EXPECT_EQ(out, c.expected) << c.label << ": got " << describeVariant(out);
      EXPECT_FALSE(out.isByRef()) << c.label;
    }
    if (failed(c.hr)) {
      EXPECT_EQ(out, Variant::i4(12345)) << c.label << ": output changed on failure";
    }
  }
}

TEST(Coercion, TextRoundTripsThroughNumbers) {
  for (double value : {0.1, 123456.789, -1e-10, 5e300, 1.0 / 7}) {
    Variant text = coerce(Variant::r8(value), VT_BSTR);
    double back = coerceToR8(text);
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << describeVariant(text);
  }
}

TEST(Coercion, ThrowingFormCarriesCodeAndMessage) {
  try {
    coerce(Variant::i4(300), VT_UI1);
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.code(), DISP_E_OVERFLOW);
    EXPECT_NE(std::string(e.what()).find("Overflow"), std::string::npos) << e.what();
  }
}

TEST(Coercion, RoundHalfEven) {
  EXPECT_EQ(roundHalfEven(0.5), 0);
  EXPECT_EQ(roundHalfEven(1.5), 2);
  EXPECT_EQ(roundHalfEven(-1.5), -2);
  EXPECT_EQ(roundHalfEven(-0.5), 0);
  EXPECT_EQ(roundHalfEven(2.6), 3);
  EXPECT_EQ(roundHalfEven(1e300), 1e300);
}

}  // namespace
}  // namespace qvorn::automation
