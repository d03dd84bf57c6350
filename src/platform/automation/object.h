#pragma once

// The root of every object a host can hold a reference to. Shared ownership stands in
// for reference counting: a reference is a std::shared_ptr, and what it points into
// stays alive as long as any reference does.

#include <atomic>
#include <cstddef>
#include <memory>

namespace qvorn::automation {

class Dispatch;
class EnumVariant;

class Object {
 public:
  Object() noexcept { liveObjects_.fetch_add(1, std::memory_order_relaxed); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { liveObjects_.fetch_sub(1, std::memory_order_relaxed); }

  // How many objects hosts may still hold: the module can unload only when none are.
  static std::size_t liveObjects() noexcept { return liveObjects_.load(std::memory_order_relaxed); }

  // The two interfaces the layer knows; an object answers null for those it lacks.
  virtual Dispatch* asDispatch() noexcept { return nullptr; }
  virtual EnumVariant* asEnumVariant() noexcept { return nullptr; }

 private:
  static inline std::atomic<std::size_t> liveObjects_{0};
};

using ObjectRef = std::shared_ptr<Object>;

}  // namespace qvorn::automation
