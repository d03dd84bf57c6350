// Cell records as written: the RK encoding and its exactness, one record per cell kind
// (formula cells as their cached results), and values a host stored with another type.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "biff/cell_records.h"
#include "biff/rk_encoding.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

constexpr std::uint16_t kBlank = 0x0201, kRk = 0x027E, kNumber = 0x0203, kLabelSst = 0x00FD, kBoolErr = 0x0205;

TEST(RkEncoding, PinnedValues) {
  struct Case {
    double value;
    std::optional<std::uint32_t> rk;
  };
  for (Case c : {Case{0.5, 0x3FE00000u}, Case{123.45, 0x40C81C81u}, Case{1000001, 4000006u},
                 Case{12345.67, 4938271u}, Case{1e300, std::nullopt}, Case{7, 0x401C0000u}, Case{1, 0x3FF00000u},
                 Case{-1, 0xBFF00000u}, Case{0, 0u}, Case{-0.0, 0x80000000u}, Case{-536870912.5, std::nullopt},
                 Case{536870911, 2147483646u}, Case{-536870912, 0xC1C00000u}, Case{-536870911, 0x80000006u},
                 Case{0.1 + 0.2, std::nullopt}}) {
    EXPECT_EQ(encodeRk(c.value), c.rk) << c.value;
  }
}

// A value whose ×100 form rounds to a whole number that does not divide back to it is
// written in full: no value may change on its way through a file.
TEST(RkEncoding, NeverChangesAValue) {
  double justBelow = std::nextafter(0.05, 0.0);  // 0.049999999999999996 × 100 rounds to 5
  ASSERT_EQ(justBelow * 100, 5.0);
  EXPECT_EQ(encodeRk(justBelow), std::nullopt);
  EXPECT_EQ(encodeRk(0.05), 0x40140001u);  // 5 in the double form, divided by 100

  std::mt19937_64 random(12);
  std::uniform_int_distribution<std::int64_t> cents(-500000000, 500000000);
  std::uniform_int_distribution<std::uint64_t> anyBits;
  std::size_t encoded = 0;
  for (int i = 0; i < 200000; ++i) {
    double value = 0;
    switch (i % 4) {
      case 0: value = static_cast<double>(cents(random)) / 100; break;
      case 1: value = static_cast<double>(cents(random) / 1000); break;
      case 2: value = std::nextafter(static_cast<double>(cents(random)) / 100, 0.0); break;
      default: value = std::bit_cast<double>(anyBits(random)); break;
    }
    std::optional<std::uint32_t> rk = encodeRk(value);
    if (!rk) continue;
    ++encoded;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(decodeRk(*rk)), std::bit_cast<std::uint64_t>(value)) << value;
  }
  EXPECT_GT(encoded, 90000u);  // whole numbers and most amounts in cents have an RK form
}

using CellsTest = WriterTest;

struct CellCase {
  std::uint8_t type;
  Variant value;
  std::uint16_t id;
  Bytes rest;  // the body after row, column and cell format
};

