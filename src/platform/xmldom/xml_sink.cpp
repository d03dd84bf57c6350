#include "platform/xmldom/xml_sink.h"

#include <cerrno>
#include <system_error>

#include "platform/text/codepage.h"

namespace qvorn::xmldom {

namespace {

// UTF-16 code units of well-formed UTF-8: one per lead byte, two for a four-byte one.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  return units;
}

}  // namespace

std::u16string Utf16Sink::take() {
  std::size_t units = 0;
  for (const std::string& chunk : chunks_) units += utf16Length(chunk);
  std::u16string result;
  result.reserve(units);
  for (std::string& chunk : chunks_) {
    result.append(text::utf8ToUtf16(chunk));
    std::string().swap(chunk);
  }
  chunks_.clear();
  return result;
}

void FileSink::write(std::string_view utf8) {
  if (utf8.empty()) return;
  if (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size()) {
    int error = errno != 0 ? errno : EIO;
    throw std::system_error(error, std::generic_category(), "cannot write the XML document");
  }
}

}  // namespace qvorn::xmldom
