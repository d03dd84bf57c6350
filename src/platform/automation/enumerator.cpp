#include "platform/automation/enumerator.h"

#include <algorithm>
#include <new>

namespace qvorn::automation {

HRESULT CollectionEnumerator::Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* celtFetched) noexcept {
  if (celtFetched == nullptr && celt > 1) return E_INVALIDARG;
  if (rgVar == nullptr && celt > 0) return E_POINTER;
  try {
    for (std::uint32_t i = 0; i < celt; ++i) rgVar[i] = Variant();
    std::uint32_t fetched = 0;
    std::uint32_t position = collection_->enumerationPosition();
    while (fetched < celt && position < collection_->enumerationCount()) {
      rgVar[fetched++] = collection_->enumerationItem(position++);
      collection_->setEnumerationPosition(position);
    }
    if (celtFetched) *celtFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CollectionEnumerator::Skip(std::uint32_t celt) noexcept {
  std::uint32_t position = collection_->enumerationPosition();
  std::uint32_t count = collection_->enumerationCount();
  std::uint32_t remaining = count > position ? count - position : 0;
  if (celt <= remaining) {
    collection_->setEnumerationPosition(position + celt);
    return S_OK;
  }
  collection_->setEnumerationPosition(std::max(position, count));
  return S_FALSE;
}

HRESULT CollectionEnumerator::Reset() noexcept {
  collection_->setEnumerationPosition(0);
  return S_OK;
}

HRESULT CollectionEnumerator::Clone(std::shared_ptr<EnumVariant>* out) noexcept {
  if (out == nullptr) return E_POINTER;
  try {
    std::shared_ptr<Enumerable> copy = collection_->cloneForEnumeration();
    if (!copy) return E_OUTOFMEMORY;
    copy->setEnumerationPosition(collection_->enumerationPosition());
    *out = std::make_shared<CollectionEnumerator>(std::move(copy));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

Variant newEnum(std::shared_ptr<Enumerable> collection) {
  collection->setEnumerationPosition(0);
  return Variant::unknown(std::make_shared<CollectionEnumerator>(std::move(collection)));
}

}  // namespace qvorn::automation
