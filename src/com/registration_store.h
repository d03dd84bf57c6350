#pragma once

// The registration store: a per-user file that stands in for the system registry's
// class and type-library entries. It is a list of sections ("[CLSID {...}]") of
// "key = value" lines, written whole to a file beside the target and renamed over it,
// so a failed write leaves the previous registrations as they were.
//
// The file is $QVORN_REGISTRATION_FILE when that is set, otherwise
// $XDG_CONFIG_HOME/qvorn/registrations.ini, otherwise ~/.config/qvorn/registrations.ini.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvorn::com {

class RegistrationStore {
 public:
  using Section = std::vector<std::pair<std::string, std::string>>;  // ordered key = value

  static std::filesystem::path defaultPath();

  explicit RegistrationStore(std::filesystem::path path = defaultPath()) : path_(std::move(path)) {}

  // Reads the file; a missing file is an empty store. False when it cannot be read.
  bool load();
  // Writes every section; false when the file cannot be written.
  bool save() const;

  bool has(const std::string& section) const { return sections_.count(section) != 0; }
  const Section* find(const std::string& section) const;
  void set(const std::string& section, Section values) { sections_[section] = std::move(values); }
  void erase(const std::string& section) { sections_.erase(section); }
  const std::map<std::string, Section>& sections() const { return sections_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::map<std::string, Section> sections_;
};

}  // namespace qvorn::com
