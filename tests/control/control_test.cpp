// The control's dispatch interface: workbook properties, their defaults, the modified
// signal, read-only sub-objects and ResetContent.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "model/palette.h"
#include "platform/text/codepage.h"

namespace qvorn {
namespace {

using namespace qvorn::testing;
using automation::Variant;

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    model::ColorPalette::instance().reset();
    control->setModifiedCallback([this] { ++modifiedCalls; });
  }
  void TearDown() override { model::ColorPalette::instance().reset(); }

  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  int modifiedCalls = 0;
};

TEST_F(ControlTest, NewControlDefaults) {
  EXPECT_EQ(get(ctrl, "FileFormat"), Variant::ui1(0));
  EXPECT_EQ(get(ctrl, "Calculation"), i4(1));
  EXPECT_EQ(get(ctrl, "MaxIterations"), i4(100));
  EXPECT_EQ(get(ctrl, "MaxChange"), Variant::r8(0.001));
  EXPECT_EQ(get(ctrl, "ReferenceStyle"), i4(1));
  EXPECT_EQ(get(ctrl, "SaveLinkValues"), Variant::boolean(true));
  EXPECT_EQ(get(ctrl, "Iteration"), Variant::boolean(false));
  EXPECT_EQ(get(ctrl, "FileName"), bstr(u""));
  for (const char* collection : {"Worksheets", "XFonts", "CellFormats", "Styles", "NumberFormats"}) {
    EXPECT_EQ(get(get(ctrl, collection), "Count"), i4(0)) << collection;
  }
  EXPECT_EQ(control->workbook.MaxRecordSize, 8224);
}

// Every stored property: a put stores the value without validation and marks the
// control modified.
TEST_F(ControlTest, PutsStoreAndMarkModified) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  struct Case {
    const char* name;
    Variant value;
    Variant readBack;
  };
  const Case cases[] = {
      {"FileName", bstr(u"C:\\data\\book.xls"), bstr(u"C:\\data\\book.xls")},
      {"FileFormat", i4(255), Variant::ui1(255)},
      {"UserName", bstr(u"张三"), bstr(u"张三")},
      {"ReadOnlyRecommended", Variant::boolean(true), Variant::boolean(true)},
      {"DateSystem1904", i4(1), Variant::boolean(true)},
      {"SaveLinkValues", Variant::boolean(false), Variant::boolean(false)},
      {"PrecisionAsDisplayed", Variant::boolean(true), Variant::boolean(true)},
      {"AcceptLabelsInFormulas", Variant::boolean(true), Variant::boolean(true)},
      {"DisplayDrawingObjects", i4(2), i4(2)},
      {"Calculation", i4(5), i4(5)},  // outside the enumeration, stored all the same
      {"CalculateBeforeSave", Variant::boolean(true), Variant::boolean(true)},
      {"Iteration", Variant::boolean(true), Variant::boolean(true)},
      {"MaxIterations", i4(-7), i4(-7)},
      {"MaxChange", Variant::r8(1e-9), Variant::r8(1e-9)},
      {"ReferenceStyle", i4(-4150), i4(-4150)},
  };
  int expectedCalls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->clearModified();
    ASSERT_EQ(put(ctrl, c.name, c.value), S_OK);
    EXPECT_TRUE(control->modified());
    EXPECT_EQ(modifiedCalls, ++expectedCalls);
    EXPECT_EQ(get(ctrl, c.name), c.readBack);
  }
  // A put changes only its own member.
  EXPECT_EQ(control->workbook.FileName, "C:\\data\\book.xls");
  EXPECT_EQ(control->workbook.UserName, "\xD5\xC5\xC8\xFD");
}

TEST_F(ControlTest, FileFormatRefusesValuesOutsideOneByte) {
  ASSERT_EQ(put(ctrl, "FileFormat", i4(4)), S_OK);
  control->clearModified();
  EXPECT_EQ(put(ctrl, "FileFormat", i4(300)), DISP_E_OVERFLOW);
  EXPECT_EQ(put(ctrl, "FileFormat", i4(-1)), DISP_E_OVERFLOW);
  EXPECT_EQ(get(ctrl, "FileFormat"), Variant::ui1(4));
  EXPECT_FALSE(control->modified());
}

