// Every property of every sheet object: its DISPID, its default and the type a get
// answers, from one table; and the classes hosts can create by ProgID.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "automation_helpers.h"
#include "com/class_factories.h"
#include "model/comment.h"
#include "model/hyperlink.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
#include "model/worksheet_window.h"
#include "sheet_test_support.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

struct DefaultCase {
  Variant (*make)();
  DispId id;
  const char* name;
  Variant expected;  // an object variant: the property answers a sub-object
};

Variant yes() { return Variant::boolean(true); }
Variant no() { return Variant::boolean(false); }
Variant text() { return bstr(u""); }
Variant subObject() { return Variant::dispatch(nullptr); }

const DefaultCase kDefaults[] = {
    {fresh<CMergedCell>, 1, "Key", text()},
    {fresh<CMergedCell>, 2, "FirstRow", i4(0)},
    {fresh<CMergedCell>, 3, "FirstCol", i4(0)},
    {fresh<CMergedCell>, 4, "LastRow", i4(0)},
    {fresh<CMergedCell>, 5, "LastCol", i4(0)},

    {fresh<CHyperlink>, 0, "Type", Variant::ui1(xlHyperlinkNone)},
    {fresh<CHyperlink>, 1, "FirstRow", i4(0)},
    {fresh<CHyperlink>, 2, "FirstCol", i4(0)},
    {fresh<CHyperlink>, 3, "LastRow", i4(0)},
    {fresh<CHyperlink>, 4, "LastCol", i4(0)},
    {fresh<CHyperlink>, 5, "Address", text()},
    {fresh<CHyperlink>, 6, "SubAddress", text()},
    {fresh<CHyperlink>, 7, "TargetFrame", text()},
    {fresh<CHyperlink>, 8, "TextToDisplay", text()},
    {fresh<CHyperlink>, 9, "ScreenTip", text()},

    {fresh<CComment>, 0, "Text", text()},
    {fresh<CComment>, 1, "Row", i4(0)},
    {fresh<CComment>, 2, "Col", i4(0)},

    {fresh<CPageSetup>, 0, "PageSize", i4(9)},
    {fresh<CPageSetup>, 1, "PrintOrientation", Variant::ui1(1)},
    {fresh<CPageSetup>, 2, "PrintResolution", Variant::i2(600)},
    {fresh<CPageSetup>, 3, "PrintVResolution", Variant::i2(600)},
    {fresh<CPageSetup>, 4, "FirstPageNumber", Variant::i2(1)},
    {fresh<CPageSetup>, 5, "ScalingFactor", Variant::i2(100)},
    {fresh<CPageSetup>, 6, "FitToPagesWide", Variant::i2(1)},
    {fresh<CPageSetup>, 7, "FitToPagesTall", Variant::i2(1)},
    {fresh<CPageSetup>, 8, "LeftMargin", Variant::r8(53.85816)},
    {fresh<CPageSetup>, 9, "TopMargin", Variant::r8(70.866)},
    {fresh<CPageSetup>, 10, "RightMargin", Variant::r8(53.85816)},
    {fresh<CPageSetup>, 11, "BottomMargin", Variant::r8(70.866)},
    {fresh<CPageSetup>, 12, "HeaderMargin", Variant::r8(36.85032)},
    {fresh<CPageSetup>, 13, "FooterMargin", Variant::r8(36.85032)},
    {fresh<CPageSetup>, 14, "LeftHeader", text()},
    {fresh<CPageSetup>, 15, "CenterHeader", text()},
    {fresh<CPageSetup>, 16, "RightHeader", text()},
    {fresh<CPageSetup>, 17, "LeftFooter", text()},
    {fresh<CPageSetup>, 18, "CenterFooter", text()},
    {fresh<CPageSetup>, 19, "RightFooter", text()},
    {fresh<CPageSetup>, 20, "PrintZoom", Variant::ui1(0)},
    {fresh<CPageSetup>, 21, "PrintComments", Variant::ui1(0)},
    {fresh<CPageSetup>, 22, "PrintErrors", Variant::ui1(1)},
    {fresh<CPageSetup>, 23, "PrintOrder", Variant::ui1(0)},
    {fresh<CPageSetup>, 24, "PrintCopies", Variant::i2(1)},
    {fresh<CPageSetup>, 25, "PrintGridlines", no()},
    {fresh<CPageSetup>, 26, "PrintHeadings", no()},
    {fresh<CPageSetup>, 27, "BlackAndWhite", no()},
    {fresh<CPageSetup>, 28, "DraftQuality", no()},
    {fresh<CPageSetup>, 29, "CenterHorizontally", no()},
    {fresh<CPageSetup>, 30, "CenterVertically", no()},
    {fresh<CPageSetup>, 31, "AutoPageNumber", yes()},
    {fresh<CPageSetup>, 32, "PrintNotes", no()},

    {fresh<CHPageBreak>, 0, "Row", i4(0)},
    {fresh<CHPageBreak>, 1, "Key", text()},
    {fresh<CHPageBreak>, 2, "FirstCol", i4(0)},
    {fresh<CHPageBreak>, 3, "LastCol", i4(255)},

    {fresh<CVPageBreak>, 0, "Col", i4(0)},
    {fresh<CVPageBreak>, 1, "Key", text()},
    {fresh<CVPageBreak>, 2, "FirstRow", i4(0)},
    {fresh<CVPageBreak>, 3, "LastRow", i4(65535)},

    {fresh<CWorkbookWindow>, 1, "Visible", yes()},
    {fresh<CWorkbookWindow>, 2, "WindowState", Variant::ui1(3)},
    {fresh<CWorkbookWindow>, 3, "DisplayHorizontalScrollBar", yes()},
    {fresh<CWorkbookWindow>, 4, "DisplayVerticalScrollBar", yes()},
    {fresh<CWorkbookWindow>, 5, "DisplayWorkbookTabs", yes()},
    {fresh<CWorkbookWindow>, 6, "TabRatio", Variant::r8(0.6)},
    {fresh<CWorkbookWindow>, 7, "SelectedWorksheet", i4(0)},
    {fresh<CWorkbookWindow>, 8, "Left", i4(0)},
    {fresh<CWorkbookWindow>, 9, "Top", i4(0)},
    {fresh<CWorkbookWindow>, 10, "Width", i4(585)},
    {fresh<CWorkbookWindow>, 11, "Height", i4(427)},
    {fresh<CWorkbookWindow>, 12, "FirstSheet", i4(0)},

    {fresh<CWorksheetWindow>, 1, "DisplayFormulas", no()},
    {fresh<CWorksheetWindow>, 2, "DisplayGridlines", yes()},
    {fresh<CWorksheetWindow>, 3, "DisplayHeadings", yes()},
    {fresh<CWorksheetWindow>, 4, "DisplayAutoPageBreak", no()},
    {fresh<CWorksheetWindow>, 5, "DisplayZeros", yes()},
    {fresh<CWorksheetWindow>, 6, "UseAutomaticGridlineColor", yes()},
    {fresh<CWorksheetWindow>, 7, "DisplayOutline", yes()},
    {fresh<CWorksheetWindow>, 8, "View", Variant::ui1(0)},
    {fresh<CWorksheetWindow>, 9, "ScrollRow", i4(0)},
    {fresh<CWorksheetWindow>, 10, "ScrollColumn", i4(0)},
    {fresh<CWorksheetWindow>, 11, "GridlineColorIndex", i4(64)},
    {fresh<CWorksheetWindow>, 12, "GridlineColor", i4(12632256)},
    {fresh<CWorksheetWindow>, 13, "NormalViewZoom", Variant::i2(100)},
    {fresh<CWorksheetWindow>, 14, "PageBreakPreviewZoom", Variant::i2(60)},
    {fresh<CWorksheetWindow>, 15, "Pane", subObject()},
    {fresh<CWorksheetWindow>, 16, "TabSelected", no()},
    {fresh<CWorksheetWindow>, 17, "ActiveRow", i4(0)},
    {fresh<CWorksheetWindow>, 18, "ActiveColumn", i4(0)},
    {fresh<CWorksheetWindow>, 19, "RangeSelection", bstr(u"A1")},

    {fresh<CTab>, 1, "ColorIndex", i4(-4142)},
    {fresh<CTab>, 2, "Color", i4(0)},

    {fresh<CPane>, 0, "Type", Variant::ui1(0)},
    {fresh<CPane>, 1, "ActivePaneID", i4(0)},
    {fresh<CPane>, 2, "FrozenRows", i4(0)},
    {fresh<CPane>, 3, "FrozenColumns", i4(0)},
    {fresh<CPane>, 4, "SplitHorizontalY", i4(0)},
    {fresh<CPane>, 5, "SplitVerticalX", i4(0)},
    {fresh<CPane>, 6, "ScrollRow", i4(0)},
    {fresh<CPane>, 7, "ScrollColumn", i4(0)},

    {fresh<COutlineSettings>, 1, "AutomaticStyles", no()},
    {fresh<COutlineSettings>, 2, "SummaryRow", Variant::ui1(1)},
    {fresh<COutlineSettings>, 3, "SummaryColumn", Variant::ui1(1)},
    {fresh<COutlineSettings>, 4, "RowOutlinesWidth", i4(0)},
    {fresh<COutlineSettings>, 5, "ColumnOutlinesHeight", i4(0)},
    {fresh<COutlineSettings>, 6, "VisibleRowLevels", i4(0)},
    {fresh<COutlineSettings>, 7, "VisibleColumnLevels", i4(0)},
};

