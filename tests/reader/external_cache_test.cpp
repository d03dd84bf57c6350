// The values a workbook caches of another file's cells: XCT and CRN records after an
// external SUPBOOK, kept with that book. Sound records give every kind of value, a
// string running on into CONTINUE included; damaged or misplaced ones are dropped
// without losing the records after them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cached_cells_text.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

constexpr std::uint16_t kSupBook = 0x01AE, kXct = 0x0059, kCrn = 0x005A, kName = 0x0018, kContinue = 0x003C;

// An external SUPBOOK of "Other.xls" with the sheets "Data" and "More".
Body externalBook() {
  Body b;
  b.u16(2).u16(9).u8(0).raw("Other.xls");
  b.u16(4).u8(0).raw("Data");
  b.u16(4).u8(0).raw("More");
  return b;
}

Body xct(std::int16_t count, std::uint16_t sheet) { return Body().u16(static_cast<std::uint16_t>(count)).u16(sheet); }

// A CRN's head: the last and first column, the row.
Body crn(std::uint8_t firstCol, std::uint8_t lastCol, std::uint16_t row) {
  return Body().u8(lastCol).u8(firstCol).u16(row);
}
Body& number(Body& b, double v) { return b.u8(0x01).f64(v); }
Body& text(Body& b, const std::string& s) { return b.u8(0x02).u16(static_cast<std::uint16_t>(s.size())).u8(0).raw(s); }
Body& boolean(Body& b, bool v) { return b.u8(0x04).u8(v ? 1 : 0).u8(0).u16(0).u32(0); }
Body& error(Body& b, std::uint8_t code) { return b.u8(0x10).u8(code).u8(0).u16(0).u32(0); }
Body& empty(Body& b) { return b.u8(0x00).u32(0).u32(0); }

// A workbook NAME "Last" after the cache: read, it shows the records after the cache were.
Body lastName() {
  return Body().u16(0).u8(0).u8(4).u16(0).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0).raw("Last");
}

struct Case {
  const char* what;
  void (*records)(WorkbookBuilder&);  // what follows the external SUPBOOK
  const char* cache;                  // cacheText of the book read
};

const Case kCases[] = {
    {"every kind of value, two rows",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 4, 3);
       number(row, 1.5);
       text(row, "abc");
       boolean(row, true);
       error(row, 7);
       empty(row);
       Body second = crn(2, 2, 5);
       number(second, -2);
       b.add(kXct, xct(2, 1)).add(kCrn, row).add(kCrn, second);
     },
     "sheet 1: 3,0 n1.5 | 3,1 s'abc' | 3,2 b1 | 3,3 e7 | 3,4 - | 5,2 n-2;"},
    {"a negative count: a link not valid, counted as its size",
     [](WorkbookBuilder& b) {
       Body row = crn(1, 1, 0);
       number(row, 4);
       b.add(kXct, xct(-1, 0)).add(kCrn, row);
     },
     "sheet 0: 0,1 n4;"},
    {"two sheets, the second first, cells out of order and one twice",
     [](WorkbookBuilder& b) {
       Body a = crn(0, 0, 9), c = crn(0, 0, 2), again = crn(0, 0, 9), other = crn(3, 3, 1);
       number(a, 1);
       number(c, 2);
       number(again, 3);
       text(other, "x");
       b.add(kXct, xct(3, 1)).add(kCrn, a).add(kCrn, c).add(kCrn, again);
       b.add(kXct, xct(1, 0)).add(kCrn, other);
     },
     "sheet 1: 2,0 n2 | 9,0 n3;sheet 0: 1,3 s'x';"},
    {"a string running on into CONTINUE behind a flags byte of its own",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 1, 0);
       row.u8(0x02).u16(6).u8(0).raw("abc");
       Body rest = Body().u8(1).utf16(u"d\u00e9f");
       number(rest, 8);
       b.add(kXct, xct(1, 0)).add(kCrn, row).add(kContinue, rest);
     },
     "sheet 0: 0,0 s'abcd\xC3\xA9" "f' | 0,1 n8;"},
    {"a CRN no XCT announces",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 0, 0);
       number(row, 1);
       b.add(kCrn, row);
     },
     ""},
    {"a CRN past the count",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 0, 0), more = crn(0, 0, 1);
       number(row, 1);
       number(more, 2);
       b.add(kXct, xct(1, 0)).add(kCrn, row).add(kCrn, more);
     },
     "sheet 0: 0,0 n1;"},
    {"a sheet past the book's",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 0, 0);
       number(row, 1);
       b.add(kXct, xct(1, 2)).add(kCrn, row);
     },
     ""},
    {"fewer CRNs than counted: the NAME after them is still read",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 0, 0);
       number(row, 1);
       b.add(kXct, xct(5, 0)).add(kCrn, row);
     },
     "sheet 0: 0,0 n1;"},
    {"a CRN cut in its number, one of a type no file has, one of columns reversed",
     [](WorkbookBuilder& b) {
       Body cut = crn(0, 0, 0);
       cut.u8(0x01).u32(0);
       Body strange = crn(0, 0, 1);
       strange.u8(0x07).u32(0).u32(0);
       Body reversed = Body().u8(0).u8(3).u16(2);
       number(reversed, 1);
       Body good = crn(0, 0, 3);
       number(good, 5);
       b.add(kXct, xct(4, 0)).add(kCrn, cut).add(kCrn, strange).add(kCrn, reversed).add(kCrn, good);
     },
     "sheet 0: 3,0 n5;"},
    {"a string longer than the record with no CONTINUE after it",
     [](WorkbookBuilder& b) {
       Body row = crn(0, 0, 0);
       row.u8(0x02).u16(200).u8(0).raw("abc");
       b.add(kXct, xct(1, 0)).add(kCrn, row);
     },
     "sheet 0:;"},
};