TEST_F(ControlTest, SubObjectsAreReadOnlyAndAlwaysTheSame) {
  for (const char* name : {"WorkbookWindow", "Worksheets", "XFonts", "NumberFormats", "Styles", "CellFormats"}) {
    SCOPED_TRACE(name);
    Variant a = get(ctrl, name), b = get(ctrl, name);
    EXPECT_EQ(dispatchOf(a).identity(), dispatchOf(b).identity());
    EXPECT_EQ(put(ctrl, name, a), CTL_E_SETNOTSUPPORTED);
  }
  EXPECT_FALSE(control->modified());
}

TEST_F(ControlTest, SubObjectReferenceKeepsTheControlAlive) {
  Variant sheets = get(ctrl, "Worksheets");
  std::weak_ptr<CQvornCtrl> watch = control;
  control.reset();
  ctrl = Variant();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(put(sheets, "Count", i4(2)), S_OK);
  EXPECT_EQ(get(sheets, "Count"), i4(2));
  sheets = Variant();
  EXPECT_TRUE(watch.expired());
}

TEST_F(ControlTest, ResetContentRestoresScalarsAndEmptiesCollections) {
  put(ctrl, "FileName", bstr(u"a.xls"));
  put(ctrl, "Calculation", i4(3));
  put(ctrl, "MaxChange", Variant::r8(5));
  put(get(ctrl, "Worksheets"), "Count", i4(2));
  get(ctrl, "AddSSTString", {bstr(u"x")});
  control->workbook.XFonts.append({});
  control->workbook.Styles.append({});
  control->workbook.CellFormats.append({});
  control->workbook.NumberFormats.formats.push_back("0");
  control->workbook.MaxRecordSize = 2080;
  get(ctrl, "ResetContent");
  EXPECT_EQ(get(ctrl, "FileName"), bstr(u""));
  EXPECT_EQ(get(ctrl, "Calculation"), i4(1));
  EXPECT_EQ(get(ctrl, "MaxChange"), Variant::r8(0.001));
  EXPECT_EQ(control->workbook.MaxRecordSize, 8224);
  for (const char* collection : {"Worksheets", "XFonts", "CellFormats", "Styles", "NumberFormats"}) {
    EXPECT_EQ(get(get(ctrl, collection), "Count"), i4(0)) << collection;
  }
  EXPECT_EQ(get(ctrl, "GetSSTString", {i4(0)}), bstr(u""));
  EXPECT_EQ(control->workbook.strings().totalCount(), 0);
}

TEST_F(ControlTest, ColorsReadAndWriteThePalette) {
  EXPECT_EQ(get(ctrl, "Colors", {i4(0)}), i4(0));
  EXPECT_EQ(get(ctrl, "Colors", {i4(1)}), i4(0xFFFFFF));
  EXPECT_EQ(get(ctrl, "Colors", {i4(55)}), i4(0x333333));
  EXPECT_EQ(get(ctrl, "Colors", {i4(-1)}), i4(0));
  EXPECT_EQ(get(ctrl, "Colors", {i4(56)}), i4(0));
  ASSERT_EQ(putIndexed(ctrl, "Colors", {i4(2)}, i4(0x12345678)), S_OK);
  EXPECT_EQ(get(ctrl, "Colors", {i4(2)}), i4(0x12345678));  // the top byte is kept
  control->clearModified();
  ASSERT_EQ(putIndexed(ctrl, "Colors", {i4(56)}, i4(1)), S_OK);
  EXPECT_TRUE(control->modified());  // even a put that changes nothing marks modified
  // One palette for the process: a second control sees the change.
  Variant other = automation::dispatchOf(std::make_shared<CQvornCtrl>());
  EXPECT_EQ(get(other, "Colors", {i4(2)}), i4(0x12345678));
}

}  // namespace
}  // namespace qvorn
