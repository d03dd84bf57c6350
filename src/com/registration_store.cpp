/*
 * Keeps the registrations in memory as a map of named sections and moves them to and from a text
 * file. load() replaces the map with the file's contents, and save() replaces the file with the
 * map. Callers therefore load before they change anything, or the entries already on disk are
 * lost. Sections are written in name order, keys in the order they were added.
 */
#include "com/registration_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace qvorn::com {

namespace {

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::filesystem::path RegistrationStore::defaultPath() {
  // A variable that is set but empty counts as unset, here and below.
  if (const char* file = std::getenv("QVORN_REGISTRATION_FILE"); file && *file) return file;
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "qvorn" / "registrations.ini";
}

bool RegistrationStore::load() {
  sections_.clear();
  std::error_code ec;
  // exists() returns false for a missing file and for an error alike; ec tells them apart.
  if (!std::filesystem::exists(path_, ec)) return !ec;
  std::ifstream in(path_);
  if (!in) return false;
  std::string line, current;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      // Creates the section even when no keys follow, so has() finds it.
      sections_[current];
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || current.empty()) continue;
    // Only the first '=' splits the line: "a = b=c" gives key "a" and value "b=c".
    sections_[current].emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return !in.bad();
}

bool RegistrationStore::save() const {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  std::filesystem::path temporary = path_;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << "# Qvorn registrations, written by DllRegisterServer (qvorn register).\n";
    for (const auto& [name, values] : sections_) {
      out << "\n[" << name << "]\n";
      for (const auto& [key, value] : values) out << key << " = " << value << "\n";
    }
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, path_, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

const RegistrationStore::Section* RegistrationStore::find(const std::string& section) const {
  auto it = sections_.find(section);
  return it == sections_.end() ? nullptr : &it->second;
}

}  // namespace qvorn::com
