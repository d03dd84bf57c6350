#pragma once

// The number format strings, by position: the position is the BIFF number format index.
// Positions 0 to 58 hold the formats built into the BIFF format, with the texts of the
// installation the code page stands for (model/locale_defaults.h); the writer defines in
// the file only the positions that readers do not know by heart.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/excel_version.h"
#include "model/locale_defaults.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/enumerator.h"

namespace qvorn::model {

class CNumberFormats : public automation::Enumerable {
 public:
  static constexpr std::size_t kBuiltInCount = kBuiltInFormatCount;
  static constexpr std::size_t kResetCount = 176;  // built-ins, then empty slots to 175

  // The strings, ANSI code page, by position.
  std::vector<std::string> formats;
  // The positions a file's FORMAT records set, in record order (the others hold the
  // built-ins the model knows by heart): readers that list only what a file defines
  // need them.
  std::vector<std::size_t> definedByFile;

  std::size_t size() const noexcept { return formats.size(); }
  const std::string& at(std::size_t position) const { return formats.at(position); }
  // The string at `position`, or the empty text outside the list.
  const std::string& textAt(std::int64_t position) const;

  void clear() noexcept {
    formats.clear();
    definedByFile.clear();
  }
  // Empties the list and fills it with the 59 built-in strings and 117 empty ones.
  void resetToBuiltIns();
  // The first position holding `text` byte for byte, or `text` appended at the end.
  std::size_t add(std::string_view text);
  // Stores `text` at `index`, growing the list with empty strings to reach it; a
  // negative index adds as `add` does (for FORMAT records that carry no index).
  void setFormatAt(std::int32_t index, std::string text);
  void removeAt(std::size_t position) { formats.erase(formats.begin() + static_cast<std::ptrdiff_t>(position)); }

  // Whether the writer defines `position` in the file: 5 to 8, 23 to 26, 41 to 44 (the
  // currency and accounting formats, whose text depends on the locale) and 176 on.
  static constexpr bool writerDefinesPosition(std::size_t position) {
    return (position >= 5 && position <= 8) || (position >= 23 && position <= 26) ||
           (position >= 41 && position <= 44) || position >= kResetCount;
  }
  // Whether positions are the built-in ids: in a new workbook and in files from BIFF5 on;
  // BIFF2 to BIFF4 files number their formats in file order (`fileFormat` is the
  // workbook's FileFormat, an XlExcelVersion).
  static constexpr bool positionsAreBuiltInIds(int fileFormat) {
    return fileFormat == xlExcelUnknown || fileFormat >= xlExcel50;
  }
  // Whether the writer emits a FORMAT record for `position`: defined there and not empty.
  bool writtenToFile(std::size_t position) const {
    return position < formats.size() && !formats[position].empty() && writerDefinesPosition(position);
  }

  // The built-in strings of the code page's installation as UTF-16; the list holds them
  // in the ANSI code page.
  static const std::array<std::u16string_view, kBuiltInCount>& builtInFormats();

  std::uint32_t enumerationCount() const override { return static_cast<std::uint32_t>(formats.size()); }
  automation::Variant enumerationItem(std::uint32_t position) const override;
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
