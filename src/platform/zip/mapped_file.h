#pragma once

// A file mapped read-only into memory for the time a package is read: the ZIP reader
// looks at its bytes in place, and the pages are the kernel's to drop.

#include <cstdint>
#include <span>
#include <string>

namespace qvorn::zip {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // False, with errno's text in `problem`, when the file cannot be opened or mapped.
  bool open(const std::string& path, std::string& problem);
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qvorn::zip
