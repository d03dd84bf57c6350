// Formula cells keep their tokens: the text made from them for plain, shared, array and
// table formulas, names and references to other sheets and books, and what the host
// does to a formula cell.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "formula/cell_formula.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

Body tokens(std::initializer_list<std::uint8_t> bytes) {
  Body b;
  for (std::uint8_t byte : bytes) b.u8(byte);
  return b;
}

// A BIFF8 FORMULA with a number result and the given tokens.
Body formula(std::uint16_t row, std::uint16_t col, const Body& rgce, const Body& extra = {}) {
  Body b;
  b.u16(row).u16(col).u16(15).f64(1).u16(0).u32(0).u16(static_cast<std::uint16_t>(rgce.bytes.size()));
  b.bytes.insert(b.bytes.end(), rgce.bytes.begin(), rgce.bytes.end());
  b.bytes.insert(b.bytes.end(), extra.bytes.begin(), extra.bytes.end());
  return b;
}

Body range(std::uint16_t r1, std::uint16_t r2, std::uint8_t c1, std::uint8_t c2) {
  return Body().u16(r1).u16(r2).u8(c1).u8(c2);
}

Body append(Body a, const Body& b) {
  a.bytes.insert(a.bytes.end(), b.bytes.begin(), b.bytes.end());
  return a;
}

std::string text(ReadBack& r, std::uint16_t row, std::uint8_t col,
                 formula::ReferenceStyle style = formula::ReferenceStyle::A1) {
  return formula::cellFormula(r.workbook(), r.sheet(0), row, col, style);
}

ReadBack readBiff8Book() {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005);
  b.add(0x01AE, Body().u16(2).u16(0x0401));  // SUPBOOK: this workbook, two sheets
  Body other;                                // SUPBOOK: another file with one sheet
  other.u16(1).u16(10).u8(0).raw("\x01" "Book2.xls").u16(4).u8(0).raw("Data");
  b.add(0x01AE, other);
  b.add(0x0023, Body().u16(0).u16(0).u16(0).u8(5).u8(0).raw("Total"));                 // EXTERNNAME in it
  // EXTERNSHEET: Other sheet; the other file's Data; Main to Other sheet
  b.add(0x0017, Body().u16(3).u16(0).u16(1).u16(1).u16(1).u16(0).u16(0).u16(0).u16(0).u16(1));
  // NAME "Rate" = Other!$A$1, and a hidden _xlfn.IFERROR function name
  b.add(0x0018, Body().u16(0).u8(0).u8(4).u16(7).u16(0).u16(0).u32(0).u8(0).raw("Rate").u8(0x3A).u16(0).u16(0).u16(0));
  b.add(0x0018, Body().u16(0x000E).u8(0).u8(13).u16(0).u16(0).u16(0).u32(0).u8(0).raw("_xlfn.IFERROR"));
  b.boundSheet(u"Main").boundSheet(u"Other sheet").eof();
  b.bof(0x0010);
  b.add(0x0006, formula(0, 0, tokens({0x24, 0x00, 0x00, 0x01, 0xC0, 0x1E, 0x01, 0x00, 0x03})));  // =B1+1
  // A shared formula over A2:A4 (=B2*2 relative), its first cell followed by SHRFMLA
  Body shared = tokens({0x2C, 0x00, 0x00, 0x01, 0xC0, 0x1E, 0x02, 0x00, 0x05});
  b.add(0x0006, formula(1, 0, tokens({0x01, 0x01, 0x00, 0x00, 0x00})));
  b.add(0x04BC, append(append(range(1, 3, 0, 0), Body().u8(0).u8(3).u16(9)), shared));
  b.add(0x0006, formula(2, 0, tokens({0x01, 0x01, 0x00, 0x00, 0x00})));
  b.add(0x0006, formula(3, 0, tokens({0x01, 0x01, 0x00, 0x00, 0x00})));
  // An array formula over C1:C2: {=B1:B2*10}
  Body array = tokens({0x65, 0x00, 0x00, 0x01, 0x00, 0x01, 0xC0, 0x01, 0xC0, 0x1E, 0x0A, 0x00, 0x05});
  b.add(0x0006, formula(0, 2, tokens({0x01, 0x00, 0x00, 0x02, 0x00})));
  b.add(0x0221, append(append(range(0, 1, 2, 2), Body().u16(0).u32(0).u16(13)), array));
  b.add(0x0006, formula(1, 2, tokens({0x01, 0x00, 0x00, 0x02, 0x00})));
  // A data table over E2:E3 with its row input B1
  b.add(0x0006, formula(1, 4, tokens({0x02, 0x01, 0x00, 0x04, 0x00})));
  b.add(0x0236, append(range(1, 2, 4, 4), Body().u16(0x04).u16(0).u16(1).u16(0).u16(0)));
  // Names and other sheets and books
  b.add(0x0006, formula(5, 0, tokens({0x23, 0x01, 0x00, 0x00, 0x00})));                       // =Rate
  b.add(0x0006, formula(5, 1, tokens({0x3A, 0x00, 0x00, 0x02, 0x00, 0x00, 0xC0})));            // ='Other sheet'!A3
  b.add(0x0006, formula(5, 2, tokens({0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00})));            // external
  b.add(0x0006, formula(5, 3, tokens({0x39, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00})));            // external name
  b.add(0x0006, formula(5, 4, tokens({0x23, 0x02, 0x00, 0x00, 0x00, 0x1E, 0x01, 0x00, 0x1E, 0x00, 0x00, 0x42, 0x03, 0xFF, 0x00})));
  b.add(0x0006, formula(5, 5, tokens({0x18, 0x00})));                                           // undecodable
  b.add(0x0006, formula(6, 0, tokens({0x01, 0x09, 0x00, 0x00, 0x00})));                         // no such group
  b.number(7, 0, 5);
  b.eof();
  return readBuilt(b);
}

