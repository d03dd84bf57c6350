// Puts: members narrower than 32 bits refuse what does not fit and keep their value,
// wider ones store what they are given; BOOLs store 1 or 0; GridlineColor is a view
// through the palette; the Pane is the window's own object.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "model/comment.h"
#include "model/hyperlink.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
#include "model/palette.h"
#include "model/worksheet_window.h"
#include "sheet_test_support.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

struct PutCase {
  Variant (*make)();
  const char* name;
  Variant value;
  HRESULT result;
  Variant readBack;  // after a refused put: the default, unchanged
};

constexpr HRESULT kOverflow = DISP_E_OVERFLOW;

const PutCase kPuts[] = {
    // One byte: 0 to 255.
    {fresh<CHyperlink>, "Type", i4(255), S_OK, Variant::ui1(255)},
    {fresh<CHyperlink>, "Type", i4(256), kOverflow, Variant::ui1(0)},
    {fresh<CHyperlink>, "Type", i4(-1), kOverflow, Variant::ui1(0)},
    {fresh<CPageSetup>, "PrintOrientation", i4(256), kOverflow, Variant::ui1(1)},
    {fresh<CPageSetup>, "PrintZoom", i4(300), kOverflow, Variant::ui1(0)},
    {fresh<CPageSetup>, "PrintComments", i4(256), kOverflow, Variant::ui1(0)},
    {fresh<CPageSetup>, "PrintErrors", i4(3), S_OK, Variant::ui1(3)},
    {fresh<CPageSetup>, "PrintErrors", i4(256), kOverflow, Variant::ui1(1)},
    {fresh<CPageSetup>, "PrintOrder", i4(-5), kOverflow, Variant::ui1(0)},
    {fresh<CWorkbookWindow>, "WindowState", i4(300), kOverflow, Variant::ui1(3)},
    {fresh<CWorksheetWindow>, "View", i4(256), kOverflow, Variant::ui1(0)},
    {fresh<CPane>, "Type", i4(256), kOverflow, Variant::ui1(0)},
    {fresh<COutlineSettings>, "SummaryRow", i4(0), S_OK, Variant::ui1(0)},
    {fresh<COutlineSettings>, "SummaryRow", i4(256), kOverflow, Variant::ui1(1)},
    {fresh<COutlineSettings>, "SummaryColumn", i4(256), kOverflow, Variant::ui1(1)},
    // Sixteen bits, signed.
    {fresh<CPageSetup>, "PrintResolution", i4(-32768), S_OK, Variant::i2(-32768)},
    {fresh<CPageSetup>, "PrintResolution", i4(32768), kOverflow, Variant::i2(600)},
    {fresh<CPageSetup>, "PrintVResolution", i4(40000), kOverflow, Variant::i2(600)},
    {fresh<CPageSetup>, "FirstPageNumber", i4(-40000), kOverflow, Variant::i2(1)},
    {fresh<CPageSetup>, "ScalingFactor", i4(70000), kOverflow, Variant::i2(100)},
    {fresh<CPageSetup>, "FitToPagesWide", i4(32767), S_OK, Variant::i2(32767)},
    {fresh<CPageSetup>, "FitToPagesTall", i4(65535), kOverflow, Variant::i2(1)},
    {fresh<CPageSetup>, "PrintCopies", i4(32768), kOverflow, Variant::i2(1)},
    {fresh<CWorksheetWindow>, "NormalViewZoom", i4(40000), kOverflow, Variant::i2(100)},
    {fresh<CWorksheetWindow>, "PageBreakPreviewZoom", i4(-32769), kOverflow, Variant::i2(60)},
    // Thirty-two bits: stored as given, even where a file carries fewer.
    {fresh<CWorkbookWindow>, "Left", i4(-5), S_OK, i4(-5)},
    {fresh<CWorkbookWindow>, "SelectedWorksheet", i4(70000), S_OK, i4(70000)},
    {fresh<CWorksheetWindow>, "GridlineColorIndex", i4(70000), S_OK, i4(70000)},
    {fresh<CPageSetup>, "PageSize", i4(70000), S_OK, i4(70000)},
    {fresh<CMergedCell>, "LastCol", i4(300), S_OK, i4(300)},
    {fresh<CHPageBreak>, "LastCol", i4(-1), S_OK, i4(-1)},
    {fresh<CVPageBreak>, "LastRow", i4(100000), S_OK, i4(100000)},
    {fresh<CComment>, "Row", i4(70000), S_OK, i4(70000)},
    {fresh<CPane>, "SplitVerticalX", Variant::r8(2.5), S_OK, i4(2)},  // standard rounding, half to even
    {fresh<CPageSetup>, "LeftMargin", i4(54), S_OK, Variant::r8(54)},
    // Texts cross as BSTR and are held in the ANSI code page.
    {fresh<CHyperlink>, "Address", bstr(u"http://例子.cn/"), S_OK, bstr(u"http://例子.cn/")},
    {fresh<CPageSetup>, "CenterHeader", i4(12), S_OK, bstr(u"12")},
};

