#include "model/style.h"

#include "platform/automation/class_builder.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

using namespace automation;

namespace {

constexpr std::array<std::u16string_view, CStyles::kBuiltInCount> kBuiltInStyleNames = {
    u"常规",      // 0 normal
    u"RowLevel",  // 1 the row outline levels
    u"ColLevel",  // 2 the column outline levels
    u"千位分隔",  // 3 comma
    u"货币",      // 4 currency
    u"百分比",    // 5 percent
    u"千位分隔[0]",  // 6 comma, no decimals
    u"百分比[0]",    // 7 percent, no decimals
    u"超级链接",     // 8 hyperlink
    u"后继超级链接",  // 9 followed hyperlink
};

}  // namespace

const std::array<std::u16string_view, CStyles::kBuiltInCount>& CStyles::builtInNames() { return kBuiltInStyleNames; }

void CStyles::appendDefaults() {
  for (std::u16string_view name : kBuiltInStyleNames) {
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
