// FORMULA cells: cached results of every kind and the records that follow a formula.

#include <gtest/gtest.h>

#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

Body formula(std::uint16_t row, std::uint16_t col, std::initializer_list<std::uint8_t> result) {
  Body b;
  b.u16(row).u16(col).u16(15);
  for (std::uint8_t byte : result) b.u8(byte);
  b.u16(0).u32(0).u16(0);  // flags, chain, an empty formula
  return b;
}

Body numberFormula(std::uint16_t row, std::uint16_t col, double value) {
  Body b;
  b.u16(row).u16(col).u16(15).f64(value).u16(0).u32(0).u16(0);
  return b;
}

Body stringRecord(const std::u16string& text) { return Body().u16(static_cast<std::uint16_t>(text.size())).u8(1).utf16(text); }

WorkbookBuilder sheet() {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"S").eof().bof(0x0010);
  return b;
}

struct Cell {
  int type;
  Variant value;
};

Cell at(ReadBack& r, std::uint16_t row, std::uint8_t col) {
  auto cell = r.sheet(0).Cells.store.lookup(row, col);
  if (!cell) return {-1, Variant()};
  return {cell->type(), cell->value()};
}

TEST(FormulaCells, ResultsOfEveryKind) {
  WorkbookBuilder b = sheet();
  b.add(0x0006, numberFormula(0, 0, 42.5));
  b.add(0x0006, formula(0, 1, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}));  // boolean true
  b.add(0x0006, formula(0, 2, {2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}));  // #DIV/0!
  b.add(0x0006, formula(0, 3, {3, 0, 0, 0, 0, 0, 0xFF, 0xFF}));  // empty
  b.add(0x0006, formula(0, 4, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})).add(0x0207, stringRecord(u"text"));
  b.add(0x0006, formula(0, 5, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})).add(0x0207, stringRecord(u""));
  b.add(0x0006, formula(0, 6, {9, 0, 0, 0, 0, 0, 0xFF, 0xFF}));  // an unknown kind reads as a number
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(at(r, 0, 0).type, 7);
  EXPECT_EQ(at(r, 0, 0).value, Variant::r8(42.5));
  EXPECT_EQ(at(r, 0, 1).type, 9);
  EXPECT_EQ(at(r, 0, 1).value, Variant::fromRawBits(automation::VT_BOOL, 1));
  EXPECT_EQ(at(r, 0, 2).type, 10);
  EXPECT_EQ(at(r, 0, 2).value, Variant::ui1(7));
  EXPECT_EQ(at(r, 0, 3).type, 8);  // the empty text, as xlrd and Excel read it
  EXPECT_EQ(r.text(at(r, 0, 3).value.ui4()), "");
  EXPECT_EQ(at(r, 0, 4).type, 8);
  EXPECT_EQ(r.text(at(r, 0, 4).value.ui4()), "text");
  EXPECT_EQ(at(r, 0, 5).type, 8);  // an empty text result is a text, not a blank cell
  EXPECT_EQ(r.text(at(r, 0, 5).value.ui4()), "");
  EXPECT_EQ(at(r, 0, 6).type, 7);
}

