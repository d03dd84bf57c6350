#pragma once

// The root of every object a host can hold a reference to. Shared ownership stands in
// for reference counting: a reference is a std::shared_ptr, and what it points into
// stays alive as long as any reference does.

#include <memory>

namespace qvorn::automation {

class Dispatch;
class EnumVariant;

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // The two interfaces the layer knows; an object answers null for those it lacks.
  virtual Dispatch* asDispatch() noexcept { return nullptr; }
  virtual EnumVariant* asEnumVariant() noexcept { return nullptr; }
};

using ObjectRef = std::shared_ptr<Object>;

}  // namespace qvorn::automation
