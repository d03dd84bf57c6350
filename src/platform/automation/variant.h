#pragma once

// Variant: the tagged value that crosses the automation interface, with the types the
// object model uses and the by-reference flag.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"
#include "platform/automation/object.h"

namespace qvorn::automation {

enum VarType : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,  // only in parameter descriptions: "any type, passed as it is"
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_TYPEMASK = 0x0FFF,
  VT_BYREF = 0x4000,
};

// VARIANT_BOOL: true is all bits set.
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

// The name of a type as automation writes it ("VT_I4"), for messages and descriptions.
std::string_view varTypeName(VarType type);

class Variant {
 public:
  Variant() noexcept = default;  // VT_EMPTY
  Variant(const Variant&) = default;
  Variant(Variant&&) noexcept = default;
  Variant& operator=(const Variant&) = default;
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant() = default;

  static Variant null();
  // An omitted optional argument: VT_ERROR holding DISP_E_PARAMNOTFOUND.
  static Variant missing();
  static Variant error(HRESULT scode);
  static Variant i1(std::int8_t v);
  static Variant i2(std::int16_t v);
  static Variant i4(std::int32_t v);
  static Variant i8(std::int64_t v);
  static Variant ui1(std::uint8_t v);
  static Variant ui2(std::uint16_t v);
  static Variant ui4(std::uint32_t v);
  static Variant ui8(std::uint64_t v);
  static Variant r4(float v);
  static Variant r8(double v);
  static Variant date(double v);
  static Variant boolean(bool v);
  static Variant bstr(std::u16string v);
  static Variant dispatch(ObjectRef object);  // a null reference is a null VT_DISPATCH
  static Variant unknown(ObjectRef object);

  // The same value flagged as passed by reference.
  Variant byRef() const;
  // The same value without the by-reference flag.
  Variant byValue() const;

  VarType type() const noexcept { return static_cast<VarType>(vt_ & VT_TYPEMASK); }
  bool isByRef() const noexcept { return (vt_ & VT_BYREF) != 0; }
  bool isEmpty() const noexcept { return type() == VT_EMPTY; }
  bool isMissing() const noexcept;
  bool isObject() const noexcept { return type() == VT_DISPATCH || type() == VT_UNKNOWN; }

  // Typed reads; each requires the matching type and is used after a coercion.
  std::int8_t i1() const noexcept { return static_cast<std::int8_t>(bits_); }
  std::int16_t i2() const noexcept { return static_cast<std::int16_t>(bits_); }
  std::int32_t i4() const noexcept { return static_cast<std::int32_t>(bits_); }
  std::int64_t i8() const noexcept { return static_cast<std::int64_t>(bits_); }
  std::uint8_t ui1() const noexcept { return static_cast<std::uint8_t>(bits_); }
  std::uint16_t ui2() const noexcept { return static_cast<std::uint16_t>(bits_); }
  std::uint32_t ui4() const noexcept { return static_cast<std::uint32_t>(bits_); }
  std::uint64_t ui8() const noexcept { return bits_; }
  float r4() const noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(bits_)); }
  double r8() const noexcept { return std::bit_cast<double>(bits_); }
  double date() const noexcept { return r8(); }
  bool boolean() const noexcept { return bits_ != 0; }
  std::int16_t variantBool() const noexcept { return i2(); }
  HRESULT scode() const noexcept { return static_cast<HRESULT>(bits_); }
  const std::u16string& bstr() const noexcept { return text_; }
  const ObjectRef& object() const noexcept { return object_; }

  // The 64-bit value pattern of a scalar variant, and a scalar rebuilt from one: compact
  // stores (the cell store) keep scalars this way.
  std::uint64_t rawBits() const noexcept { return bits_; }
  static Variant fromRawBits(VarType type, std::uint64_t bits) { return make(type, bits); }

  // Same type (by-reference flag aside) and same value; objects compare by reference.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  static Variant make(VarType type, std::uint64_t bits = 0);

  std::uint16_t vt_ = VT_EMPTY;
  std::uint64_t bits_ = 0;  // integers sign-extended, floats by their bit pattern
  std::u16string text_;
  ObjectRef object_;
};

// A short readable rendering for messages and tests: "VT_I4 5", "VT_BSTR \"a\"".
std::string describeVariant(const Variant& v);

}  // namespace qvorn::automation
