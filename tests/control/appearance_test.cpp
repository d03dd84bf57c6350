// The control's fixed extent and picture, and its About box.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "control/about_box.h"
#include "control/appearance.h"
#include "control/qvorn_ctrl.h"

namespace qvorn {
namespace {

TEST(Appearance, ExtentIsTwentyEightPixelsInHimetric) {
  EXPECT_EQ(controlExtentHimetric({}), 741);  // 28 px at 96 dpi
  host::DisplayMetrics large;
  large.pixelsPerInchY = 120;
  EXPECT_EQ(controlExtentHimetric(large), 593);
}

TEST(Appearance, PictureHasABumpEdgeAndTheStretchedBitmap) {
  RgbaImage image = drawControlPicture(56, 40);
  ASSERT_EQ(image.pixels.size(), 56u * 40 * 4);
  EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);    // the raised outer frame's light side
  EXPECT_EQ(image.pixel(55, 39), 0x404040FFu);  // and its dark side
  EXPECT_EQ(image.pixel(1, 1), 0x808080FFu);    // the sunken inner frame
  EXPECT_EQ(image.pixel(2, 2), 0xC0C0C0FFu);    // the bitmap's own border starts at the inset
  // The highlighted cell of the bitmap (columns 8 to 12, rows 9 and 10) lands scaled.
  EXPECT_EQ(image.pixel(2 + 10 * 52 / 24, 2 + 9 * 36 / 24 + 1), 0x0000FFFFu);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 0xFF);  // opaque
  RgbaImage tiny = drawControlPicture(0, 0);
  EXPECT_EQ(tiny.width, 1);
}

TEST(AboutBox, EachCallShowsItOnceThroughTheHost) {
  auto control = std::make_shared<CQvornCtrl>();
  automation::Variant ctrl = automation::dispatchOf(control);
  EXPECT_EQ(testing::call(ctrl, "AboutBox"), S_OK);  // no UI installed: returns at once
  std::vector<host::DialogDescription> shown;
  control->host.ui = [&](const host::DialogDescription& d) { shown.push_back(d); };
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(testing::dispatchOf(ctrl).invoke(automation::DISPID_ABOUTBOX, automation::DISPATCH_METHOD, {},
                                               nullptr, nullptr),
              S_OK);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, u"About Qvorn Control");
  ASSERT_EQ(shown[0].items.size(), 3u);
  EXPECT_EQ(shown[0].items[1].text, u"Qvorn Control, Version 1.2");
  EXPECT_EQ(shown[0].items[2].text, u"Close(&C)");
  EXPECT_EQ(shown[0].items[2].id, 1);
  EXPECT_FALSE(control->modified());
}

}  // namespace
}  // namespace qvorn
