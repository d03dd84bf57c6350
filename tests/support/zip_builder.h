#pragma once

// ZIP containers built byte by byte for the package reader's tests, independently of
// the package writer: stored or deflated entries, data descriptors, ZIP64 extra fields,
// and hooks to damage what a test needs damaged.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvorn::testing {

struct ZipBuilderEntry {
  std::string name;
  std::string data;                 // the entry's uncompressed bytes
  bool deflate = true;
  bool descriptor = false;          // sizes and CRC-32 after the data, zero in the local header
  bool zip64 = false;               // ZIP64 extra fields with the sizes (0xFFFFFFFF in the headers)
  std::string localName;            // the local header's name when it should differ
  std::int64_t crcDelta = 0;        // added to the CRC-32 in both headers
  std::int64_t sizeDelta = 0;       // added to the uncompressed size in both headers
};

struct ZipBuilder {
  std::vector<ZipBuilderEntry> entries;
  std::string prefix;  // bytes before the first entry (a self-extracting stub)
  // Called on each central directory record before it is appended (offset field at 42).
  std::function<void(std::size_t index, std::string& record)> editCentral;

  ZipBuilder& add(std::string name, std::string data, bool deflate = true) {
    ZipBuilderEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.deflate = deflate;
    entries.push_back(std::move(entry));
    return *this;
  }
  std::string build() const;
};

// A minimal package around one sheet's XML (xl/worksheets/sheet1.xml), with shared
// strings and styles parts when given; `deflate` false stores every part as it is.
std::string minimalPackage(const std::string& sheetXml, const std::string& sharedStrings = {},
                           const std::string& workbookXml = {}, const std::string& styles = {}, bool deflate = true,
                           const std::string& theme = {});

// The same package with more: relationship elements added to the workbook's, and parts
// (name, bytes) added after the others.
struct PackageExtras {
  std::string workbookRelationships;
  std::vector<std::pair<std::string, std::string>> parts;
  bool deflate = true;
};
std::string packageWith(const std::string& sheetXml, const PackageExtras& extras, const std::string& workbookXml = {});

}  // namespace qvorn::testing
