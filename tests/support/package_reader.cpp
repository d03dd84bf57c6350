#include "package_reader.h"

#include <zlib.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace qvorn::testing {

namespace {

std::uint64_t le(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

bool inflateRaw(std::string_view data, std::uint64_t expected, std::string& out) {
  if (expected > (std::uint64_t{1} << 32)) return false;
  out.assign(static_cast<std::size_t>(expected), '\0');
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&z, Z_FINISH);
  bool whole = result == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace

std::optional<PackageContents> readPackage(std::string_view bytes, std::string& problem) {
  auto fail = [&problem](std::string why) {
    problem = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() < 22) return fail("shorter than an end record");
  std::size_t end = bytes.size() - 22;  // we write no archive comment
  if (le(bytes, end, 4) != 0x06054b50) return fail("no end record at the end");
  std::uint64_t count = le(bytes, end + 10, 2);
  std::uint64_t directorySize = le(bytes, end + 12, 4);
  std::uint64_t directory = le(bytes, end + 16, 4);
  if (count == 0xFFFF || directory == 0xFFFFFFFF || directorySize == 0xFFFFFFFF) {
    if (end < 20 || le(bytes, end - 20, 4) != 0x07064b50) return fail("no ZIP64 locator");
    std::uint64_t record = le(bytes, end - 20 + 8, 8);
    if (record + 56 > bytes.size() || le(bytes, record, 4) != 0x06064b50) return fail("no ZIP64 end record");
    count = le(bytes, record + 32, 8);
    directorySize = le(bytes, record + 40, 8);
    directory = le(bytes, record + 48, 8);
  }
  if (directory > bytes.size() || directorySize > bytes.size() - directory) return fail("the directory is outside the file");
  PackageContents contents;
  std::size_t at = static_cast<std::size_t>(directory);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + 46 > bytes.size() || le(bytes, at, 4) != 0x02014b50) return fail("a broken directory entry");
    if (le(bytes, at + 10, 2) != 8) return fail("an entry is not deflated");
    auto crc = static_cast<std::uint32_t>(le(bytes, at + 16, 4));
    std::uint64_t compressed = le(bytes, at + 20, 4), size = le(bytes, at + 24, 4);
    std::size_t nameLength = le(bytes, at + 28, 2), extraLength = le(bytes, at + 30, 2), commentLength = le(bytes, at + 32, 2);
    std::uint64_t local = le(bytes, at + 42, 4);
    if (at + 46 + nameLength + extraLength + commentLength > bytes.size()) return fail("a directory entry runs past the end");
    std::string name(bytes.substr(at + 46, nameLength));
    std::string_view extra = bytes.substr(at + 46 + nameLength, extraLength);
    for (std::size_t e = 0; e + 4 <= extra.size();) {
      std::size_t id = le(extra, e, 2), length = le(extra, e + 2, 2);
      if (e + 4 + length > extra.size()) return fail(name + ": a broken extra field");
      if (id == 1) {
        std::size_t f = e + 4;
        auto take = [&](std::uint64_t& value) {
          if (value == 0xFFFFFFFF && f + 8 <= e + 4 + length) {
            value = le(extra, f, 8);
            f += 8;
          }
        };
        take(size);
        take(compressed);
        take(local);
      }
      e += 4 + length;
    }
    at += 46 + nameLength + extraLength + commentLength;
    if (local + 30 > bytes.size() || le(bytes, local, 4) != 0x04034b50) return fail(name + ": no local header");
    std::size_t localName = le(bytes, local + 26, 2), localExtra = le(bytes, local + 28, 2);
    if (bytes.substr(static_cast<std::size_t>(local) + 30, localName) != name) return fail(name + ": the local header names another");
    if (le(bytes, local + 14, 4) != crc) return fail(name + ": the local header's CRC differs");
    std::uint64_t data = local + 30 + localName + localExtra;
    if (data > bytes.size() || compressed > bytes.size() - data) return fail(name + ": the data runs past the end");
    std::string text;
    if (!inflateRaw(bytes.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(compressed)), size, text)) {
      return fail(name + ": the deflate data does not inflate to its size");
    }
    if (crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()) != crc) return fail(name + ": wrong CRC-32");
    if (!contents.parts.emplace(name, std::move(text)).second) return fail(name + ": two parts of one name");
    contents.order.push_back(name);
  }
  return contents;
}