TEST(FormulaText, EveryKindOfFormulaCell) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ReadBack r = readBiff8Book();
  EXPECT_EQ(text(r, 0, 0), "=B1+1");
  EXPECT_EQ(text(r, 0, 0, formula::ReferenceStyle::R1C1), "=RC[1]+1");
  EXPECT_EQ(text(r, 1, 0), "=B2*2");
  EXPECT_EQ(text(r, 2, 0), "=B3*2");
  EXPECT_EQ(text(r, 3, 0), "=B4*2");
  EXPECT_EQ(text(r, 3, 0, formula::ReferenceStyle::R1C1), "=RC[1]*2");
  EXPECT_EQ(text(r, 0, 2), "=B1:B2*10");
  EXPECT_EQ(text(r, 1, 2), "=B1:B2*10");
  EXPECT_EQ(text(r, 1, 4), "=TABLE(B1,)");
  EXPECT_EQ(text(r, 5, 0), "=Rate");
  EXPECT_EQ(text(r, 5, 1), "='Other sheet'!A3");
  EXPECT_EQ(text(r, 5, 2), "=[Book2.xls]Data!$A$1");
  EXPECT_EQ(text(r, 5, 3), "=Book2.xls!Total");
  EXPECT_EQ(text(r, 5, 4), "=_xlfn.IFERROR(1,0)");
  EXPECT_TRUE(formula::isUndecoded(text(r, 5, 5))) << text(r, 5, 5);
  EXPECT_TRUE(formula::isUndecoded(text(r, 6, 0))) << text(r, 6, 0);
  EXPECT_EQ(text(r, 7, 0), "");   // a number, no formula
  EXPECT_EQ(text(r, 9, 9), "");   // no cell
  EXPECT_EQ(formula::formulaCellCount(r.sheet(0)), 14u);
  EXPECT_EQ(formula::nameFormula(r.workbook(), 0), "='Other sheet'!$A$1");
  // The cached results are there as before.
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(1, 0)->type(), 7);
}

TEST(FormulaText, AHostValueReplacesTheFormula) {
  ReadBack r = readBiff8Book();
  model::CCellStore& store = r.sheet(0).Cells.store;
  store.setFormatIndex(0, 0, 16);
  store.setType(0, 0, 7);
  EXPECT_EQ(text(r, 0, 0), "=B1+1");  // format and type leave it
  store.setValue(0, 0, automation::Variant::r8(3));
  EXPECT_EQ(text(r, 0, 0), "");
  store.remove(1, 0);
  EXPECT_EQ(text(r, 1, 0), "");
  EXPECT_EQ(text(r, 2, 0), "=B3*2");
  model::CCell cell;
  cell.Row = 2;
  cell.Type = 7;
  cell.Value = automation::Variant::r8(1);
  store.insert(cell);  // a new cell in the slot: no formula
  EXPECT_EQ(text(r, 2, 0), "");
  store.clear();
  EXPECT_EQ(store.formulas().cellCount(), 0u);
}

