// Worksheets and a worksheet: defaults, CalcDimensions, Add without cells, the Count
// put, Clear with the shared strings, and references that outlive changes.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "model/cells.h"
#include "platform/text/codepage.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

class WorksheetsTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }

  Variant addCell(const Variant& sheet, std::int32_t row, std::int32_t col) {
    Variant cell = Variant::dispatch(makeStandaloneCell());
    put(cell, "Row", i4(row));
    put(cell, "Col", i4(col));
    call(get(sheet, "Cells"), "Add", {cell});
    return cell;
  }
  Variant sheet(std::int32_t i) { return get(sheets, "Item", {i4(i)}); }

  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  Variant sheets = get(ctrl, "Worksheets");
};

TEST_F(WorksheetsTest, NewWorksheetDefaults) {
  Variant ws = automation::dispatchOf(std::make_shared<CWorksheet>());
  EXPECT_EQ(get(ws, "Name"), bstr(u""));
  EXPECT_EQ(get(ws, "StandardColWidth"), i4(8));
  EXPECT_EQ(get(ws, "StandardRowHeight"), Variant::r8(14.25));
  EXPECT_EQ(get(ws, "Zoom"), i4(100));
  EXPECT_EQ(get(ws, "TransitionExpEval"), Variant::boolean(false));
  for (const char* used : {"UsedFirstRow", "UsedFirstCol", "UsedLastRow", "UsedLastCol"}) {
    EXPECT_EQ(get(ws, used), i4(0)) << used;
    EXPECT_EQ(put(ws, used, i4(1)), CTL_E_SETNOTSUPPORTED) << used;
  }
}

TEST_F(WorksheetsTest, CalcDimensions) {
  put(sheets, "Count", i4(1));
  Variant ws = sheet(0);
  get(ws, "CalcDimensions");
  EXPECT_EQ(get(ws, "UsedFirstRow"), i4(65535));
  EXPECT_EQ(get(ws, "UsedLastRow"), i4(0));
  EXPECT_EQ(get(ws, "UsedFirstCol"), i4(255));
  EXPECT_EQ(get(ws, "UsedLastCol"), i4(0));
  addCell(ws, 3, 2);
  addCell(ws, 10, 7);
  get(ws, "CalcDimensions");
  EXPECT_EQ(get(ws, "UsedFirstRow"), i4(3));
  EXPECT_EQ(get(ws, "UsedLastRow"), i4(10));
  EXPECT_EQ(get(ws, "UsedFirstCol"), i4(2));
  EXPECT_EQ(get(ws, "UsedLastCol"), i4(7));
  addCell(ws, 0, 0);  // not seen until the next CalcDimensions
  EXPECT_EQ(get(ws, "UsedFirstRow"), i4(3));
  get(ws, "CalcDimensions");
  EXPECT_EQ(get(ws, "UsedFirstRow"), i4(0));
  EXPECT_EQ(get(ws, "UsedFirstCol"), i4(0));
}

TEST_F(WorksheetsTest, AddCopiesEverythingButTheCells) {
  put(sheets, "Count", i4(1));
  Variant ws = sheet(0);
  put(ws, "Name", bstr(u"数据"));
  put(ws, "Zoom", i4(75));
  put(ws, "StandardRowHeight", Variant::r8(20));
  addCell(ws, 1, 1);
  get(ws, "CalcDimensions");
  control->workbook.Worksheets.at(0).MergedCells.append({});
  EXPECT_EQ(get(sheets, "Add", {ws}), i4(1));
  Variant copy = sheet(1);
  EXPECT_EQ(get(copy, "Name"), bstr(u"数据"));
  EXPECT_EQ(get(copy, "Zoom"), i4(75));
  EXPECT_EQ(get(copy, "StandardRowHeight"), Variant::r8(20));
  EXPECT_EQ(get(copy, "UsedLastRow"), i4(1));
  EXPECT_EQ(get(get(copy, "MergedCells"), "Count"), i4(1));
  EXPECT_TRUE(isNull(get(get(copy, "Cells"), "Item", {i4(1), i4(1)})));
  EXPECT_FALSE(isNull(get(get(ws, "Cells"), "Item", {i4(1), i4(1)})));
  // Two sheets may share a name; the first answers it.
  EXPECT_EQ(dispatchOf(get(sheets, "Item", {bstr(u"数据")})).identity(), dispatchOf(ws).identity());
  // Add never reuses an element.
  EXPECT_EQ(get(sheets, "Add", {ws}), i4(2));
  EXPECT_EQ(get(sheets, "Add", {Variant::dispatch(makeStandaloneCell())}), i4(-1));
}

