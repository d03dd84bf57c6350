#include "platform/text/single_byte_code_page.h"

#include <array>
#include <memory>
#include <mutex>

#include "platform/text/codepage.h"
#include "platform/text/iconv_conversion.h"

namespace qvorn::text {

namespace {

constexpr std::array<std::uint32_t, 11> kCodePages = {437, 850, 874, 1250, 1251, 1252, 1253, 1254, 1256, 1257, 10000};

}  // namespace

SingleByteCodePage::SingleByteCodePage(std::uint32_t codePage) : bytes_{} {
  for (unsigned b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    std::u16string unit;
    iconvDecode(std::string_view(&byte, 1), codePage, unit);
    units_[b] = unit.size() == 1 ? unit[0] : kReplacementChar;
  }
  // Where two bytes stand for one character (only U+FFFD here), the first wins.
  for (unsigned b = 256; b-- > 0;) {
    if (units_[b] != kReplacementChar) bytes_[units_[b]] = static_cast<unsigned char>(b);
  }
}

const SingleByteCodePage* SingleByteCodePage::find(std::uint32_t codePage) {
  static std::unique_ptr<SingleByteCodePage> pages[kCodePages.size()];
  static std::once_flag made[kCodePages.size()];
  for (std::size_t i = 0; i < kCodePages.size(); ++i) {
    if (kCodePages[i] != codePage) continue;
    std::call_once(made[i], [i] { pages[i] = std::make_unique<SingleByteCodePage>(kCodePages[i]); });
    return pages[i].get();
  }
  return nullptr;
}

void SingleByteCodePage::decode(std::string_view bytes, std::u16string& out) const {
  std::size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* o = out.data() + start;
  for (char c : bytes) *o++ = units_[static_cast<unsigned char>(c)];
}

void SingleByteCodePage::encode(std::u16string_view units, std::string& out) const {
  std::size_t start = out.size();
  out.resize(start + units.size());
  char* o = out.data() + start;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    unsigned char b = bytes_[c];
    if (b == 0 && c != 0) {
      b = static_cast<unsigned char>(kDefaultChar);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
    }
    *o++ = static_cast<char>(b);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace qvorn::text
