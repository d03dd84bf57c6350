#include "biff/file_code_page.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint32_t kWestern = 1252;

std::uint32_t overrideFromEnvironment() {
  const char* setting = std::getenv("QVORN_FILE_CODEPAGE");
  if (setting == nullptr || *setting == '\0') return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(setting, &end, 10);
  if (*end != '\0' || value > 0xFFFFul) return 0;
  return codePageOfRecordValue(static_cast<std::uint32_t>(value));
}

std::atomic<std::uint32_t>& currentOverride() {
  static std::atomic<std::uint32_t> codePage{overrideFromEnvironment()};
  return codePage;
}

std::u16string utf16LeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is no character
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

}  // namespace

std::uint32_t codePageOfRecordValue(std::uint32_t value) {
  switch (value) {
    case 32768: return 10000;  // Apple Roman, as the Mac versions of Excel wrote it
    case 32769: return kWestern;
    case 1200: return 0;
    default: return text::isSupportedCodePage(value) ? value : 0;
  }
}

std::uint32_t fileCodePageOverride() { return currentOverride().load(std::memory_order_relaxed); }

bool setFileCodePageOverride(std::uint32_t codePage) {
  std::uint32_t page = codePageOfRecordValue(codePage);
  if (codePage != 0 && page == 0) return false;
  currentOverride().store(page, std::memory_order_relaxed);
  return true;
}

FileCodePage::FileCodePage(std::uint32_t overridePage) {
  overridden_ = overridePage != 0;
  resolve(overridePage);
}

void FileCodePage::declare(std::uint32_t recordValue, bool unicodeFile) {
  if (overridden_) return;
  if (recordValue == kUtf16LeBytes && !unicodeFile) {
    source_ = kUtf16LeBytes;
    return;
  }
  resolve(codePageOfRecordValue(recordValue));
}

void FileCodePage::resolve(std::uint32_t filePage) {
  std::uint32_t model = text::ansiCodePage();
  if (filePage == 0) filePage = model == text::kUtf8CodePage ? kWestern : model;
  // The model's own page keeps the bytes; UTF-8 text is still checked, since a file's
  // bytes need not be valid UTF-8.
  source_ = filePage == model && model != text::kUtf8CodePage ? 0 : filePage;
}

std::string FileCodePage::toModel(std::string_view bytes) const {
  if (source_ == kUtf16LeBytes) return text::utf16ToAnsi(utf16LeUnits(bytes));
  if (source_ == 0 || text::isAscii(bytes)) return std::string(bytes);
  return text::codePageToAnsi(bytes, source_);
}

std::string FileCodePage::toModelCutAtZero(std::string_view bytes) const {
  if (source_ != kUtf16LeBytes) return toModel(bytes.substr(0, bytes.find('\0')));
  std::u16string units = utf16LeUnits(bytes);
  units.resize(std::min(units.size(), units.find(u'\0')));
  return text::utf16ToAnsi(units);
}

}  // namespace qvorn::biff