TEST(SheetObjectPuts, StoreWhatFitsAndRefuseTheRest) {
  for (const PutCase& c : kPuts) {
    Variant object = c.make();
    SCOPED_TRACE(dispatchOf(object).classInfo().name() + "." + c.name + " = " + describeVariant(c.value));
    EXPECT_EQ(put(object, c.name, c.value), c.result);
    EXPECT_EQ(get(object, c.name), c.readBack);
  }
}

TEST(SheetObjectPuts, BoolsStoreOneOrZero) {
  auto setup = std::make_shared<CPageSetup>();
  Variant object = automation::dispatchOf(setup);
  ASSERT_EQ(put(object, "PrintGridlines", i4(5)), S_OK);
  ASSERT_EQ(put(object, "AutoPageNumber", Variant::boolean(false)), S_OK);
  EXPECT_EQ(setup->PrintGridlines, 1);
  EXPECT_EQ(setup->AutoPageNumber, 0);
  EXPECT_EQ(get(object, "PrintGridlines"), Variant::boolean(true));
}

TEST(SheetObjectPuts, GridlineColorIsAViewOfTheIndex) {
  auto window = std::make_shared<CWorksheetWindow>();
  Variant object = automation::dispatchOf(window);
  struct {
    std::int32_t index;
    std::int32_t color;
  } const views[] = {{64, 0xC0C0C0}, {7, 0xC0C0C0}, {8, 0x000000}, {10, 0x0000FF}, {63, 0x333333}, {0, 0xC0C0C0}};
  for (const auto& v : views) {
    window->GridlineColorIndex = v.index;
    EXPECT_EQ(get(object, "GridlineColor"), i4(v.color)) << v.index;
  }
  // A put keeps the nearest palette index, not the colour.
  ASSERT_EQ(put(object, "GridlineColor", i4(0x0000FF)), S_OK);
  EXPECT_EQ(window->GridlineColorIndex, 10);  // the palette's pure red
  EXPECT_EQ(get(object, "GridlineColor"), i4(0x0000FF));
  ASSERT_EQ(put(object, "GridlineColor", i4(0x0101FE)), S_OK);  // near red, not a palette colour
  EXPECT_EQ(get(object, "GridlineColor"), i4(0x0000FF));
  // The view follows the palette.
  ColorPalette& palette = ColorPalette::instance();
  palette.setEntry(window->GridlineColorIndex - ColorPalette::kFirstIndex, 0x123456);
  EXPECT_EQ(get(object, "GridlineColor"), i4(0x123456));
  palette.reset();
}

TEST(SheetObjectPuts, PaneIsTheWindowsOwnObject) {
  auto window = std::make_shared<CWorksheetWindow>();
  Variant object = automation::dispatchOf(window);
  Variant pane = get(object, "Pane");
  EXPECT_EQ(dispatchOf(pane).identity(), dispatchOf(get(object, "Pane")).identity());
  ASSERT_EQ(put(pane, "Type", i4(xlPaneFrozen)), S_OK);
  ASSERT_EQ(put(pane, "FrozenRows", i4(3)), S_OK);
  EXPECT_EQ(window->Pane.Type, xlPaneFrozen);
  EXPECT_EQ(window->Pane.FrozenRows, 3);
  EXPECT_EQ(put(object, "Pane", automation::dispatchOf(std::make_shared<CPane>())), CTL_E_SETNOTSUPPORTED);
  // The pane keeps its window alive.
  object = Variant();
  window.reset();
  EXPECT_EQ(get(pane, "FrozenRows"), i4(3));
}

}  // namespace
}  // namespace qvorn::model