Bytes littleEndian(std::uint64_t value, std::size_t size) {
  Bytes bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

TEST_F(CellsTest, OneRecordPerCell) {
  model::CWorksheet& sheet = addSheet();
  book.strings().findOrAdd("zero");
  book.strings().findOrAdd("one");
  const std::vector<CellCase> cases = {
      {model::xlCellTypeBlank, Variant(), kBlank, {}},
      {model::xlCellTypeInteger, Variant::ui2(7), kRk, littleEndian(0x401C0000, 4)},
      {model::xlCellTypeInteger, Variant::ui2(65535), kRk, littleEndian(encodeRk(65535).value(), 4)},
      {model::xlCellTypeFloat, Variant::r8(12345.67), kRk, littleEndian(4938271, 4)},
      {model::xlCellTypeFloat, Variant::r8(1e300), kNumber, littleEndian(std::bit_cast<std::uint64_t>(1e300), 8)},
      {model::xlCellTypeString, Variant::ui4(1), kLabelSst, littleEndian(1, 4)},
      {model::xlCellTypeBoolean, Variant::boolean(true), kBoolErr, {1, 0}},
      {model::xlCellTypeBoolean, Variant::boolean(false), kBoolErr, {0, 0}},
      {model::xlCellTypeError, Variant::ui1(0x2A), kBoolErr, {0x2A, 1}},
      // Formula cells keep only their cached results, and are written as those.
      {model::xlCellTypeNumberFormula, Variant::r8(0.1 + 0.2), kNumber,
       littleEndian(std::bit_cast<std::uint64_t>(0.1 + 0.2), 8)},
      {model::xlCellTypeStringFormula, Variant::ui4(0), kLabelSst, littleEndian(0, 4)},
      {model::xlCellTypeBooleanFormula, Variant::boolean(true), kBoolErr, {1, 0}},
      {model::xlCellTypeErrorFormula, Variant::ui1(7), kBoolErr, {7, 1}},
      // A string index outside the table names the empty text: a formatted empty cell.
      {model::xlCellTypeString, Variant::ui4(2), kBlank, {}},
      // Values a host stored with another type: integers give their low bits, other
      // values are converted, and what does not convert leaves an empty cell.
      {model::xlCellTypeFloat, Variant::i4(7), kRk, littleEndian(0x401C0000, 4)},
      {model::xlCellTypeFloat, Variant::bstr(u"2.5"), kRk, littleEndian(0x40040000, 4)},
      {model::xlCellTypeFloat, Variant::bstr(u"text"), kBlank, {}},
      {model::xlCellTypeInteger, Variant::i4(70000), kRk, littleEndian(encodeRk(4464).value(), 4)},
      {model::xlCellTypeString, Variant::i4(1), kLabelSst, littleEndian(1, 4)},
      {model::xlCellTypeString, Variant::i4(-1), kBlank, {}},
      {model::xlCellTypeBoolean, Variant::i4(0x10000), kBoolErr, {0, 0}},
      {model::xlCellTypeBoolean, Variant::r8(0.5), kBoolErr, {1, 0}},
      {model::xlCellTypeError, Variant::i4(0x117), kBoolErr, {0x17, 1}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    addCell(sheet, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i % 3), cases[i].type, cases[i].value,
            static_cast<std::int32_t>(0x10000 + 20 + i));
  }
  addCell(sheet, 200, 0, model::xlCellTypeNone, Variant::r8(1));  // nothing to write
  addCell(sheet, 201, 0, 11, Variant::r8(1));                     // no type a file knows

  std::vector<Record> cells;
  WrittenFile file = write();
  for (const Record& r : file.sheet(0)) {
    if (r.id == kBlank || r.id == kRk || r.id == kNumber || r.id == kLabelSst || r.id == kBoolErr) cells.push_back(r);
  }
  ASSERT_EQ(cells.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Bytes expected = littleEndian(i, 2);
    Bytes col = littleEndian(i % 3, 2);
    Bytes format = littleEndian(20 + i, 2);  // the low 16 bits of the format index
    expected.insert(expected.end(), col.begin(), col.end());
    expected.insert(expected.end(), format.begin(), format.end());
    expected.insert(expected.end(), cases[i].rest.begin(), cases[i].rest.end());
    EXPECT_EQ(cells[i].id, cases[i].id) << "case " << i;
    EXPECT_EQ(cells[i].body, expected) << "case " << i;
  }
}

TEST_F(CellsTest, CellsInRowThenColumnOrderAcrossBufferFills) {
  model::CWorksheet& sheet = addSheet();
  // Enough records to fill the writer's cell buffer several times over.
  for (std::uint16_t row = 0; row < 3000; ++row) {
    for (std::uint8_t col : {9, 0, 4}) {
      addCell(sheet, static_cast<std::uint16_t>(2999 - row), col, model::xlCellTypeFloat,
              Variant::r8(row * 0.25 + col));
    }
  }
  std::vector<std::pair<std::uint16_t, std::uint16_t>> places;
  WrittenFile file = write();
  for (const Record& r : file.sheet(0)) {
    if (r.id == kRk || r.id == kNumber) places.emplace_back(r.u16(0), r.u16(2));
  }
  ASSERT_EQ(places.size(), 9000u);
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
  EXPECT_EQ(places.front(), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
  EXPECT_EQ(places.back(), (std::pair<std::uint16_t, std::uint16_t>{2999, 9}));
}

}  // namespace
}  // namespace qvorn::biff::testing
