#pragma once

// ClassBuilder<T>: how a model class writes its one table of automation members.
//
//   const ClassInfo& CXFont::automationClass() {
//     static const ClassInfo info = ClassBuilder<CXFont>("XFont")
//         .textField(0, "Name", &CXFont::Name)
//         .field(2, "Size", &CXFont::Size)
//         .field(6, "Underline", &CXFont::Underline)   // uint8_t: 300 is an overflow
//         .property(5, "Color", VT_I4, getColor, putColor)
//         .build();
//     return info;
//   }
//
// A stored member's put converts the value to the member's own width with the standard
// coercion; a value that does not fit is refused with DISP_E_OVERFLOW and the member
// keeps its value. Gets answer the member's own type unless the field says otherwise.

#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/automation/coerce.h"
#include "platform/automation/dispatch.h"
#include "platform/text/codepage.h"

namespace qvorn::automation {

struct FieldOptions {
  VarType type = VT_EMPTY;   // the type a get answers; VT_EMPTY: the member's own
  bool readOnly = false;     // a put fails with CTL_E_SETNOTSUPPORTED
  bool truncate = false;     // a put stores the low bits of any integer instead of refusing it
  std::string typeName = {};  // as the type library declares it; default from the type
};

// The variant type of a member's C++ type.
template <class M>
constexpr VarType storedType() {
  if constexpr (std::is_same_v<M, std::int8_t>) return VT_I1;
  else if constexpr (std::is_same_v<M, std::uint8_t>) return VT_UI1;
  else if constexpr (std::is_same_v<M, std::int16_t>) return VT_I2;
  else if constexpr (std::is_same_v<M, std::uint16_t>) return VT_UI2;
  else if constexpr (std::is_same_v<M, std::int32_t>) return VT_I4;
  else if constexpr (std::is_same_v<M, std::uint32_t>) return VT_UI4;
  else if constexpr (std::is_same_v<M, std::int64_t>) return VT_I8;
  else if constexpr (std::is_same_v<M, std::uint64_t>) return VT_UI8;
  else if constexpr (std::is_same_v<M, float>) return VT_R4;
  else if constexpr (std::is_same_v<M, double>) return VT_R8;
  else if constexpr (std::is_same_v<M, Variant>) return VT_VARIANT;
  else static_assert(sizeof(M) == 0, "no automation type for this member type");
}

template <class M>
Variant toVariant(const M& value) {
  if constexpr (std::is_same_v<M, std::int8_t>) return Variant::i1(value);
  else if constexpr (std::is_same_v<M, std::uint8_t>) return Variant::ui1(value);
  else if constexpr (std::is_same_v<M, std::int16_t>) return Variant::i2(value);
  else if constexpr (std::is_same_v<M, std::uint16_t>) return Variant::ui2(value);
  else if constexpr (std::is_same_v<M, std::int32_t>) return Variant::i4(value);
  else if constexpr (std::is_same_v<M, std::uint32_t>) return Variant::ui4(value);
  else if constexpr (std::is_same_v<M, std::int64_t>) return Variant::i8(value);
  else if constexpr (std::is_same_v<M, std::uint64_t>) return Variant::ui8(value);
  else if constexpr (std::is_same_v<M, float>) return Variant::r4(value);
  else if constexpr (std::is_same_v<M, double>) return Variant::r8(value);
  else if constexpr (std::is_same_v<M, Variant>) return value;
}

// The value of a variant already converted to storedType<M>().
template <class M>
M fromVariant(const Variant& v) {
  if constexpr (std::is_same_v<M, float>) return v.r4();
  else if constexpr (std::is_same_v<M, double>) return v.r8();
  else if constexpr (std::is_same_v<M, Variant>) return v;
  else if constexpr (std::is_signed_v<M>) return static_cast<M>(v.i8());
  else return static_cast<M>(v.ui8());
}

std::string defaultTypeName(VarType type);

// Answers the text of a model string (ANSI code page) as a BSTR, and back.
inline Variant ansiToBstr(const std::string& text) { return Variant::bstr(text::ansiToUtf16(text)); }
inline std::string bstrToAnsi(const Variant& value) { return text::utf16ToAnsi(coerceToBstr(value)); }

template <class T>
class ClassBuilder {
 public:
  using Getter = std::function<Variant(T&, Args)>;
  using Setter = std::function<void(T&, Args, const Variant&)>;
  using RefGetter = std::function<Variant(const std::shared_ptr<T>&, Args)>;