TEST(SheetObjectDefaults, EveryPropertyAtItsDispIdWithItsDefault) {
  std::map<std::string, std::size_t> rowsPerClass;
  for (const DefaultCase& c : kDefaults) {
    Variant object = c.make();
    const ClassInfo& info = dispatchOf(object).classInfo();
    SCOPED_TRACE(info.name() + "." + c.name);
    ++rowsPerClass[info.name()];
    const MemberInfo* member = info.find(c.id);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->name, c.name);
    Variant value = get(object, c.name);
    if (c.expected.isObject()) {
      ASSERT_TRUE(value.isObject() && value.object());
      EXPECT_EQ(put(object, c.name, i4(0)), CTL_E_SETNOTSUPPORTED);
    } else {
      EXPECT_EQ(value, c.expected);
      EXPECT_FALSE(member->readOnly());
    }
  }
  // The table lists every member: none is missing and none is left over.
  for (const DefaultCase& c : kDefaults) {
    const ClassInfo& info = dispatchOf(c.make()).classInfo();
    EXPECT_EQ(info.members().size(), rowsPerClass[info.name()]) << info.name();
  }
}

TEST(SheetObjectDefaults, CreatableByProgIdOnlyWhereHostsMayCreateThem) {
  const std::pair<const char*, const char*> creatable[] = {
      {"Qvorn.MergedCell", "MergedCell"}, {"Qvorn.Comment", "Comment"},
      {"Qvorn.HPageBreak", "HPageBreak"}, {"Qvorn.VPageBreak", "VPageBreak"}};
  for (const auto& [progId, className] : creatable) {
    ObjectRef created;
    ASSERT_EQ(com::createObject(progId, &created), S_OK) << progId;
    EXPECT_EQ(dispatchOf(Variant::dispatch(created)).classInfo().name(), className);
  }
  // The rest exist only as parts of a worksheet or a workbook.
  for (const char* progId : {"Qvorn.Hyperlink", "Qvorn.PageSetup", "Qvorn.Pane", "Qvorn.WorksheetWindow",
                             "Qvorn.WorkbookWindow", "Qvorn.OutlineSettings", "Qvorn.MergedCells"}) {
    ObjectRef created;
    EXPECT_EQ(com::createObject(progId, &created), REGDB_E_CLASSNOTREG) << progId;
  }
}

}  // namespace
}  // namespace qvorn::model
