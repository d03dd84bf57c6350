#pragma once

// KeyedCollection: the one behaviour every list of the object model shares.
//
// Elements are stored by value at positions from 0 (each behind a shared pointer, so a
// reference handed to a host stays valid after the collection changes: it then holds a
// detached element). Item and Remove resolve an index either as a key (a non-empty
// by-value string, compared byte for byte with the elements' key) or as a position (any
// other value, converted to a 32-bit integer). Add is FindOrAppend: the first equal
// element's position, or a copy appended at the end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/class_builder.h"
#include "platform/automation/coerce.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/enumerator.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

using automation::Variant;

// How Item and Remove treat a text index.
enum class KeyKind {
  Key,         // a non-empty by-value string looks up the element's key
  NoKeys,      // a by-value string finds nothing
  Positional,  // every index is converted to a position, strings included
};

// Where an index leads: a position, or nowhere.
using Position = std::optional<std::size_t>;

// T is the element class, Derived the collection class (which may redefine kKeys and
// keyOf: by default an element's key is its `Key` member).
template <class T, class Derived>
class KeyedCollection : public automation::Enumerable {
 public:
  using Element = T;
  static constexpr KeyKind kKeys = KeyKind::Key;
  static const std::string& keyOf(const T& element) { return element.Key; }

  KeyedCollection() = default;
  KeyedCollection(const KeyedCollection& other) : automation::Enumerable(other) { copyFrom(other); }
  KeyedCollection& operator=(const KeyedCollection& other) {
    if (this != &other) {
      std::vector<std::shared_ptr<T>> previous;
      previous.swap(elements_);
      copyFrom(other);
    }
    return *this;
  }
  KeyedCollection(KeyedCollection&&) noexcept = default;
  KeyedCollection& operator=(KeyedCollection&&) noexcept = default;
  ~KeyedCollection() override = default;

  // --- Internal operations for the reader, the writers and the model ---

  std::size_t size() const noexcept { return elements_.size(); }
  bool empty() const noexcept { return elements_.empty(); }
  T& at(std::size_t position) { return *elements_.at(position); }
  const T& at(std::size_t position) const { return *elements_.at(position); }
  const std::shared_ptr<T>& shared(std::size_t position) const { return elements_.at(position); }

  // Appends without looking for an equal element; answers the new position.
  std::size_t append(T value) {
    elements_.push_back(std::make_shared<T>(std::move(value)));
    return elements_.size() - 1;
  }
  void removeAt(std::size_t position) { elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(position)); }
  void clear() noexcept { elements_.clear(); }
  // Resizes, new positions holding default elements.
  void resize(std::size_t count) {
    if (count < elements_.size()) {
      elements_.resize(count);
      return;
    }
    elements_.reserve(count);
    while (elements_.size() < count) elements_.push_back(std::make_shared<T>());
  }

  // The first position whose element equals `value`, by the element's operator==.
  Position find(const T& value) const {
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      if (*elements_[i] == value) return i;
    }
    return std::nullopt;
  }

  // FindOrAppend over a value: the first equal element's position, or a copy appended.
  std::size_t findOrAppend(const T& value) {
    if (Position p = find(value)) return *p;
    return append(value);
  }

  // --- Automation behaviour ---

  // The position an index names, or nowhere (for Item and Remove).
  Position resolve(const Variant& index, bool forRemove) const {
    constexpr KeyKind kind = Derived::kKeys;
    bool byValueText = index.type() == automation::VT_BSTR && !index.isByRef();
    if constexpr (kind == KeyKind::Key) {
      if (byValueText && !index.bstr().empty()) {
        std::string key = text::utf16ToAnsi(index.bstr());
        for (std::size_t i = 0; i < elements_.size(); ++i) {
          if (Derived::keyOf(*elements_[i]) == key) return i;
        }
        return std::nullopt;
      }
    }
    if (kind == KeyKind::NoKeys && byValueText) return std::nullopt;
    if (forRemove && kind != KeyKind::Positional && index.isObject()) return std::nullopt;
    Variant position;
    if (qvorn::failed(automation::changeType(index, automation::VT_I4, position))) return std::nullopt;
    if (position.i4() < 0 || static_cast<std::size_t>(position.i4()) >= elements_.size()) return std::nullopt;
    return static_cast<std::size_t>(position.i4());
  }

  // --- Enumerable ---

  std::uint32_t enumerationCount() const override { return static_cast<std::uint32_t>(elements_.size()); }
  Variant enumerationItem(std::uint32_t position) const override { return automation::dispatchOf(elements_[position]); }
  // A clone walks a copy of the collection.
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override {
    return std::make_shared<Derived>(static_cast<const Derived&>(*this));
  }

 protected:
  std::vector<std::shared_ptr<T>>& elements() { return elements_; }
  const std::vector<std::shared_ptr<T>>& elements() const { return elements_; }

 private:
  void copyFrom(const KeyedCollection& other) {
    elements_.reserve(other.elements_.size());
    for (const auto& e : other.elements_) elements_.push_back(std::make_shared<T>(*e));
  }

  std::vector<std::shared_ptr<T>> elements_;
};

