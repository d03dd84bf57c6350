#include "biff/record_text.h"

#include "platform/text/codepage.h"
#include "platform/text/white_space.h"

namespace qvorn::biff {

namespace {

void cutAtZero(std::string& text) {
  std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
}

}  // namespace

std::string byteText(const BodyReader& body, std::size_t at, std::size_t count, const FileCodePage& codePage) {
  auto bytes = body.bytes(at, count);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return codePage.toModelCutAtZero(text);
}

std::string latin1ToAnsi(const std::uint8_t* bytes, std::size_t count) {
  std::u16string units(bytes, bytes + count);
  return text::utf16ToAnsi(units);
}

std::string unicodeText(const BodyReader& body, std::size_t flagsAt, std::size_t count) {
  bool wide = body.u8(flagsAt) & 0x01;
  std::string text;
  if (wide) {
    auto bytes = body.bytes(flagsAt + 1, count * 2);
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    std::size_t zero = units.find(u'\0');
    if (zero != std::u16string::npos) units.resize(zero);
    return text::utf16ToAnsi(units);
  }
  auto bytes = body.bytes(flagsAt + 1, count);
  text = latin1ToAnsi(bytes.data(), bytes.size());
  cutAtZero(text);
  return text;
}

std::string countedText(const BodyReader& body, std::size_t at, CountWidth width, bool biff8,
                        const FileCodePage& codePage) {
  std::size_t count = width == CountWidth::Byte ? body.u8(at) : body.u16(at);
  std::size_t chars = at + (width == CountWidth::Byte ? 1 : 2);
  return biff8 ? unicodeText(body, chars, count) : byteText(body, chars, count, codePage);
}

std::string trimmed(std::string text) { return text::trimWhiteSpace(text); }

}  // namespace qvorn::biff
