// Cell records of every kind and version.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "biff/cell_records.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

TEST(RkValues, Decode) {
  struct Case {
    std::uint32_t rk;
    double value;
  };
  const Case cases[] = {
      {0x00000002, 0},   {0x00000006, 1},     {0xFFFFFFFE, -1},  {0x3FF00000, 1.0},
      {0x3FF00001, 0.01}, {0x00000193, 1.0},  {0x0000008F, 0.35},  // 35 with the ×100 flag: exactly 0.35
      {0x40590001, 1.0},  // the double 100, divided by 100
  };
  for (const Case& c : cases) EXPECT_EQ(decodeRk(c.rk), c.value) << std::hex << c.rk;
}

class CellRecordsTest : public ::testing::Test {
 protected:
  WorkbookBuilder sheet(Version v = kBiff8) {
    WorkbookBuilder b(v);
    if (v >= kBiff5) {
      b.bof(0x0005).boundSheet(u"S").eof();
    }
    b.bof(0x0010);
    return b;
  }
  static Variant value(ReadBack& r, std::uint16_t row, std::uint8_t col) {
    auto cell = r.sheet(0).Cells.store.lookup(row, col);
    return cell ? cell->value() : Variant::error(-1);
  }
  static int type(ReadBack& r, std::uint16_t row, std::uint8_t col) {
    auto cell = r.sheet(0).Cells.store.lookup(row, col);
    return cell ? cell->type() : -1;
  }
  struct Expect {
    std::uint16_t row;
    std::uint8_t col;
    int type;
    Variant value;
    std::int32_t format;
  };
  static void expectCells(ReadBack& r, std::span<const Expect> cells, const std::string& what = "") {
    for (const Expect& e : cells) {
      auto cell = r.sheet(0).Cells.store.lookup(e.row, e.col);
      ASSERT_TRUE(cell) << what << e.row << "," << int{e.col};
      EXPECT_EQ(cell->type(), e.type) << what << e.row << "," << int{e.col};
      EXPECT_EQ(cell->value(), e.value) << what << e.row << "," << int{e.col};
      EXPECT_EQ(cell->formatIndex(), e.format) << what << e.row << "," << int{e.col};
    }
  }
};

TEST_F(CellRecordsTest, KindsAndValues) {
  WorkbookBuilder b = sheet();
  b.add(0x0201, Body().u16(0).u16(0).u16(21));                         // BLANK
  b.number(0, 1, -2.5);                                                 // NUMBER
  b.add(0x027E, Body().u16(0).u16(2).u16(15).u32(0x0000008F));          // RK
  b.add(0x0205, Body().u16(0).u16(3).u16(15).u8(1).u8(0));              // true
  b.add(0x0205, Body().u16(0).u16(4).u16(15).u8(2).u8(0));              // value 2, no error: false
  b.add(0x0205, Body().u16(0).u16(5).u16(15).u8(0x2A).u8(1));           // #N/A
  b.add(0x00FD, Body().u16(0).u16(6).u16(15).u32(1234567));             // LABELSST beyond the table
  b.add(0x00BD, Body().u16(1).u16(3).u16(16).u32(0x00000006).u16(17).u32(0x3FF00000).u16(4));  // MULRK
  b.add(0x00BE, Body().u16(2).u16(10).u16(18).u16(19).u16(11));          // MULBLANK
  b.eof();
  ReadBack r = readBuilt(b);
  const Expect cells[] = {
      {0, 0, 1, Variant(), 21},
      {0, 1, 3, Variant::r8(-2.5), 15},
      {0, 2, 3, Variant::r8(0.35), 15},
      {0, 3, 5, Variant::fromRawBits(automation::VT_BOOL, 1), 15},
      {0, 4, 5, Variant::fromRawBits(automation::VT_BOOL, 0), 15},
      {0, 5, 6, Variant::ui1(0x2A), 15},
      {0, 6, 4, Variant::ui4(1234567), 15},
      {1, 3, 3, Variant::r8(1), 16},
      {1, 4, 3, Variant::r8(1), 17},
      {2, 10, 1, Variant(), 18},
      {2, 11, 1, Variant(), 19},
  };
  expectCells(r, cells);
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), std::size(cells));
}

TEST_F(CellRecordsTest, MulRecordsTakeOnlyWholeEntries) {
  WorkbookBuilder b = sheet();
  b.add(0x00BD, Body().u16(0).u16(0).u16(15).u32(6).u16(15).u16(9).u8(1));  // 17 bytes: one whole entry
  b.add(0x00BE, Body().u16(1).u16(0).u16(15));                                 // no room for an entry
  b.add(0x00BD, Body().u16(2).u16(0));                                         // shorter than its fields
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 1u);
  EXPECT_EQ(value(r, 0, 0), Variant::r8(1));
}

