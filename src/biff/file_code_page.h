#pragma once

// The code page of a file's 8-bit text (BIFF2 to BIFF7 strings, the 8-bit path of a
// hyperlink's file moniker) and its conversion to model text.
//
// The CODEPAGE record names the page. When that is the model's page the bytes are
// model text as they are. A file without the record, or with a value naming no page we
// convert, keeps its bytes too, except under UTF-8: there its text is read as
// Windows-1252, the page such files were written in, so the model never holds bytes
// that are not UTF-8. CODEPAGE 1200 in a BIFF2 to BIFF7 file means its 8-bit strings
// hold UTF-16LE bytes, counted in bytes (Gnumeric writes its BIFF7 copies so); in a
// BIFF8 file 1200 is the usual value and says nothing of its few 8-bit texts, which are
// then taken as a file without the record. The process-wide override (QVORN_FILE_CODEPAGE, or
// setFileCodePageOverride) takes the place of every file's record, for files whose
// record is wrong.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvorn::biff {

// The source page of 8-bit strings that hold UTF-16LE bytes.
inline constexpr std::uint32_t kUtf16LeBytes = 1200;

// The Windows code page a CODEPAGE value stands for: 32768 is Mac Roman (10000), 32769
// Windows-1252, a supported page itself; 0 for every value that names no page we
// convert, 1200 included (kUtf16LeBytes is chosen by FileCodePage::declare alone).
std::uint32_t codePageOfRecordValue(std::uint32_t value);

// 0 (none) unless QVORN_FILE_CODEPAGE, when first needed, names a page that
// codePageOfRecordValue knows, or setFileCodePageOverride chose one.
std::uint32_t fileCodePageOverride();
// 0 removes the override. Answers false, and changes nothing, for a value that names no
// page we convert.
bool setFileCodePageOverride(std::uint32_t codePage);

class FileCodePage {
 public:
  // A file that has not (yet) named its page. A non-zero `overridePage` (a Windows
  // code page) stands for its record, whatever that says.
  explicit FileCodePage(std::uint32_t overridePage = fileCodePageOverride());

  // The file's CODEPAGE record value; ignored while an override stands. `unicodeFile` is
  // true for BIFF8, whose 1200 does not make its 8-bit texts UTF-16.
  void declare(std::uint32_t recordValue, bool unicodeFile);
  // The page the file's 8-bit text is converted from; 0 when its bytes are kept.
  std::uint32_t source() const { return source_; }

  // The bytes as model text, whole.
  std::string toModel(std::string_view bytes) const;
  // The bytes up to the first zero character (a zero byte, or a zero UTF-16 unit in the
  // UTF-16LE form) as model text.
  std::string toModelCutAtZero(std::string_view bytes) const;
  std::string toModel(std::span<const std::uint8_t> bytes) const {
    return toModel(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  void resolve(std::uint32_t filePage);

  bool overridden_ = false;
  std::uint32_t source_ = 0;
};

}  // namespace qvorn::biff
