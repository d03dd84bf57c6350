#pragma once

// The defaults a workbook takes from the installation it pretends to run on: the face and
// size of new fonts, the texts of the built-in number formats and the names of the
// built-in styles. The ANSI code page chooses them: 936 gives a Simplified Chinese
// installation's, every other page (UTF-8 and the Western pages among them) en-US's, the
// ones xlrd and an English Excel use. Japanese, Korean and Traditional Chinese pages get
// en-US's too: their tables are not ours to guess.

#include <array>
#include <cstdint>
#include <string_view>

namespace qvorn::model {

enum class DefaultsLocale : std::uint8_t { EnglishUS, SimplifiedChinese };

inline constexpr std::size_t kBuiltInFormatCount = 59;  // BIFF number format indexes 0 to 58
inline constexpr std::size_t kBuiltInStyleCount = 10;   // BIFF built-in style ids 0 to 9

struct LocaleDefaults {
  std::u16string_view fontName;
  std::uint8_t fontCharSet;
  std::uint16_t fontHeight;       // twips, the first six default fonts and new fonts
  std::uint16_t smallFontHeight;  // twips, the seventh default font
  const std::array<std::u16string_view, kBuiltInFormatCount>* numberFormats;
  const std::array<std::u16string_view, kBuiltInStyleCount>* styleNames;
};

DefaultsLocale defaultsLocaleOf(std::uint32_t ansiCodePage);
// The defaults of the process's ANSI code page at this moment.
DefaultsLocale currentDefaultsLocale();
const LocaleDefaults& localeDefaults(DefaultsLocale locale);
inline const LocaleDefaults& localeDefaults() { return localeDefaults(currentDefaultsLocale()); }

// Number format indexes whose meaning depends on an East Asian locale (dates and times in
// its own script); en-US defines no text for them.
constexpr bool isEastAsianFormatIndex(std::size_t index) {
  return (index >= 27 && index <= 36) || (index >= 50 && index <= 58);
}

}  // namespace qvorn::model
