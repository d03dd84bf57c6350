#include "platform/text/iconv_conversion.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <new>

#include "platform/text/codepage.h"

namespace qvorn::text {

namespace {

// iconv's name for the UTF-16 of this machine's char16_t.
constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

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
    // Out of memory is no code page iconv lacks: the texts would be read as replacements.
    if (victim.handle == invalid() && errno == ENOMEM) throw std::bad_alloc();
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

// Whether [begin, end) converts without an error, from the converter's initial state;
// leaves the converter in its initial state. Only an error path calls it, on the bytes
// of one iconv call.
bool decodesWhole(iconv_t cd, char* begin, char* end) {
  char scratch[256];
  size_t inLeft = static_cast<size_t>(end - begin);
  bool whole = true;
  while (inLeft > 0) {
    char* outPtr = scratch;
    size_t outLeft = sizeof scratch;
    if (iconv(cd, &begin, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) {
      whole = false;
      break;
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return whole;
}

}  // namespace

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

void iconvDecode(std::string_view bytes, std::uint32_t codePage, std::u16string& out) {
  const char* name = iconvName(codePage);
  iconv_t cd = name ? decoders.get(codePage, kUtf16Name, name) : ConverterCache::invalid();
  if (cd == ConverterCache::invalid()) {
    // No converter: keep ASCII, mark the rest as undecodable.
    for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : kReplacementChar;
    return;
  }
  std::size_t used = out.size();
  out.resize(used + bytes.size() + 8);
  // A stateful converter (1255, 1258) holds a letter back until it knows whether a
  // mark follows to combine with it: flushing writes it out.
  const bool stateful = codePage == 1255 || codePage == 1258;
  auto flush = [&] {
    while (stateful) {
      char* outPtr = reinterpret_cast<char*>(out.data() + used);
      size_t outLeft = (out.size() - used) * sizeof(char16_t);
      size_t result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      used = out.size() - outLeft / sizeof(char16_t);
      if (result != static_cast<size_t>(-1) || errno != E2BIG) return;
      out.resize(out.size() * 2 + 8);
    }
  };
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* const callStart = in;
    char* outPtr = reinterpret_cast<char*>(out.data() + used);
    size_t outLeft = (out.size() - used) * sizeof(char16_t);
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 8);
      continue;
    }
    // EILSEQ or EINVAL. Most converters stop on the first byte of the bad sequence;
    // some (glibc's CP949 on an unmapped pair) step past it first. One replacement
    // character stands for what the converter passed over, or else for the byte it
    // stopped on.
    flush();
    const bool passedOver = in != callStart && !decodesWhole(cd, callStart, in);
    if (used == out.size()) out.resize(out.size() * 2 + 8);
    out[used++] = kReplacementChar;
    if (!passedOver && inLeft > 0) {
      ++in;
      --inLeft;
    }
  }
  flush();
  out.resize(used);
}

void iconvEncode(std::u16string_view units, std::uint32_t codePage, std::string& out) {
  const char* name = iconvName(codePage);
  iconv_t cd = name ? encoders.get(codePage, name, kUtf16Name) : ConverterCache::invalid();
  if (cd == ConverterCache::invalid()) {
    for (char16_t c : units) out += c < 0x80 ? static_cast<char>(c) : kDefaultChar;
    return;
  }
  std::size_t used = out.size();
  out.resize(used + units.size() * 2 + 8);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units.data()));
  size_t inLeft = units.size() * sizeof(char16_t);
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
}

}  // namespace qvorn::text