  explicit ClassBuilder(std::string name) : name_(std::move(name)) {}

  // Runs after every successful put on a member declared after this call (the control
  // uses it to tell its container that it has changed).
  ClassBuilder& afterEveryPut(std::function<void(T&)> hook) {
    afterPut_ = std::move(hook);
    return *this;
  }

  template <class M>
  ClassBuilder& field(DispId id, std::string name, M T::*member, FieldOptions options = {}) {
    return fieldOf(id, std::move(name), Identity{}, member, std::move(options));
  }

  // A 32-bit BOOL member: answered as VT_BOOL, stored as 1 or 0.
  ClassBuilder& boolField(DispId id, std::string name, std::int32_t T::*member, FieldOptions options = {}) {
    return boolFieldOf(id, std::move(name), Identity{}, member, std::move(options));
  }

  // A text member, held in the ANSI code page, crossing the interface as a BSTR.
  ClassBuilder& textField(DispId id, std::string name, std::string T::*member, FieldOptions options = {}) {
    return textFieldOf(id, std::move(name), Identity{}, member, std::move(options));
  }

  // A read-only property answering a sub-object the class owns as a member.
  template <class S>
  ClassBuilder& object(DispId id, std::string name, std::string typeName, S T::*member) {
    return objectOf(id, std::move(name), std::move(typeName), Identity{}, member);
  }

  // The same four for a member of a part of T: `part(T&)` answers the object that holds
  // the member (the control's members live in its workbook).
  template <class Part, class S, class M>
  ClassBuilder& fieldOf(DispId id, std::string name, Part part, M S::*member, FieldOptions options = {}) {
    constexpr VarType stored = storedType<M>();
    VarType answered = options.type == VT_EMPTY ? stored : options.type;
    Getter get = [part, member, answered](T& self, Args) {
      Variant value = toVariant(part(self).*member);
      return answered == stored ? value : coerce(value, answered);
    };
    Setter put;
    if (!options.readOnly) {
      bool truncate = options.truncate;
      put = [part, member, truncate](T& self, Args, const Variant& value) {
        (void)truncate;  // only integer members can truncate
        M& target = part(self).*member;
        if constexpr (std::is_integral_v<M>) {
          if (truncate) {
            target = static_cast<M>(coerce(value, VT_I8).i8());
            return;
          }
        }
        if constexpr (std::is_same_v<M, Variant>) {
          target = value.byValue();
        } else {
          target = fromVariant<M>(coerce(value, stored));
        }
      };
    }
    return add(id, std::move(name), answered, options.typeName, {}, std::move(get), std::move(put));
  }

  template <class Part, class S>
  ClassBuilder& boolFieldOf(DispId id, std::string name, Part part, std::int32_t S::*member,
                            FieldOptions options = {}) {
    Getter get = [part, member](T& self, Args) { return Variant::boolean(part(self).*member != 0); };
    Setter put;
    if (!options.readOnly) {
      put = [part, member](T& self, Args, const Variant& value) { part(self).*member = coerceToBool(value) ? 1 : 0; };
    }
    return add(id, std::move(name), VT_BOOL, options.typeName.empty() ? "BOOL" : options.typeName, {},
               std::move(get), std::move(put));
  }

  template <class Part, class S>
  ClassBuilder& textFieldOf(DispId id, std::string name, Part part, std::string S::*member,
                            FieldOptions options = {}) {
    Getter get = [part, member](T& self, Args) { return ansiToBstr(part(self).*member); };
    Setter put;
    if (!options.readOnly) {
      put = [part, member](T& self, Args, const Variant& value) { part(self).*member = bstrToAnsi(value); };
    }
    return add(id, std::move(name), VT_BSTR, options.typeName, {}, std::move(get), std::move(put));
  }