TEST_F(WorksheetsTest, CountPutResizes) {
  ASSERT_EQ(put(sheets, "Count", i4(3)), S_OK);
  EXPECT_EQ(get(sheets, "Count"), i4(3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(sheet(i), "Name"), bstr(u""));
  put(sheet(0), "Name", bstr(u"keep"));
  ASSERT_EQ(put(sheets, "Count", i4(1)), S_OK);
  EXPECT_EQ(get(sheets, "Count"), i4(1));
  EXPECT_EQ(get(sheet(0), "Name"), bstr(u"keep"));
  EXPECT_EQ(put(sheets, "Count", i4(-1)), E_INVALIDARG);
  EXPECT_EQ(get(sheets, "Count"), i4(1));
  EXPECT_EQ(put(sheets, "Count", bstr(u"two")), DISP_E_TYPEMISMATCH);
}

TEST_F(WorksheetsTest, ClearEmptiesTheSharedStrings) {
  put(sheets, "Count", i4(2));
  get(ctrl, "AddSSTString", {bstr(u"hello")});
  call(sheets, "Clear");
  EXPECT_EQ(get(sheets, "Count"), i4(0));
  EXPECT_EQ(get(ctrl, "GetSSTString", {i4(0)}), bstr(u""));
}

TEST_F(WorksheetsTest, LookupByNameAndEnumeration) {
  put(sheets, "Count", i4(3));
  const char16_t* names[] = {u"一", u"Two", u"3"};
  for (int i = 0; i < 3; ++i) put(sheet(i), "Name", bstr(names[i]));
  EXPECT_EQ(get(get(sheets, "Item", {bstr(u"3")}), "Name"), bstr(u"3"));  // by name, not position 3
  EXPECT_TRUE(isNull(get(sheets, "Item", {bstr(u"two")})));
  call(sheets, "Remove", {bstr(u"Two")});
  EXPECT_EQ(get(sheets, "Count"), i4(2));
  Variant e = get(sheets, "_NewEnum");
  Variant out[3];
  std::uint32_t fetched = 0;
  EXPECT_EQ(e.object()->asEnumVariant()->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(get(out[1], "Name"), bstr(u"3"));
  std::shared_ptr<EnumVariant> clone;
  EXPECT_EQ(e.object()->asEnumVariant()->Clone(&clone), E_OUTOFMEMORY);
}

// References kept across Remove, Clear and a Count put stay safe to use.
TEST_F(WorksheetsTest, ReferencesSurviveEveryChange) {
  put(sheets, "Count", i4(3));
  Variant removed = sheet(0), cleared = sheet(1), cut = sheet(2);
  Variant cutCells = get(cut, "Cells");
  addCell(cut, 4, 4);
  Variant cell = get(cutCells, "Item", {i4(4), i4(4)});
  call(sheets, "Remove", {i4(0)});
  put(sheets, "Count", i4(1));
  call(sheets, "Clear");
  EXPECT_EQ(put(removed, "Name", bstr(u"r")), S_OK);
  EXPECT_EQ(get(removed, "Name"), bstr(u"r"));
  EXPECT_EQ(get(cleared, "Zoom"), i4(100));
  EXPECT_FALSE(isNull(get(cut, "PageSetup")));
  EXPECT_EQ(get(cell, "Row"), i4(4));
  addCell(cut, 5, 5);
  EXPECT_FALSE(isNull(get(cutCells, "Item", {i4(5), i4(5)})));
}

}  // namespace
}  // namespace qvorn::model
