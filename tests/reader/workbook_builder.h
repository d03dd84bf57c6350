#pragma once

// Small workbook files for the reader tests: a record list written as a plain BIFF2 to
// BIFF4 file or as a compound document with a "Book" or "Workbook" stream.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../biff/storage_fixtures.h"
#include "control/qvorn_ctrl.h"
#include "platform/text/codepage.h"

namespace qvorn::biff::testing {

// A record body assembled field by field, little-endian.
class Body {
 public:
  Body& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Body& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
  Body& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
  Body& f64(double v) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
  }
  Body& raw(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Body& utf16(const std::u16string& text) {
    for (char16_t c : text) u16(c);
    return *this;
  }
  Bytes bytes;
};

enum Version { kBiff2 = 2, kBiff3 = 3, kBiff4 = 4, kBiff5 = 5, kBiff8 = 8 };

class WorkbookBuilder {
 public:
  explicit WorkbookBuilder(Version version) : version_(version) {}

  WorkbookBuilder& add(std::uint16_t id, const Body& body = {}) {
    Bytes r = record(id, body.bytes);
    stream_.insert(stream_.end(), r.begin(), r.end());
    return *this;
  }
  // A BOF of the builder's version with a substream type (0x0005 globals, 0x0010 sheet).
  WorkbookBuilder& bof(std::uint16_t type);
  WorkbookBuilder& eof() { return add(0x000A); }
  WorkbookBuilder& boundSheet(const std::u16string& name);

  // Cells, in the layout of the builder's version.
  WorkbookBuilder& number(std::uint16_t row, std::uint16_t col, double value, std::uint16_t xf = 15);
  WorkbookBuilder& label(std::uint16_t row, std::uint16_t col, const std::u16string& text, std::uint16_t xf = 15);

  const Bytes& stream() const { return stream_; }
  // Writes the file: plain for BIFF2 to BIFF4, a compound document otherwise.
  void save(const std::filesystem::path& path) const;

 private:
  Version version_;
  Bytes stream_;
};

// Reads a file into a new control.
struct ReadBack {
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  biff::ReadResult result;
  CWorkbook& workbook() { return control->workbook; }
  model::CWorksheet& sheet(std::size_t i) { return workbook().Worksheets.at(i); }
  std::string text(std::uint32_t index) { return std::string(workbook().strings().textAt(index)); }
};

ReadBack readFile(const std::filesystem::path& path);

// Writes the builder's workbook into the test's scratch folder and reads it back.
ReadBack readBuilt(const WorkbookBuilder& builder, const std::string& fileName = "book.xls");

}  // namespace qvorn::biff::testing
