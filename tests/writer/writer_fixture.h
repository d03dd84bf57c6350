#pragma once

// What the writer tests share: a control with the default content, written to a scratch
// file whose workbook stream is split back into its records (read through XlsStorage,
// independently of the reader), and little-endian reads of their bodies.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "biff/xls_storage.h"
#include "control/qvorn_ctrl.h"
#include "platform/cfb/little_endian.h"
#include "platform/text/codepage.h"

namespace qvorn::biff::testing {

using Bytes = std::vector<std::uint8_t>;

struct Record {
  std::uint16_t id = 0;
  Bytes body;
  std::uint64_t offset = 0;  // where its header starts in the stream

  std::uint8_t u8(std::size_t at) const { return body.at(at); }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
  double f64(std::size_t at) const {
    return std::bit_cast<double>(u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32);
  }
  // UTF-16 characters from `at`.
  std::u16string utf16(std::size_t at, std::size_t count) const {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u16(at + 2 * i));
    return text;
  }
};

using Records = std::vector<Record>;

inline std::vector<std::uint16_t> idsOf(const Records& records) {
  std::vector<std::uint16_t> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

inline Records withId(const Records& records, std::uint16_t id) {
  Records found;
  for (const Record& r : records) {
    if (r.id == id) found.push_back(r);
  }
  return found;
}

// The only record with `id`; a test failure when there is not exactly one.
inline Record single(const Records& records, std::uint16_t id) {
  Records found = withId(records, id);
  EXPECT_EQ(found.size(), 1u) << "records with id 0x" << std::hex << id;
  return found.empty() ? Record{} : found.front();
}

struct WrittenFile {
  std::vector<Records> substreams;  // from each BOF to its EOF: the globals, then the sheets
  std::uint64_t streamSize = 0;

  const Records& globals() const { return substreams.at(0); }
  const Records& sheet(std::size_t i) const { return substreams.at(i + 1); }
};

// The records of a workbook file's stream, grouped by substream.
inline WrittenFile readRecords(const std::filesystem::path& path) {
  WrittenFile file;
  XlsStorage storage;
  EXPECT_EQ(storage.Open(text::utf8ToAnsi(path.string())), xlExcel97);
  std::uint8_t header[4];
  std::uint64_t offset = 0;
  while (storage.Read(header, 4) == 4) {
    Record r;
    r.id = cfb::load16(header);
    r.offset = offset;
    r.body.resize(cfb::load16(header + 2));
    EXPECT_EQ(storage.Read(r.body.data(), r.body.size()), r.body.size());
    offset += 4 + r.body.size();
    if (r.id == 0x0809) file.substreams.emplace_back();
    if (file.substreams.empty()) {
      ADD_FAILURE() << "a record before the first BOF";
      break;
    }
    file.substreams.back().push_back(std::move(r));
  }
  file.streamSize = offset;
  return file;
}

inline void insertCell(model::CWorksheet& sheet, std::uint16_t row, std::uint8_t col, std::uint8_t type,
                       const automation::Variant& value, std::int32_t format = 15) {
  model::CCell cell;
  cell.Row = row;
  cell.Col = col;
  cell.Type = type;
  cell.Value = value;
  cell.FormatIndex = format;
  sheet.Cells.store.insert(cell);
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { book.InitContent(); }

  model::CWorksheet& addSheet(const std::string& name = "Sheet") {
    model::CWorksheet sheet;
    sheet.Name = name;
    return book.Worksheets.at(book.Worksheets.append(std::move(sheet)));
  }

  void addCell(model::CWorksheet& sheet, std::uint16_t row, std::uint8_t col, std::uint8_t type,
               const automation::Variant& value, std::int32_t format = 15) {
    insertCell(sheet, row, col, type, value, format);
  }

  // Writes through Write and answers the records written.
  WrittenFile write() {
    EXPECT_TRUE(control->Write(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
    return readRecords(path);
  }

  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  CWorkbook& book = control->workbook;
  std::filesystem::path path = qvorn::testing::scratchDir() / "written.xls";
};

}  // namespace qvorn::biff::testing
