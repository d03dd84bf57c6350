#pragma once

// Enumeration for For Each loops: IEnumVARIANT's Next, Skip, Reset and Clone over a
// collection that keeps the one enumeration position it shares with every enumerator
// handed out for it.

#include <cstdint>
#include <memory>

#include "platform/automation/variant.h"

namespace qvorn::automation {

class EnumVariant : public Object {
 public:
  EnumVariant* asEnumVariant() noexcept override { return this; }

  // Fetches up to `celt` items into rgVar[0..celt). With celtFetched null, celt may be
  // at most 1 (E_INVALIDARG otherwise). S_OK when all celt were fetched, else S_FALSE.
  virtual HRESULT Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* celtFetched) noexcept = 0;
  // S_OK when celt items were skipped, S_FALSE when the end came first.
  virtual HRESULT Skip(std::uint32_t celt) noexcept = 0;
  virtual HRESULT Reset() noexcept = 0;
  virtual HRESULT Clone(std::shared_ptr<EnumVariant>* out) noexcept = 0;
};

// What a collection offers the enumerator. The position belongs to the collection: there
// is one per collection object, not one per enumeration, and changes to the collection
// do not move it.
class Enumerable {
 public:
  Enumerable() = default;
  Enumerable(const Enumerable&) {}  // a copy starts at position 0
  Enumerable& operator=(const Enumerable&) { return *this; }
  virtual ~Enumerable() = default;

  virtual std::uint32_t enumerationCount() const = 0;
  virtual Variant enumerationItem(std::uint32_t position) const = 0;
  // A new collection holding copies of every element, which a cloned enumerator walks;
  // null when this collection's enumerator cannot be cloned.
  virtual std::shared_ptr<Enumerable> cloneForEnumeration() const = 0;

  std::uint32_t enumerationPosition() const noexcept { return position_; }
  void setEnumerationPosition(std::uint32_t position) noexcept { position_ = position; }

 private:
  std::uint32_t position_ = 0;
};

class CollectionEnumerator final : public EnumVariant {
 public:
  explicit CollectionEnumerator(std::shared_ptr<Enumerable> collection) : collection_(std::move(collection)) {}

  HRESULT Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* celtFetched) noexcept override;
  HRESULT Skip(std::uint32_t celt) noexcept override;
  HRESULT Reset() noexcept override;
  HRESULT Clone(std::shared_ptr<EnumVariant>* out) noexcept override;

 private:
  std::shared_ptr<Enumerable> collection_;
};

// The _NewEnum of a collection: its position reset to 0, and an enumerator over it
// (which keeps the collection alive) as a VT_UNKNOWN.
Variant newEnum(std::shared_ptr<Enumerable> collection);

}  // namespace qvorn::automation
