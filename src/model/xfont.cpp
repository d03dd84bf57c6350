#include "model/xfont.h"

#include "model/format_records.h"
#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

namespace {

// The default fonts as FONT-record fields: 12 points, the last 9, all in GB2312.
constexpr FontRecordFields defaultFont(std::uint16_t height) {
  return {.height = height, .options = 0, .colorIndex = ColorPalette::kAutomaticFont, .weight = 400,
          .escapement = 0, .underline = 0, .family = 0, .charSet = xlGB2312};
}

constexpr FontRecordFields kDefaultFonts[CXFonts::kDefaultCount] = {
    defaultFont(240), defaultFont(240), defaultFont(240), defaultFont(240),
    defaultFont(240),  // position 4, never written
    defaultFont(240), defaultFont(180),
};

}  // namespace

void CXFonts::appendDefaults() {
  for (const FontRecordFields& fields : kDefaultFonts) {
    CXFont font;  // named with the default face whatever the table says
    applyFontFields(fields, font);
    append(std::move(font));
  }
}

void CXFonts::appendFromFile(const CXFont& font) {
  append(font);
  if (size() == kUnusedFileIndex) append(font);
}

const ClassInfo& CXFont::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CXFont>("XFont")
          .textField(0, "Name", &CXFont::Name)
          .textField(1, "Key", &CXFont::Key)
          .field(2, "Size", &CXFont::Size)
          .field(3, "Style", &CXFont::Style, {.typeName = "XlFontStyle"})
          .field(4, "ColorIndex", &CXFont::ColorIndex)
          .property(5, "Color", VT_I4, "I4", {}, colorViewGetter(&CXFont::ColorIndex, kFallbackBlack),
                    colorViewSetter(&CXFont::ColorIndex))
          .field(6, "Underline", &CXFont::Underline)
          .field(7, "SubSuperScript", &CXFont::SubSuperScript, {.typeName = "XlSubSuperScript"})
          .field(8, "CharSet", &CXFont::CharSet, {.typeName = "XlCharSet"})
          .build();
  return info;
}

const ClassInfo& CXFonts::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CXFonts> builder("XFonts");
    addCollectionMembers(builder, {"XFont", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
