#pragma once

// Fonts. Cell formats name a font by its position in CXFonts, which is the BIFF font
// index. BIFF never uses font index 4, so position 4 holds a placeholder that the writer
// skips: the reader appends it (appendFromFile) and the defaults have one there.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/collection.h"
#include "model/extended_color.h"
#include "model/palette.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

enum XlFontStyle : std::int32_t {
  xlFontStyleBold = 1,
  xlFontStyleItalic = 2,
  xlFontStyleUnderline = 4,  // not written: files take underlining from Underline alone
  xlFontStyleStrikethrough = 8,
};

enum XlCharSet : std::uint8_t {
  xlDEFAULT = 1,
  xlGB2312 = 134,
};

// The face name and height of new fonts: the installation's the code page stands for
// (model/locale_defaults.h), the name in the ANSI code page.
std::string defaultFontName();
std::int64_t defaultFontHeight();

inline constexpr std::int64_t kTwipsPerPoint = 20;

struct CXFont {
  std::string Name = defaultFontName();  // ANSI code page
  std::string Key;
  // Twips, as files hold it (8.5 points is 170); the automation Size answers whole points.
  std::int64_t Height = defaultFontHeight();
  std::int32_t Style = 0;   // XlFontStyle bits
  std::int32_t ColorIndex = ColorPalette::kAutomaticFont;
  std::uint8_t Underline = 0;  // the file's underline code (0, 1, 2, 0x21, 0x22)
  std::int32_t SubSuperScript = 0;
  std::uint8_t CharSet = xlDEFAULT;
  // The colour beside the palette index (BIFF8 XFEXT's text colour, .xlsx rgb or theme), if given.
  CExtendedColor ExactColor;

  // Every stored member, Key and Name byte for byte.
  friend bool operator==(const CXFont&, const CXFont&) = default;

  // The height the files carry (16 bits of twips) in points, fractions kept: what the
  // writers that write points write.
  double writtenPoints() const { return static_cast<std::uint16_t>(Height) / static_cast<double>(kTwipsPerPoint); }

  static const automation::ClassInfo& automationClass();
};

class CXFonts : public KeyedCollection<CXFont, CXFonts> {
 public:
  static constexpr std::size_t kUnusedFileIndex = 4;
  static constexpr std::size_t kDefaultCount = 7;

  // Appends the seven default fonts (position 4 among them); nothing is compared or
  // removed first.
  void appendDefaults();

  // Appends a font read from the file's FONT records in order. The fourth one is
  // appended twice, so position 4 holds a placeholder and every later font lands at its
  // file font index.
  void appendFromFile(const CXFont& font);

  // Whether the writer emits the font at `position` as a FONT record (all but 4).
  static constexpr bool writtenToFile(std::size_t position) { return position != kUnusedFileIndex; }

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