// FORMULA 0x0006 has BIFF2's 7-byte head in the streams before BIFF5 (SheetJS writes it
// into BIFF3 and BIFF4 files) and the 6-byte head from BIFF5 on; 0x0206 and 0x0406 have
// the 6-byte head wherever they are. A BIFF2 STRING (0x0007) may hold the text result.
TEST(FormulaCells, TheLayoutOfFormula0006FollowsTheVersionThatGaveItThatId) {
  auto biff2Formula = [](std::uint16_t col, std::initializer_list<std::uint8_t> result) {
    Body b;
    b.u16(0).u16(col).u8(9).u8(0).u8(0);
    for (std::uint8_t byte : result) b.u8(byte);
    return b.u8(0).u8(0);  // flags, an empty formula
  };
  for (Version v : {kBiff2, kBiff3, kBiff4, kBiff5, kBiff8}) {
    WorkbookBuilder b(v);
    if (v >= kBiff5) b.bof(0x0005).boundSheet(u"S").eof();
    b.bof(0x0010);
    if (v <= kBiff4) {
      b.add(0x0006, biff2Formula(0, {0, 0, 0, 0, 0, 0, 0xF4, 0x3F}));  // 1.25
      b.add(0x0006, biff2Formula(1, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}));  // TRUE
      b.add(0x0006, biff2Formula(2, {2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}));  // #DIV/0!
      // A BIFF2 ARRAY between the formula and its STRING is the formula's.
      b.add(0x0006, biff2Formula(3, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})).add(0x0021, Body().u16(0).u16(0).u8(3).u8(3).u8(0).u8(0));
      b.add(0x0007, Body().u8(2).raw("ab"));
    } else {
      b.add(0x0006, numberFormula(0, 0, 1.25));
      b.add(0x0006, formula(0, 1, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}));
      b.add(0x0006, formula(0, 2, {2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}));
      b.add(0x0006, formula(0, 3, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})).add(0x0207, v == kBiff8 ? stringRecord(u"ab") : Body().u16(2).raw("ab"));
    }
    b.add(0x0206, numberFormula(1, 0, -3));
    b.eof();
    ReadBack r = readBuilt(b);
    EXPECT_EQ(at(r, 0, 0).type, 7) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 0).value, Variant::r8(1.25)) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 1).type, 9) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 1).value, Variant::fromRawBits(automation::VT_BOOL, 1)) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 2).type, 10) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 2).value, Variant::ui1(7)) << "BIFF" << v;
    EXPECT_EQ(at(r, 0, 3).type, 8) << "BIFF" << v;
    EXPECT_EQ(r.text(at(r, 0, 3).value.ui4()), "ab") << "BIFF" << v;
    EXPECT_EQ(r.sheet(0).Cells.store.lookup(0, 0)->formatIndex(), v <= kBiff4 ? 9 : 15) << "BIFF" << v;
    EXPECT_EQ(at(r, 1, 0).value, Variant::r8(-3)) << "BIFF" << v;
    EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 5u) << "BIFF" << v;
  }
}

TEST(FormulaCells, SharedFormulaThenString) {
  WorkbookBuilder b = sheet();
  b.add(0x0006, formula(1, 1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  b.add(0x04BC, Body().u32(0).u16(0).u16(0));  // SHRFMLA
  b.add(0x0207, stringRecord(u"shared")).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(at(r, 1, 1).type, 8);
  EXPECT_EQ(r.text(at(r, 1, 1).value.ui4()), "shared");
}

TEST(FormulaCells, TableThenString) {
  WorkbookBuilder b = sheet();
  b.add(0x0006, formula(1, 1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  b.add(0x0236, Body().u16(0).u16(0).u16(0).u16(0));  // TABLE of BIFF3 and later
  b.add(0x0207, stringRecord(u"tabled")).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.text(at(r, 1, 1).value.ui4()), "tabled");
}

TEST(FormulaCells, TheRecordAfterAFormulaIsLeftToTheMainLoop) {
  WorkbookBuilder b = sheet();
  b.add(0x0006, numberFormula(2, 0, 1));
  b.add(0x00BD, Body().u16(2).u16(1).u16(15).u32(6).u16(15).u32(6).u16(2));  // MULRK right after it
  // A text result without its STRING: the next record still gets read.
  b.add(0x0006, formula(3, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})).number(3, 1, 5).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(at(r, 2, 1).value, Variant::r8(1));
  EXPECT_EQ(at(r, 2, 2).value, Variant::r8(1));
  EXPECT_EQ(at(r, 3, 0).type, 1);
  EXPECT_EQ(at(r, 3, 1).value, Variant::r8(5));
}

TEST(FormulaCells, LongStringResultsRunOnIntoContinueRecords) {
  WorkbookBuilder b = sheet();
  std::u16string first(4000, u'a'), second(3000, u'b');
  b.add(0x0006, formula(0, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  Body head;
  head.u16(7000).u8(1).utf16(first);
  b.add(0x0207, head).add(0x003C, Body().u8(1).utf16(second)).number(0, 1, 1).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.text(at(r, 0, 0).value.ui4()), std::string(4000, 'a') + std::string(3000, 'b'));
  EXPECT_EQ(at(r, 0, 1).value, Variant::r8(1));
}

}  // namespace
}  // namespace qvorn::biff::testing
