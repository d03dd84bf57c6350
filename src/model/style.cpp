#include "model/style.h"

#include "model/locale_defaults.h"
#include "platform/automation/class_builder.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

using namespace automation;

const std::array<std::u16string_view, CStyles::kBuiltInCount>& CStyles::builtInNames() {
  return *localeDefaults().styleNames;
}

void CStyles::appendDefaults() {
  for (std::u16string_view name : builtInNames()) {
    CStyle style;
    style.Name = text::utf16ToAnsi(name);
    append(std::move(style));
  }
}

bool CStyles::setBuiltIn(std::size_t builtInId, std::int32_t cellFormatIndex, std::uint8_t outlineLevels) {
  if (builtInId >= kBuiltInCount || builtInId >= size()) return false;
  CStyle& style = at(builtInId);
  style.CellFormatIndex = cellFormatIndex;
  style.OutlineLevels = outlineLevels;
  return true;
}

const ClassInfo& CStyle::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CStyle>("Style")
          .textField(0, "Name", &CStyle::Name)
          .textField(1, "Key", &CStyle::Key)
          .field(2, "CellFormatIndex", &CStyle::CellFormatIndex)
          // Declared long, but one byte: a put outside 0 to 255 is refused.
          .field(3, "OutlineLevels", &CStyle::OutlineLevels, {.type = VT_I4})
          .build();
  return info;
}

const ClassInfo& CStyles::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CStyles> builder("Styles");
    addCollectionMembers(builder, {"Style", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
