#include "platform/cfb/ansi_path.h"

#include "platform/text/codepage.h"

namespace qvorn::cfb {

std::optional<std::filesystem::path> pathFromAnsi(std::string_view fileName) {
  if (fileName.empty() || fileName.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text::ansiToUtf8(fileName));
}

}  // namespace qvorn::cfb