  template <class Part, class S, class M>
  ClassBuilder& objectOf(DispId id, std::string name, std::string typeName, Part part, M S::*member) {
    RefGetter get = [part, member](const std::shared_ptr<T>& self, Args) {
      return dispatchOfMember(self, &(part(*self).*member));
    };
    return propertyRef(id, std::move(name), VT_DISPATCH, std::move(typeName), {}, std::move(get));
  }

  // A computed property; `put` empty for a read-only one, `get` empty for a write-only
  // one (its get answers CTL_E_GETNOTSUPPORTED).
  ClassBuilder& property(DispId id, std::string name, VarType type, std::string typeName,
                         std::vector<ParamInfo> params, Getter get, Setter put = {}) {
    return add(id, std::move(name), type, std::move(typeName), std::move(params), std::move(get), std::move(put));
  }

  // A computed property that needs the reference to its object (to hand out sub-objects).
  ClassBuilder& propertyRef(DispId id, std::string name, VarType type, std::string typeName,
                            std::vector<ParamInfo> params, RefGetter get, Setter put = {}) {
    MemberInfo m = member(id, std::move(name), MemberKind::Property, type, std::move(typeName), std::move(params));
    m.get = [get = std::move(get)](const Self& self, Args args) { return get(std::static_pointer_cast<T>(self), args); };
    if (put) m.put = wrapPut(std::move(put));
    members_.push_back(std::move(m));
    return *this;
  }

  ClassBuilder& method(DispId id, std::string name, VarType result, std::vector<ParamInfo> params, Getter fn,
                       std::string typeName = {}) {
    MemberInfo m = member(id, std::move(name), MemberKind::Method, result, std::move(typeName), std::move(params));
    m.get = [fn = std::move(fn)](const Self& self, Args args) { return fn(*static_cast<T*>(self.get()), args); };
    members_.push_back(std::move(m));
    return *this;
  }

  ClassBuilder& methodRef(DispId id, std::string name, VarType result, std::vector<ParamInfo> params, RefGetter fn,
                          std::string typeName = {}) {
    MemberInfo m = member(id, std::move(name), MemberKind::Method, result, std::move(typeName), std::move(params));
    m.get = [fn = std::move(fn)](const Self& self, Args args) { return fn(std::static_pointer_cast<T>(self), args); };
    members_.push_back(std::move(m));
    return *this;
  }

  ClassInfo build() { return ClassInfo(std::move(name_), std::move(members_)); }

 private:
  static MemberInfo member(DispId id, std::string name, MemberKind kind, VarType type, std::string typeName,
                           std::vector<ParamInfo> params) {
    MemberInfo m;
    m.id = id;
    m.name = std::move(name);
    m.kind = kind;
    m.type = type;
    m.typeName = typeName.empty() ? defaultTypeName(type) : std::move(typeName);
    m.params = std::move(params);
    return m;
  }

  PutFn wrapPut(Setter put) {
    return [put = std::move(put), hook = afterPut_](const Self& self, Args args, const Variant& value) {
      T& object = *static_cast<T*>(self.get());
      put(object, args, value);
      if (hook) hook(object);
    };
  }

  ClassBuilder& add(DispId id, std::string name, VarType type, std::string typeName, std::vector<ParamInfo> params,
                    Getter get, Setter put) {
    MemberInfo m = member(id, std::move(name), MemberKind::Property, type, std::move(typeName), std::move(params));
    if (get) m.get = [get = std::move(get)](const Self& self, Args args) { return get(*static_cast<T*>(self.get()), args); };
    if (put) m.put = wrapPut(std::move(put));
    members_.push_back(std::move(m));
    return *this;
  }

  struct Identity {
    T& operator()(T& self) const { return self; }
  };

  std::string name_;
  std::vector<MemberInfo> members_;
  std::function<void(T&)> afterPut_;
};

}  // namespace qvorn::automation
