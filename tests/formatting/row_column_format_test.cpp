// Row and column formats: the 16-bit row members that keep the low bits of a put, the
// one-byte and 16-bit members that refuse, equality, ItemByColumn and the DISPID shift.

#include "formatting_fixture.h"
#include "model/column_format.h"
#include "model/row_format.h"
#include "model/worksheet.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using RowColumnFormatTest = FormattingTest;

TEST_F(RowColumnFormatTest, RowFormatSixteenBitMembersKeepTheLowBits) {
  auto row = std::make_shared<CRowFormat>();
  Variant r = automation::dispatchOf(row);
  EXPECT_EQ(get(r, "FirstCol"), i4(0));
  EXPECT_EQ(get(r, "LastCol"), i4(255));
  struct Case {
    const char* member;
    Variant put;
    std::int32_t read;
  };
  const Case cases[] = {
      {"Row", i4(65535), 65535},         {"Row", i4(65536), 0},        {"Row", i4(-1), 65535},
      {"FirstCol", i4(3), 3},            {"FirstCol", i4(0x12345), 0x2345},
      {"LastCol", i4(10), 10},           {"LastCol", Variant::r8(70000.0), 70000 & 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + automation::describeVariant(c.put));
    ASSERT_EQ(put(r, c.member, c.put), S_OK);
    EXPECT_EQ(get(r, c.member), i4(c.read));
  }
  // Each put reaches its own member only.
  CRowFormat expected;
  expected.Row = 65535;
  expected.FirstCol = 0x2345;
  expected.LastCol = 70000 & 0xFFFF;
  EXPECT_EQ(*row, expected);
}

TEST_F(RowColumnFormatTest, NarrowMembersRefuseWhatDoesNotFit) {
  Variant r = automation::dispatchOf(std::make_shared<CRowFormat>());
  Variant c = automation::dispatchOf(std::make_shared<CColumnFormat>());
  for (const Variant& object : {r, c}) {
    ASSERT_EQ(put(object, "OutlineLevels", i4(7)), S_OK);
    EXPECT_EQ(put(object, "OutlineLevels", i4(256)), DISP_E_OVERFLOW);
    EXPECT_EQ(get(object, "OutlineLevels"), Variant::ui1(7));
    ASSERT_EQ(put(object, "CellFormatIndex", i4(-2)), S_OK);
    EXPECT_EQ(put(object, "CellFormatIndex", i4(40000)), DISP_E_OVERFLOW);
    EXPECT_EQ(get(object, "CellFormatIndex"), Variant::i2(-2));
    ASSERT_EQ(put(object, "Hidden", i4(5)), S_OK);
    EXPECT_EQ(get(object, "Hidden"), Variant::boolean(true));
  }
  ASSERT_EQ(put(c, "FirstCol", i4(0x10002)), S_OK);  // stored whole
  EXPECT_EQ(get(c, "FirstCol"), i4(0x10002));
}

TEST_F(RowColumnFormatTest, AddComparesEveryMember) {
  auto sheet = std::make_shared<CWorksheet>();
  Variant rows = get(automation::dispatchOf(sheet), "RowFormats");
  auto row = std::make_shared<CRowFormat>();
  Variant r = automation::dispatchOf(row);
  EXPECT_EQ(get(rows, "Add", {r}), i4(0));
  EXPECT_EQ(get(rows, "Add", {r}), i4(0));
  ASSERT_EQ(put(r, "Height", Variant::r8(20.25)), S_OK);
  EXPECT_EQ(get(rows, "Add", {r}), i4(1));
  EXPECT_EQ(get(rows, "Add", {automation::dispatchOf(std::make_shared<CColumnFormat>())}), i4(-1));

  // RowFormats answers _NewEnum at -4.
  Variant enumerator;
  ASSERT_EQ(invokeById(rows, automation::DISPID_NEWENUM, {}, &enumerator), S_OK);
  EXPECT_NE(enumerator.object()->asEnumVariant(), nullptr);

  // A copied worksheet carries copies of its row and column formats.
  sheet->ColumnFormats.append(CColumnFormat{});
  CWorksheet copy = *sheet;
  copy.RowFormats.at(1).Height = 1;
  EXPECT_EQ(copy.RowFormats.size(), 2u);
  EXPECT_EQ(copy.ColumnFormats.size(), 1u);
  EXPECT_EQ(sheet->RowFormats.at(1).Height, 20.25);
}

TEST_F(RowColumnFormatTest, ItemByColumnFindsTheFirstRunCoveringTheColumn) {
  auto columns = std::make_shared<CColumnFormats>();
  auto run = [](std::int32_t first, std::int32_t last, double width) {
    CColumnFormat c;
    c.FirstCol = first;
    c.LastCol = last;
    c.Width = width;
    return c;
  };
  columns->append(run(0, 2, 1));
  columns->append(run(2, 5, 2));
  columns->append(run(9, 7, 3));             // covers nothing
  columns->append(run(0x10008, 0x1000A, 4));  // the low 16 bits cover 8 to 10
  Variant c = automation::dispatchOf(columns);
  struct Case {
    std::int32_t col;
    double width;  // 0: nothing covers it
  };
  const Case cases[] = {{0, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 0}, {7, 0}, {8, 4}, {10, 4}, {-1, 0}, {65536 + 8, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.col);
    Variant found;
    ASSERT_EQ(invokeById(c, 2, {i4(k.col)}, &found), S_OK);  // ItemByColumn is DISPID 2
    if (k.width == 0) {
      EXPECT_TRUE(isNull(found));
    } else {
      EXPECT_EQ(get(found, "Width"), Variant::r8(k.width));
    }
  }
}

TEST_F(RowColumnFormatTest, ColumnFormatMembersAfterItemByColumnAreShifted) {
  auto columns = std::make_shared<CColumnFormats>();
  Variant c = automation::dispatchOf(columns);
  auto column = std::make_shared<CColumnFormat>();
  column->Key = "old";
  Variant added;
  ASSERT_EQ(invokeById(c, 3, {automation::dispatchOf(column)}, &added), S_OK);  // Add, Key omitted
  EXPECT_EQ(added, i4(0));
  EXPECT_EQ(column->Key, "");
  ASSERT_EQ(invokeById(c, 3, {automation::dispatchOf(column), bstr(u"k")}, &added), S_OK);
  EXPECT_EQ(added, i4(1));
  ASSERT_EQ(invokeById(c, 4, {bstr(u"k")}), S_OK);  // Remove
  EXPECT_EQ(columns->size(), 1u);
  ASSERT_EQ(invokeById(c, 5, {}), S_OK);  // Clear
  EXPECT_EQ(columns->size(), 0u);
}

}  // namespace
}  // namespace qvorn::model