bool wellFormedXml(std::string_view text, std::string& problem) {
  std::vector<std::string_view> open;
  std::size_t i = 0;
  bool root = false;
  auto fail = [&](const std::string& why) {
    problem = why + " at offset " + std::to_string(i);
    return false;
  };
  auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  auto name = [&]() {
    std::size_t start = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return text.substr(start, i - start);
  };
  auto reference = [&]() {  // at '&'
    std::size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) return false;
    std::string_view entity = text.substr(i + 1, semi - i - 1);
    static const std::set<std::string_view> known{"amp", "lt", "gt", "quot", "apos"};
    bool numeric = entity.size() > 1 && entity[0] == '#';
    if (!known.count(entity) && !numeric) return false;
    i = semi + 1;
    return true;
  };
  auto allowedByte = [](unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size()) {
    char c = text[i];
    if (c == '<') {
      if (text.substr(i, 2) == "<?") {
        std::size_t close = text.find("?>", i);
        if (close == std::string_view::npos) return fail("an open processing instruction");
        i = close + 2;
        continue;
      }
      ++i;
      bool closing = i < text.size() && text[i] == '/';
      if (closing) ++i;
      std::string_view tag = name();
      if (tag.empty()) return fail("a tag without a name");
      if (closing) {
        if (open.empty() || open.back() != tag) return fail("a closing tag that closes nothing open");
        open.pop_back();
        if (i >= text.size() || text[i] != '>') return fail("a closing tag not ended");
        ++i;
        continue;
      }
      if (open.empty() && root) return fail("a second root element");
      root = true;
      std::set<std::string_view> attributes;
      for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) return fail("a start tag not ended");
        if (text[i] == '>' || text.substr(i, 2) == "/>") break;
        std::string_view attribute = name();
        if (attribute.empty() || !attributes.insert(attribute).second) return fail("a bad or repeated attribute");
        if (i + 1 >= text.size() || text[i] != '=' || text[i + 1] != '"') return fail("an attribute without a quoted value");
        i += 2;
        while (i < text.size() && text[i] != '"') {
          if (text[i] == '<' || !allowedByte(static_cast<unsigned char>(text[i]))) return fail("a bad character in a value");
          if (text[i] == '&') {
            if (!reference()) return fail("an unknown reference");
          } else {
            ++i;
          }
        }
        if (i >= text.size()) return fail("an attribute value not closed");
        ++i;
      }
      if (text[i] == '>') {
        open.push_back(tag);
        ++i;
      } else {
        i += 2;
      }
      continue;
    }
    if (c == '&') {
      if (!reference()) return fail("an unknown reference");
      continue;
    }
    if (!allowedByte(static_cast<unsigned char>(c))) return fail("a character XML does not allow");
    if (c == '>' && i >= 2 && text.substr(i - 2, 3) == "]]>") return fail("]]> in text");
    if (open.empty() && !std::isspace(static_cast<unsigned char>(c))) return fail("text outside the root");
    ++i;
  }
  if (!root) return fail("no root element");
  if (!open.empty()) return fail("elements left open");
  // The only non-ASCII bytes must form UTF-8; U+FFFE and U+FFFF are not characters.
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text.substr(k, 3) == "\xEF\xBF\xBE" || text.substr(k, 3) == "\xEF\xBF\xBF") {
      i = k;
      return fail("U+FFFE or U+FFFF");
    }
  }
  return true;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace qvorn::testing
