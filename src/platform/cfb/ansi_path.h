#pragma once

// File names arrive in the process ANSI code page; the file system takes UTF-8. A name
// with a zero byte would name another file, so it names none, as does an empty name.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qvorn::cfb {

std::optional<std::filesystem::path> pathFromAnsi(std::string_view fileName);

}  // namespace qvorn::cfb
