#pragma once

// Dynamic dispatch: a class describes its automation members once, in a ClassInfo
// table (DISPID, name, type, parameters, getter, setter or method); Dispatch::invoke
// looks a member up, checks and converts the arguments, and runs it. Every error
// crosses this boundary as a code and a message.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"

namespace qvorn::automation {

using DispId = std::int32_t;

inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_NEWENUM = -4;
inline constexpr DispId DISPID_ABOUTBOX = -552;

enum InvokeFlags : std::uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};

struct ErrorInfo {
  HRESULT code = S_OK;
  std::string message;
};

// The object a member acts on. It shares ownership of whatever keeps the object alive
// (the object itself, or the element or workbook that contains it), so a sub-object
// handed out from it can hold the same owner.
using Self = std::shared_ptr<void>;
using Args = std::span<const Variant>;
using GetFn = std::function<Variant(const Self&, Args)>;
using PutFn = std::function<void(const Self&, Args, const Variant&)>;

struct ParamInfo {
  std::string name;
  VarType type = VT_VARIANT;  // the argument is converted to this type; VT_VARIANT passes it as it is
  bool optional = false;      // an omitted optional argument arrives as Variant::missing()
};

enum class MemberKind : std::uint8_t { Property, Method };

struct MemberInfo {
  DispId id = DISPID_UNKNOWN;
  std::string name;
  MemberKind kind = MemberKind::Property;
  VarType type = VT_EMPTY;  // the property's type, or the method's result (VT_EMPTY: none)
  std::string typeName;     // the type as the type library declares it ("BOOL", "IXFonts*")
  std::vector<ParamInfo> params;
  GetFn get;  // the property get, or the method itself; empty for a write-only property
  PutFn put;  // the property put; empty for a read-only property

  bool readOnly() const { return !put; }
  bool writeOnly() const { return !get; }
  // Parameters up to the last one that is not optional.
  size_t requiredParams() const;
};

class ClassInfo {
 public:
  ClassInfo(std::string name, std::vector<MemberInfo> members);

  const std::string& name() const { return name_; }
  const std::vector<MemberInfo>& members() const { return members_; }
  const MemberInfo* find(DispId id) const;
  // Automation looks names up without regard to case.
  const MemberInfo* findByName(std::string_view name) const;

 private:
  std::string name_;
  std::vector<MemberInfo> members_;
  std::unordered_map<DispId, size_t> byId_;
  std::unordered_map<std::string, size_t> byName_;  // lower-case names
};

class Dispatch : public Object {
 public:
  Dispatch* asDispatch() noexcept override { return this; }

  virtual const ClassInfo& classInfo() const noexcept = 0;
  // The model object behind the handle: two handles to one object answer the same.
  virtual const void* identity() const noexcept = 0;

  DispId idOfName(std::string_view name) const noexcept;

  // Runs member `id` as a method, a property get (flags may combine the two, as
  // scripting hosts do) or a property put, whose new value is the last argument.
  // Never throws; a failure is answered as its code, with a message in `error`.
  HRESULT invoke(DispId id, std::uint16_t flags, Args args, Variant* result, ErrorInfo* error) noexcept;

  // The same by name, for C++ hosts and tests; a failure throws AutomationError.
  Variant get(std::string_view name, std::initializer_list<Variant> args = {});
  void put(std::string_view name, const Variant& value);
  void put(std::string_view name, std::initializer_list<Variant> indices, const Variant& value);
  Variant call(std::string_view name, std::initializer_list<Variant> args = {});

 protected:
  // The object the member table applies to, or null when the handle no longer names one.
  virtual Self resolve() = 0;

 private:
  Variant invokeOrThrow(std::string_view name, std::uint16_t flags, Args args);
};

// The handle through which a host reaches a model object of class T. T declares its
// members in `static const ClassInfo& automationClass()`.
template <class T>
class Handle final : public Dispatch {
 public:
  explicit Handle(std::shared_ptr<T> target) : target_(std::move(target)) {}

  const ClassInfo& classInfo() const noexcept override { return T::automationClass(); }
  const void* identity() const noexcept override { return target_.get(); }
  const std::shared_ptr<T>& target() const noexcept { return target_; }

 protected:
  Self resolve() override { return target_; }

 private:
  std::shared_ptr<T> target_;
};

template <class T>
ObjectRef makeHandle(std::shared_ptr<T> target) {
  if (!target) return nullptr;
  return std::make_shared<Handle<T>>(std::move(target));
}

// A VT_DISPATCH variant referring to `target` (a null reference when target is null).
template <class T>
Variant dispatchOf(std::shared_ptr<T> target) {
  return Variant::dispatch(makeHandle(std::move(target)));
}

// A VT_DISPATCH variant for a sub-object that lives inside `owner`: the reference keeps
// the owner alive.
template <class T, class Owner>
Variant dispatchOfMember(const std::shared_ptr<Owner>& owner, T* member) {
  return dispatchOf(std::shared_ptr<T>(owner, member));
}

// The model object of class T behind an object variant, or null when the variant holds
// no object, a null reference, or an object of another class.
template <class T>
std::shared_ptr<T> targetOf(const Variant& v) {
  if (!v.isObject() || !v.object()) return nullptr;
  auto* handle = dynamic_cast<Handle<T>*>(v.object().get());
  return handle ? handle->target() : nullptr;
}

}  // namespace qvorn::automation
