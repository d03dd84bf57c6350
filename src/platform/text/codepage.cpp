#include "platform/text/codepage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/text/iconv_conversion.h"
#include "platform/text/single_byte_code_page.h"
#include "platform/text/utf8.h"

namespace qvorn::text {

namespace {

std::uint32_t codePageFromEnvironment() {
  const char* setting = std::getenv("QVORN_ACP");
  if (setting == nullptr || *setting == '\0') return kDefaultAnsiCodePage;
  char* end = nullptr;
  unsigned long value = std::strtoul(setting, &end, 10);
  if (*end != '\0' || value > 0xFFFFFFFFul || !isSupportedCodePage(static_cast<std::uint32_t>(value))) {
    return kDefaultAnsiCodePage;
  }
  return static_cast<std::uint32_t>(value);
}

std::atomic<std::uint32_t>& currentCodePage() {
  static std::atomic<std::uint32_t> codePage{codePageFromEnvironment()};
  return codePage;
}

// The length of the leading run of ASCII, which reads the same in every supported code
// page (the double-byte ones use bytes below 0x80 only as second bytes).
// Whole 8-byte words first, then one at a time.
std::size_t asciiPrefix(std::string_view bytes) {
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

std::size_t asciiPrefix(std::u16string_view units) {
  std::size_t i = 0;
  for (std::uint64_t word; i + 4 <= units.size(); i += 4) {
    std::memcpy(&word, units.data() + i, 8);
    if (word & 0xFF80FF80FF80FF80ull) break;
  }
  while (i < units.size() && units[i] < 0x80) ++i;
  return i;
}

void decodeInto(std::string_view bytes, std::uint32_t codePage, std::u16string& out) {
  if (codePage == kUtf8CodePage) return appendUtf8AsUtf16(bytes, out);
  std::size_t ascii = asciiPrefix(bytes);
  const SingleByteCodePage* table = ascii < bytes.size() ? SingleByteCodePage::find(codePage) : nullptr;
  // Without a table the last ASCII letter goes to iconv too: 1258 combines it with a
  // mark that follows.
  if (table == nullptr && ascii > 0 && ascii < bytes.size()) --ascii;
  out.resize(out.size() + ascii);
  char16_t* o = out.data() + out.size() - ascii;
  for (std::size_t i = 0; i < ascii; ++i) o[i] = static_cast<char16_t>(bytes[i]);
  if (ascii == bytes.size()) return;
  if (table != nullptr) return table->decode(bytes.substr(ascii), out);
  iconvDecode(bytes.substr(ascii), codePage, out);
}

void encodeInto(std::u16string_view units, std::uint32_t codePage, std::string& out) {
  if (codePage == kUtf8CodePage) return appendUtf16AsUtf8(units, out);
  std::size_t ascii = asciiPrefix(units);
  out.resize(out.size() + ascii);
  char* o = out.data() + out.size() - ascii;
  for (std::size_t i = 0; i < ascii; ++i) o[i] = static_cast<char>(units[i]);
  if (ascii == units.size()) return;
  if (const SingleByteCodePage* table = SingleByteCodePage::find(codePage)) return table->encode(units.substr(ascii), out);
  iconvEncode(units.substr(ascii), codePage, out);
}

std::u16string decode(std::string_view bytes, std::uint32_t codePage) {
  std::u16string out;
  decodeInto(bytes, codePage, out);
  return out;
}

std::string encode(std::u16string_view units, std::uint32_t codePage) {
  std::string out;
  encodeInto(units, codePage, out);
  return out;
}

}  // namespace

bool isSupportedCodePage(std::uint32_t codePage) { return iconvName(codePage) != nullptr; }

std::uint32_t ansiCodePage() { return currentCodePage().load(std::memory_order_relaxed); }

bool setAnsiCodePage(std::uint32_t codePage) {
  if (!isSupportedCodePage(codePage)) return false;
  currentCodePage().store(codePage, std::memory_order_relaxed);
  return true;
}

std::u16string ansiToUtf16(std::string_view ansi) { return decode(ansi, ansiCodePage()); }
std::string utf16ToAnsi(std::u16string_view text) { return encode(text, ansiCodePage()); }
void appendUtf16ToAnsi(std::u16string_view text, std::string& out) { encodeInto(text, ansiCodePage(), out); }

std::u16string utf8ToUtf16(std::string_view utf8) { return decode(utf8, kUtf8CodePage); }
std::string utf16ToUtf8(std::u16string_view text) { return encode(text, kUtf8CodePage); }

std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  if (ansiCodePage() == kUtf8CodePage) {
    appendValidUtf8(ansi, out);
  } else {
    appendUtf16AsUtf8(ansiToUtf16(ansi), out);
  }
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  if (ansiCodePage() == kUtf8CodePage) {
    appendValidUtf8(utf8, out);
  } else {
    encodeInto(utf8ToUtf16(utf8), ansiCodePage(), out);
  }
  return out;
}

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view ansiAsUtf8(std::string_view ansi, std::string& storage) {
  if (ansiCodePage() == kUtf8CodePage || isAscii(ansi)) return ansi;
  storage = ansiToUtf8(ansi);
  return storage;
}

std::u16string codePageToUtf16(std::string_view bytes, std::uint32_t codePage) { return decode(bytes, codePage); }
std::string utf16ToCodePage(std::u16string_view text, std::uint32_t codePage) { return encode(text, codePage); }

std::string codePageToAnsi(std::string_view bytes, std::uint32_t codePage) {
  std::uint32_t model = ansiCodePage();
  std::string out;
  if (codePage == model && model == kUtf8CodePage) {
    appendValidUtf8(bytes, out);
  } else if (codePage == model) {
    out.assign(bytes);
  } else {
    encodeInto(decode(bytes, codePage), model, out);
  }
  return out;
}

}  // namespace qvorn::text
