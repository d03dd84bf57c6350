#include "model/xfont.h"

#include "model/format_records.h"
#include "model/locale_defaults.h"
#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

namespace {

// A default font as FONT-record fields: the installation's size (its smaller one for the
// seventh) and character set.
FontRecordFields defaultFont(const LocaleDefaults& locale, std::size_t position) {
  std::uint16_t height = position + 1 == CXFonts::kDefaultCount ? locale.smallFontHeight : locale.fontHeight;
  return {.height = height, .options = 0, .colorIndex = ColorPalette::kAutomaticFont, .weight = 400,
          .escapement = 0, .underline = 0, .family = 0, .charSet = locale.fontCharSet};
}

}  // namespace

std::string defaultFontName() { return text::utf16ToAnsi(localeDefaults().fontName); }

std::int64_t defaultFontHeight() { return localeDefaults().fontHeight; }

void CXFonts::appendDefaults() {
  const LocaleDefaults& locale = localeDefaults();
  for (std::size_t i = 0; i < kDefaultCount; ++i) {  // position 4 among them, never written
    CXFont font;  // named with the default face
    applyFontFields(defaultFont(locale, i), font);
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
          // Whole points, the fraction of a file's height cut off; a put keeps whole points.
          .property(2, "Size", VT_I4, "I4", {},
                    [](CXFont& self, Args) {
                      return Variant::i4(static_cast<std::int32_t>(self.Height / kTwipsPerPoint));
                    },
                    [](CXFont& self, Args, const Variant& value) {
                      self.Height = std::int64_t{coerceToI4(value)} * kTwipsPerPoint;
                    })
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