// The model object behind an Add argument, when it is an element of class T.
template <class T>
std::shared_ptr<T> elementArgument(const Variant& argument) {
  return automation::targetOf<T>(argument);
}

// Sets an Add argument's own Key from the optional Key argument: the empty text when it
// is omitted, the text when it is a string; any other type leaves it.
template <class T>
void applyKeyArgument(T& element, const Variant& key) {
  if (key.isMissing()) {
    element.Key.clear();
  } else if (key.type() == automation::VT_BSTR) {
    element.Key = text::utf16ToAnsi(key.bstr());
  }
}

// The DISPIDs of a collection's members. Most collections use the defaults; one inserts
// a member and shifts the rest.
struct CollectionDispIds {
  automation::DispId item = 0;
  automation::DispId count = 1;
  automation::DispId add = 2;
  automation::DispId remove = 3;
  automation::DispId clear = 4;
};

struct CollectionShape {
  std::string elementName;         // the element's interface name, "XFont"
  bool addTakesKey = true;         // Add(Element, [Key])
  CollectionDispIds ids = {};
};

// Adds Item, Count, Add (FindOrAppend), Remove, Clear and _NewEnum to a collection class
// C derived from KeyedCollection<E, C>.
template <class C>
automation::ClassBuilder<C>& addCollectionMembers(automation::ClassBuilder<C>& builder, const CollectionShape& shape) {
  using namespace automation;
  using E = typename C::Element;
  const std::string elementType = "I" + shape.elementName + "*";
  builder
      .methodRef(
          shape.ids.item, "Item", VT_DISPATCH, {{"Index", VT_VARIANT}},
          [](const std::shared_ptr<C>& self, Args args) {
            Position p = self->resolve(args[0], false);
            return p ? dispatchOf(self->shared(*p)) : Variant::dispatch(nullptr);
          },
          elementType)
      .property(shape.ids.count, "Count", VT_I4, "I4", {},
                [](C& self, Args) { return Variant::i4(static_cast<std::int32_t>(self.size())); });
  std::vector<ParamInfo> addParams = {{shape.elementName, VT_VARIANT}};
  if (shape.addTakesKey) addParams.push_back({"Key", VT_VARIANT, true});
  const bool takesKey = shape.addTakesKey;
  builder
      .method(shape.ids.add, "Add", VT_I4, std::move(addParams),
              [takesKey](C& self, Args args) {
                std::shared_ptr<E> element = elementArgument<E>(args[0]);
                if (!element) return Variant::i4(-1);
                (void)takesKey;  // unused by element classes without a key
                if constexpr (requires(E& e) { e.Key; }) {
                  if (takesKey) applyKeyArgument(*element, args[1]);
                }
                return Variant::i4(static_cast<std::int32_t>(self.findOrAppend(*element)));
              })
      .method(shape.ids.remove, "Remove", VT_EMPTY, {{"Index", VT_VARIANT}},
              [](C& self, Args args) {
                if (Position p = self.resolve(args[0], true)) self.removeAt(*p);
                return Variant();
              })
      .method(shape.ids.clear, "Clear", VT_EMPTY, {},
              [](C& self, Args) {
                self.clear();
                return Variant();
              })
      .propertyRef(automation::DISPID_NEWENUM, "_NewEnum", VT_UNKNOWN, "IUnknown*", {},
                   [](const std::shared_ptr<C>& self, Args) { return automation::newEnum(self); });
  return builder;
}

}  // namespace qvorn::model
