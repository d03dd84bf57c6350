#include "dispatch_probe.h"

#include "platform/automation/class_builder.h"
#include "platform/automation/class_registry.h"

namespace qvorn::testing {

using namespace automation;

const ClassInfo& ProbeItem::automationClass() {
  static const ClassInfo info = ClassBuilder<ProbeItem>("ProbeItem").field(0, "Value", &ProbeItem::Value).build();
  return info;
}

Variant ProbeItems::enumerationItem(std::uint32_t position) const { return dispatchOf(items[position]); }

std::shared_ptr<Enumerable> ProbeItems::cloneForEnumeration() const {
  auto copy = std::make_shared<ProbeItems>();
  for (const auto& item : items) copy->items.push_back(std::make_shared<ProbeItem>(*item));
  return copy;
}

const ClassInfo& ProbeItems::automationClass() {
  static const ClassInfo info =
      ClassBuilder<ProbeItems>("ProbeItems")
          .propertyRef(0, "Item", VT_DISPATCH, "IProbeItem*", {{"Index", VT_I4}},
                       [](const std::shared_ptr<ProbeItems>& self, Args args) {
                         std::int32_t i = args[0].i4();
                         if (i < 0 || i >= static_cast<std::int32_t>(self->items.size())) return Variant::dispatch(nullptr);
                         return dispatchOf(self->items[static_cast<size_t>(i)]);
                       })
          .property(1, "Count", VT_I4, "", {},
                    [](ProbeItems& self, Args) { return Variant::i4(static_cast<std::int32_t>(self.items.size())); })
          .method(2, "Add", VT_I4, {{"Value", VT_I4}},
                  [](ProbeItems& self, Args args) {
                    auto item = std::make_shared<ProbeItem>();
                    item->Value = args[0].i4();
                    self.items.push_back(item);
                    return Variant::i4(static_cast<std::int32_t>(self.items.size() - 1));
                  })
          .method(4, "Clear", VT_EMPTY, {},
                  [](ProbeItems& self, Args) {
                    self.items.clear();
                    return Variant();
                  })
          .propertyRef(DISPID_NEWENUM, "_NewEnum", VT_UNKNOWN, "", {},
                       [](const std::shared_ptr<ProbeItems>& self, Args) { return newEnum(self); })
          .build();
  return info;
}

const ClassInfo& DispatchProbe::automationClass() {
  static const ClassInfo info =
      ClassBuilder<DispatchProbe>("DispatchProbe")
          .field(0, "Value", &DispatchProbe::Value)
          .field(1, "Byte", &DispatchProbe::Byte)
          .field(2, "Short", &DispatchProbe::Short)
          .field(3, "Word", &DispatchProbe::Word, {.type = VT_I4, .truncate = true})
          .field(4, "Long", &DispatchProbe::Long)
          .field(5, "Double", &DispatchProbe::Double)
          .textField(6, "Text", &DispatchProbe::Text)
          .boolField(7, "Flag", &DispatchProbe::Flag)
          .field(8, "ReadOnlyLong", &DispatchProbe::ReadOnlyLong, {.readOnly = true})
          .property(
              9, "Slots", VT_I4, "", {{"Index", VT_I4}},
              [](DispatchProbe& self, Args args) {
                std::int32_t i = args[0].i4();
                return Variant::i4(i >= 0 && i < 3 ? self.Slots[i] : 0);
              },
              [](DispatchProbe& self, Args args, const Variant& value) {
                std::int32_t i = args[0].i4();
                std::int32_t v = coerceToI4(value);
                if (i >= 0 && i < 3) self.Slots[i] = v;
              })
          .method(10, "Sum", VT_I4, {{"A", VT_I4}, {"B", VT_I4, true}},
                  [](DispatchProbe&, Args args) {
                    return Variant::i4(args[0].i4() + (args[1].isMissing() ? 0 : args[1].i4()));
                  })
          .method(11, "Describe", VT_BSTR, {{"Value", VT_VARIANT, true}},
                  [](DispatchProbe&, Args args) { return Variant::bstr(text::utf8ToUtf16(describeVariant(args[0]))); })
          .object(12, "Items", "IProbeItems*", &DispatchProbe::Items)
          .build();
  return info;
}

void registerDispatchProbe() {
  ClassRegistry::instance().add({kDispatchProbeProgId, "{6A1C2F3E-0000-4000-8000-00000000F00D}",
                                 [] { return makeHandle(std::make_shared<DispatchProbe>()); }});
}

}  // namespace qvorn::testing
