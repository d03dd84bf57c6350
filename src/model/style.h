#pragma once

// Named cell styles: a name bound by position to a style-type cell format. The first
// ten positions are the BIFF built-in styles in the order of their built-in ids, so the
// reader fills them from built-in STYLE records by id.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/collection.h"
#include "model/locale_defaults.h"

namespace qvorn::model {

struct CStyle {
  std::string Name;  // ANSI code page
  std::string Key;
  std::int32_t CellFormatIndex = 0;  // position in CellFormats
  std::uint8_t OutlineLevels = 0;    // the STYLE record's level byte

  friend bool operator==(const CStyle&, const CStyle&) = default;

  static const automation::ClassInfo& automationClass();
};

class CStyles : public KeyedCollection<CStyle, CStyles> {
 public:
  static constexpr std::size_t kBuiltInCount = kBuiltInStyleCount;

  // Appends one style per built-in name (format 0, level 0); nothing is removed first.
  void appendDefaults();

  // A built-in STYLE record: the style at position `builtInId` takes the format and the
  // level; answers false, changing nothing, for an id beyond the built-in styles or one
  // that names no style (user-defined styles never take a built-in record).
  bool setBuiltIn(std::size_t builtInId, std::int32_t cellFormatIndex, std::uint8_t outlineLevels);

  // The built-in names of the code page's installation as UTF-16, by built-in id; the
  // styles hold them in the ANSI code page.
  static const std::array<std::u16string_view, kBuiltInCount>& builtInNames();

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