TEST(FormulaText, TheCellObjectShowsItAndTakesANewOne) {
  using namespace qvorn::testing;
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ReadBack r = readBiff8Book();
  automation::Variant ctrl = automation::dispatchOf(r.control);
  automation::Variant cells = get(get(get(ctrl, "Worksheets"), "Item", {i4(0)}), "Cells");
  automation::Variant cell = get(cells, "Item", {i4(3), i4(0)});
  EXPECT_EQ(get(cell, "Formula"), bstr(u"=B4*2"));
  EXPECT_EQ(get(cell, "FormulaR1C1"), bstr(u"=RC[1]*2"));
  EXPECT_EQ(get(get(cells, "Item", {i4(5), i4(1)}), "Formula"), bstr(u"='Other sheet'!A3"));
  EXPECT_EQ(get(get(cells, "Item", {i4(7), i4(0)}), "Formula"), bstr(u""));
  std::string message;
  EXPECT_EQ(put(cell, "Formula", bstr(u"=1+"), &message), E_INVALIDARG);
  EXPECT_NE(message.find("operand missing at the end"), std::string::npos) << message;
  EXPECT_EQ(get(cell, "Formula"), bstr(u"=B4*2"));
  EXPECT_EQ(put(cell, "Formula", bstr(u"=1+1")), S_OK);
  EXPECT_EQ(get(cell, "Formula"), bstr(u"=1+1"));
  EXPECT_EQ(put(cell, "FormulaR1C1", bstr(u"=1")), CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(get(automation::Variant::dispatch(model::makeStandaloneCell()), "Formula"), bstr(u""));
  // The reference keeps its text after the control is gone.
  r.control.reset();
  ctrl = automation::Variant();
  EXPECT_EQ(get(cell, "Formula"), bstr(u"=1+1"));
}

TEST(FormulaText, SpreadsheetMLWritesThemInR1C1) {
  using namespace qvorn::testing;
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ReadBack r = readBiff8Book();
  automation::Variant xml;
  ASSERT_EQ(call(automation::dispatchOf(r.control), "WriteXML", {}, &xml), S_OK);
  std::string text = text::utf16ToUtf8(xml.bstr());
  EXPECT_NE(text.find(R"(<Cell ss:Index="1" ss:Formula="=RC[1]+1">)"), std::string::npos);
  EXPECT_NE(text.find(R"(ss:Formula="=RC[1]*2">)"), std::string::npos);  // a shared formula's cell
  EXPECT_NE(text.find(R"(<Cell ss:Index="3" ss:Formula="=RC[-1]:R[1]C[-1]*10" ss:ArrayRange="RC:R[1]C">)"), std::string::npos);
  EXPECT_NE(text.find(R"(ss:Formula="='Other sheet'!R[-3]C[-1]">)"), std::string::npos);
  // The array's other cell, the table and the undecodable formula keep their results only.
  EXPECT_EQ(text.find("TABLE"), std::string::npos);
  EXPECT_EQ(text.find("UNDECODED"), std::string::npos);
  EXPECT_EQ(text.find("ss:Formula=\"=R[-1]C[-1]:RC[-1]*10"), std::string::npos);
}

TEST(FormulaText, Biff5ReferencesAndNames) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005);
  b.add(0x0017, Body().u8(1).u8(0x04));  // EXTERNSHEET: this workbook
  b.add(0x0018, Body().u16(0).u8(0).u8(3).u16(0).u16(0).u16(0).u32(0).raw("Tax"));
  b.boundSheet(u"First").boundSheet(u"Second").eof();
  b.bof(0x0010);
  Body f;
  f.u16(0).u16(0).u16(15).f64(0).u16(0).u32(0);
  Body rgce = tokens({0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01,
                      0x43, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x17, 0x02, 'h', 'i', 0x08});
  f.u16(static_cast<std::uint16_t>(rgce.bytes.size()));
  b.add(0x0006, append(f, rgce));
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(text(r, 0, 0), "=Second!$B$3*Tax&\"hi\"");
}

}  // namespace
}  // namespace qvorn::biff::testing