TEST(ExternalCache, CasesAsRead) {
  text::setAnsiCodePage(text::kUtf8CodePage);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).boundSheet(u"S").add(kSupBook, externalBook());
    c.records(b);
    b.add(kName, lastName()).eof().bof(0x0010).number(0, 0, 42).eof();
    ReadBack r = readBuilt(b);
    const model::FormulaLinks& links = *r.workbook().formulaLinks;
    ASSERT_EQ(links.books.size(), 1u);
    EXPECT_EQ(qvorn::testing::cacheText(links.books[0]), c.cache);
    ASSERT_EQ(links.names.size(), 1u);
    EXPECT_EQ(links.names[0].name, "Last");
    ASSERT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
  }
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
}

// A sheet list longer than its SUPBOOK runs on into CONTINUE records, a name split
// across them resumed behind a flags byte of its own; where the continuation is not
// all there, the names the SUPBOOK itself holds are kept and the records after it read.
TEST(ExternalCache, SheetNamesRunningOnIntoContinue) {
  struct ListCase {
    const char* what;
    void (*records)(WorkbookBuilder&);
    std::vector<std::string> sheets;
  };
  const ListCase cases[] = {
      {"the second name split, the third in a CONTINUE of its own",
       [](WorkbookBuilder& b) {
         b.add(kSupBook, Body().u16(3).u16(9).u8(0).raw("Other.xls").u16(4).u8(0).raw("Data").u16(4).u8(0).raw("Mo"));
         b.add(kContinue, Body().u8(1).utf16(u"r\u00e9"));
         b.add(kContinue, Body().u16(4).u8(0).raw("Last"));
       },
       {"Data", "Mor\xC3\xA9", "Last"}},
      {"no CONTINUE after it",
       [](WorkbookBuilder& b) {
         b.add(kSupBook, Body().u16(3).u16(9).u8(0).raw("Other.xls").u16(4).u8(0).raw("Data"));
       },
       {"Data"}},
      {"a CONTINUE shorter than the name it carries",
       [](WorkbookBuilder& b) {
         b.add(kSupBook, Body().u16(2).u16(9).u8(0).raw("Other.xls").u16(4).u8(0).raw("Data"));
         b.add(kContinue, Body().u16(900).u8(0).raw("abc"));
       },
       {"Data"}},
  };
  text::setAnsiCodePage(text::kUtf8CodePage);
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).boundSheet(u"S");
    c.records(b);
    b.add(kName, lastName()).eof().bof(0x0010).number(0, 0, 42).eof();
    ReadBack r = readBuilt(b);
    const model::FormulaLinks& links = *r.workbook().formulaLinks;
    ASSERT_EQ(links.books.size(), 1u);
    EXPECT_EQ(links.books[0].fileName, "Other.xls");
    EXPECT_EQ(links.books[0].sheets, c.sheets);
    ASSERT_EQ(links.names.size(), 1u);
    EXPECT_EQ(links.names[0].name, "Last");
    EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
  }
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
}

// XCT belongs to an external book: after this workbook's own SUPBOOK it is no cache.
TEST(ExternalCache, NoneForThisWorkbooksOwnBook) {
  WorkbookBuilder b(kBiff8);
  Body row = crn(0, 0, 0);
  number(row, 1);
  b.bof(0x0005).boundSheet(u"S").add(kSupBook, Body().u16(1).u16(0x0401)).add(kXct, xct(1, 0)).add(kCrn, row);
  b.eof().bof(0x0010).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().formulaLinks->books.size(), 1u);
  EXPECT_TRUE(r.workbook().formulaLinks->books[0].cache.empty());
}

}  // namespace
}  // namespace qvorn::biff::testing