TEST_F(CellRecordsTest, Biff2AttributesAndIxfe) {
  WorkbookBuilder b = sheet(kBiff2);
  b.add(0x0001, Body().u16(0).u16(0).u8(63).u8(0).u8(0));                // no IXFE: stays 63
  b.add(0x0044, Body().u16(70));                                          // IXFE
  b.add(0x0001, Body().u16(1).u16(0).u8(0xFF).u8(0).u8(0));              // low 6 bits 63: takes 70
  b.add(0x0002, Body().u16(2).u16(0).u8(5).u8(0).u8(0).u16(65535));      // INTEGER
  b.add(0x0003, Body().u16(3).u16(0).u8(4).u8(0).u8(0).f64(0.125));      // NUMBER
  b.add(0x0005, Body().u16(4).u16(0).u8(2).u8(0).u8(0).u8(7).u8(1));     // BOOLERR error 7
  b.add(0x0204, Body().u16(5).u16(0).u16(30).u16(2).raw("ok"));          // a BIFF3 LABEL in a BIFF2 file
  b.eof();
  ReadBack r = readBuilt(b);
  auto& store = r.sheet(0).Cells.store;
  EXPECT_EQ(store.lookup(0, 0)->formatIndex(), 63);
  EXPECT_EQ(store.lookup(1, 0)->formatIndex(), 70);
  EXPECT_EQ(value(r, 2, 0), Variant::ui2(65535));
  EXPECT_EQ(type(r, 2, 0), 2);
  EXPECT_EQ(store.lookup(2, 0)->formatIndex(), 5);
  EXPECT_EQ(value(r, 3, 0), Variant::r8(0.125));
  EXPECT_EQ(value(r, 4, 0), Variant::ui1(7));
  EXPECT_EQ(r.text(value(r, 5, 0).ui4()), "ok");
  EXPECT_EQ(store.lookup(5, 0)->formatIndex(), 30);
}

// BIFF2's cell records keep their 7-byte head (row, column, three attribute bytes) in
// streams of every later version, as SheetJS writes its BIFF3 and BIFF4 files; the
// later ids keep theirs in BIFF2 files. FORMULA's id 0x0006 is BIFF2's before BIFF5.
TEST_F(CellRecordsTest, TheRecordIdChoosesTheCellLayoutInEveryVersion) {
  for (Version v : {kBiff2, kBiff3, kBiff4, kBiff5, kBiff8}) {
    WorkbookBuilder b = sheet(v);
    b.add(0x0001, Body().u16(0).u16(0).u8(0x45).u8(0).u8(0));                   // BLANK, format 5
    b.add(0x0002, Body().u16(0).u16(1).u8(6).u8(0).u8(0).u16(1234));           // INTEGER
    b.add(0x0003, Body().u16(0).u16(2).u8(7).u8(0x40).u8(0x80).f64(1.25));     // NUMBER
    b.add(0x0003, Body().u16(0).u16(3).u8(0).u8(0).u8(0).f64(-7));
    b.add(0x0005, Body().u16(0).u16(4).u8(0).u8(0).u8(0).u8(1).u8(0));         // TRUE
    b.add(0x0005, Body().u16(0).u16(5).u8(0).u8(0).u8(0).u8(0).u8(0));         // FALSE
    b.add(0x0005, Body().u16(0).u16(6).u8(0).u8(0).u8(0).u8(0x2A).u8(1));      // #N/A
    b.add(0x0004, Body().u16(0).u16(7).u8(8).u8(0).u8(0).u8(4).raw("text"));   // LABEL
    b.add(0x0044, Body().u16(70));                                             // IXFE
    b.add(0x0003, Body().u16(0).u16(8).u8(63).u8(0).u8(0).f64(0.5));          // format from the IXFE
    b.add(0x0203, Body().u16(1).u16(0).u16(21).f64(2.5));                     // the later layout
    b.add(0x0205, Body().u16(1).u16(1).u16(22).u8(1).u8(0));
    b.add(0x007E, Body().u16(1).u16(2).u16(23).u32(0x3FF00000));               // RK: 1
    b.eof();
    ReadBack r = readBuilt(b);
    const Expect cells[] = {
        {0, 0, 1, Variant(), 5},
        {0, 1, 2, Variant::ui2(1234), 6},
        {0, 2, 3, Variant::r8(1.25), 7},
        {0, 3, 3, Variant::r8(-7), 0},
        {0, 4, 5, Variant::fromRawBits(automation::VT_BOOL, 1), 0},
        {0, 5, 5, Variant::fromRawBits(automation::VT_BOOL, 0), 0},
        {0, 6, 6, Variant::ui1(0x2A), 0},
        {0, 8, 3, Variant::r8(0.5), 70},
        {1, 0, 3, Variant::r8(2.5), 21},
        {1, 1, 5, Variant::fromRawBits(automation::VT_BOOL, 1), 22},
        {1, 2, 3, Variant::r8(1), 23},
    };
    expectCells(r, cells, "BIFF" + std::to_string(v) + " ");
    EXPECT_EQ(type(r, 0, 7), 4) << "BIFF" << v;
    EXPECT_EQ(r.text(value(r, 0, 7).ui4()), "text") << "BIFF" << v;
    EXPECT_EQ(r.sheet(0).Cells.store.lookup(0, 7)->formatIndex(), 8) << "BIFF" << v;
    EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), std::size(cells) + 1) << "BIFF" << v;
  }
}

TEST_F(CellRecordsTest, ColumnsBeyondTheGridKeepTheirNumber) {
  WorkbookBuilder b = sheet();
  b.number(3, 300, 1).eof();
  ReadBack r = readBuilt(b);
  auto cell = r.sheet(0).Cells.store.lookup(3, 300 & 0xFF);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->storedCol(), 300);
}

TEST_F(CellRecordsTest, ShortBodiesReadMissingBytesAsZero) {
  WorkbookBuilder b = sheet();
  b.add(0x0203, Body().u16(4).u16(1));   // no format, no value
  b.add(0x027E, Body().u16(5));          // a row alone
  b.add(0x00FD, Body());                 // nothing at all
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(value(r, 4, 1), Variant::r8(0));
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(4, 1)->formatIndex(), 0);
  EXPECT_EQ(value(r, 5, 0), Variant::r8(0));
  EXPECT_EQ(value(r, 0, 0), Variant::ui4(0));
}

}  // namespace
}  // namespace qvorn::biff::testing
