#include "platform/text/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace qvorn::text {

namespace {

// iconv's name for the UTF-16 of this machine's char16_t.
constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* iconvName(std::uint32_t codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 437: return "CP437";
    case 850: return "CP850";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10000: return "MACINTOSH";
    default: return nullptr;
  }
}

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

// Open converters kept for the thread, a few per direction: opening a converter costs
// far more than converting a typical cell text.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (Entry& e : entries_) {
      if (e.handle != invalid()) iconv_close(e.handle);
    }
  }

  // A converter in its initial state, or invalid() when iconv has none.
  iconv_t get(std::uint32_t codePage, const char* to, const char* from) {
    for (Entry& e : entries_) {
      if (e.handle != invalid() && e.codePage == codePage) {
        iconv(e.handle, nullptr, nullptr, nullptr, nullptr);
        return e.handle;
      }
    }
    Entry& victim = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    if (victim.handle != invalid()) iconv_close(victim.handle);
    victim.handle = iconv_open(to, from);
    victim.codePage = codePage;
    return victim.handle;
  }

  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  static constexpr size_t kEntries = 4;
  struct Entry {
    iconv_t handle = invalid();
    std::uint32_t codePage = 0;
  };
  Entry entries_[kEntries];
  size_t next_ = 0;
};

thread_local ConverterCache decoders;
thread_local ConverterCache encoders;

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(std::u16string_view units) {
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x80; });
}

std::u16string decode(std::string_view bytes, std::uint32_t codePage) {
  if (isAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  const char* name = iconvName(codePage);
  iconv_t cd = name ? decoders.get(codePage, kUtf16Name, name) : ConverterCache::invalid();
  std::u16string out;
  if (cd == ConverterCache::invalid()) {
    // Unsupported code page: keep ASCII, mark the rest as undecodable.
    for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : kReplacementChar;
    return out;
  }
  out.resize(bytes.size() + 8);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(out.data() + used);
    size_t outLeft = (out.size() - used) * sizeof(char16_t);
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 8);
    } else {  // EILSEQ or EINVAL: one undecodable byte
      if (used == out.size()) out.resize(out.size() * 2 + 8);
      out[used++] = kReplacementChar;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  out.resize(used);
  return out;
}

std::string encode(std::u16string_view units, std::uint32_t codePage) {
  if (isAscii(units)) return std::string(units.begin(), units.end());
  const char* name = iconvName(codePage);
  iconv_t cd = name ? encoders.get(codePage, name, kUtf16Name) : ConverterCache::invalid();
  std::string out;
  if (cd == ConverterCache::invalid()) {
    for (char16_t c : units) out += c < 0x80 ? static_cast<char>(c) : kDefaultChar;
    return out;
  }
  out.resize(units.size() * 2 + 8);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units.data()));
  size_t inLeft = units.size() * sizeof(char16_t);
  size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 8);
      continue;
    }
    // A character the code page cannot hold, or a lone surrogate: the default
    // character stands for the whole code point.
    if (used == out.size()) out.resize(out.size() * 2 + 8);
    out[used++] = kDefaultChar;
    size_t index = units.size() - inLeft / sizeof(char16_t);
    size_t skip = 1;
    if (units[index] >= 0xD800 && units[index] <= 0xDBFF && index + 1 < units.size() &&
        units[index + 1] >= 0xDC00 && units[index + 1] <= 0xDFFF) {
      skip = 2;
    }
    in += skip * sizeof(char16_t);
    inLeft -= skip * sizeof(char16_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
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

std::u16string utf8ToUtf16(std::string_view utf8) { return decode(utf8, kUtf8CodePage); }
std::string utf16ToUtf8(std::u16string_view text) { return encode(text, kUtf8CodePage); }

std::string ansiToUtf8(std::string_view ansi) { return utf16ToUtf8(ansiToUtf16(ansi)); }
std::string utf8ToAnsi(std::string_view utf8) { return utf16ToAnsi(utf8ToUtf16(utf8)); }

std::string_view ansiAsUtf8(std::string_view ansi, std::string& storage) {
  bool ascii = std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || ansiCodePage() == kUtf8CodePage) return ansi;
  storage = ansiToUtf8(ansi);
  return storage;
}

std::u16string codePageToUtf16(std::string_view bytes, std::uint32_t codePage) { return decode(bytes, codePage); }
std::string utf16ToCodePage(std::u16string_view text, std::uint32_t codePage) { return encode(text, codePage); }

}  // namespace qvorn::text
