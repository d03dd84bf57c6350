#include "model/number_formats.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

Variant CNumberFormats::enumerationItem(std::uint32_t position) const { return ansiToBstr(formats[position]); }

std::shared_ptr<Enumerable> CNumberFormats::cloneForEnumeration() const { return std::make_shared<CNumberFormats>(*this); }

const ClassInfo& CNumberFormats::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CNumberFormats>("NumberFormats")
          .property(1, "Count", VT_I4, "long", {},
                    [](CNumberFormats& self, Args) { return Variant::i4(static_cast<std::int32_t>(self.size())); })
          .propertyRef(DISPID_NEWENUM, "_NewEnum", VT_UNKNOWN, "IUnknown*", {},
                       [](const std::shared_ptr<CNumberFormats>& self, Args) { return newEnum(self); })
          .build();
  return info;
}

}  // namespace qvorn::model
