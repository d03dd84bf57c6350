#pragma once

// A reader of the .xlsx packages we write, independent of the writer: the ZIP central
// directory (with ZIP64 records), each entry's local header and deflate data (inflated by
// zlib, checked against its CRC-32 and sizes), and a check that a part is well-formed
// XML. Every fault is a message, never a crash: the fuzz target relies on it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::testing {

struct PackageContents {
  std::map<std::string, std::string> parts;  // name -> uncompressed bytes
  std::vector<std::string> order;            // names in central-directory order
};

// The package's parts, or the reason it cannot be read.
std::optional<PackageContents> readPackage(std::string_view bytes, std::string& problem);

// Whether `text` is a well-formed XML document (elements nested and closed, attributes
// quoted and not repeated, references known, only characters XML 1.0 allows); the
// reason when it is not.
bool wellFormedXml(std::string_view text, std::string& problem);

// The whole file as bytes.
std::string fileBytes(const std::string& path);

}  // namespace qvorn::testing
