// Print records: HEADER and FOOTER with their sections, margins, the one-value print
// flags, SETUP and the page breaks.

#include <gtest/gtest.h>

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

Body biff8Text(const std::string& text) { return Body().u16(static_cast<std::uint16_t>(text.size())).u8(0).raw(text); }

TEST(HeaderFooter, SectionsOfEachText) {
  struct Case {
    std::string text;
    std::string left, center, right;
  };
  const Case cases[] = {
      {"&LPage &P&CTitle&RDate", "Page &P", "Title", "Date"},
      {"Page &P", "", "Page &P", ""},                // no section code: the centre, as printed
      {"Top&LLeft&RRight", "Left", "Top", "Right"},  // text before the first code opens the centre
      {"A&&R&CB", "", "A&&RB", ""},                  // "&&" is a literal ampersand
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    ReadBack r =
        readSheet(kBiff8, [&](WorkbookBuilder& b) { b.add(0x0014, biff8Text(c.text)).add(0x0015, biff8Text(c.text)); });
    const model::CPageSetup& p = r.sheet(0).PageSetup;
    EXPECT_EQ(std::tuple(p.LeftHeader, p.CenterHeader, p.RightHeader), std::tuple(c.left, c.center, c.right)) << c.text;
    EXPECT_EQ(std::tuple(p.LeftFooter, p.CenterFooter, p.RightFooter), std::tuple(c.left, c.center, c.right)) << c.text;
  }
}

TEST(HeaderFooter, EmptyBodiesAndEightBitText) {
  ReadBack r = readSheet(kBiff5, [](WorkbookBuilder& b) {
    b.add(0x0014, Body().u8(6).raw("&C\xC4\xE3&P")).add(0x0015, Body().u8(3).raw("&Rx"));
    b.add(0x0015);  // an empty FOOTER empties the footer again
  });
  const model::CPageSetup& p = r.sheet(0).PageSetup;
  EXPECT_EQ(p.CenterHeader, "\xC3\x84\xC3\xA3&P");  // no CODEPAGE: Windows-1252 under UTF-8
  EXPECT_EQ(p.RightFooter, "");
}

TEST(PrintRecords, MarginsAndFlags) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x0026, Body().f64(0.75)).add(0x0027, Body().f64(1)).add(0x0028, Body().f64(0.5)).add(0x0029, Body().f64(2));
    b.add(0x002A, Body().u16(1)).add(0x002B, Body().u16(2)).add(0x0083, Body().u16(1)).add(0x0084, Body().u16(0));
  });
  const model::CPageSetup& p = r.sheet(0).PageSetup;
  EXPECT_EQ(std::tuple(p.LeftMargin, p.RightMargin, p.TopMargin, p.BottomMargin), std::tuple(54.0, 72.0, 36.0, 144.0));
  EXPECT_EQ(std::tuple(p.PrintHeadings, p.PrintGridlines, p.CenterHorizontally, p.CenterVertically),
            std::tuple(1, 0, 1, 0));  // only the value 1 is true
}

// Paper 5, scale 80, first page 3, fit 2 by 4; options: across then down, landscape,
// black and white, draft, notes, first page number used, notes at the end, errors 2.
Body setupBody(std::uint16_t options) {
  Body body;
  body.u16(5).u16(80).u16(3).u16(2).u16(4).u16(options).u16(300).u16(150).f64(0.5).f64(0.25).u16(7);
  return body;
}

constexpr std::uint16_t kAllOptions = 0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0080 | 0x0200 | 0x0800;

TEST(PrintRecords, SetupByVersion) {
  ReadBack biff8 = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x00A1, setupBody(kAllOptions)); });
  const model::CPageSetup& p = biff8.sheet(0).PageSetup;
  EXPECT_EQ(std::tuple(p.PageSize, p.ScalingFactor, p.PrintOrientation, p.PrintCopies), std::tuple(5, 80, 0, 7));
  EXPECT_EQ(std::tuple(p.PrintResolution, p.PrintVResolution), std::tuple(300, 150));
  EXPECT_EQ(std::tuple(p.FirstPageNumber, p.FitToPagesWide, p.FitToPagesTall), std::tuple(3, 2, 4));
  EXPECT_EQ(std::tuple(p.PrintOrder, p.BlackAndWhite, p.DraftQuality, p.PrintNotes, p.AutoPageNumber),
            std::tuple(model::xlOverThenDown, 1, 1, 1, 0));
  EXPECT_EQ(std::tuple(p.PrintComments, p.PrintErrors), std::tuple(model::xlPrintWorksheetEnd, 2));
  EXPECT_EQ(std::tuple(p.HeaderMargin, p.FooterMargin), std::tuple(36.0, 18.0));

  ReadBack biff5 = readSheet(kBiff5, [](WorkbookBuilder& b) { b.add(0x00A1, setupBody(kAllOptions)); });
  const model::CPageSetup& p5 = biff5.sheet(0).PageSetup;
  EXPECT_EQ(std::tuple(p5.PrintCopies, p5.DraftQuality, p5.HeaderMargin), std::tuple(7, 1, 36.0));
  EXPECT_EQ(std::tuple(p5.PrintComments, p5.PrintErrors), std::tuple(model::xlPrintNoComments, 1));  // BIFF8 only

  ReadBack biff4 = readSheet(kBiff4, [](WorkbookBuilder& b) { b.add(0x00A1, setupBody(kAllOptions)); });
  const model::CPageSetup& p4 = biff4.sheet(0).PageSetup;
  EXPECT_EQ(std::tuple(p4.PageSize, p4.FirstPageNumber, p4.BlackAndWhite), std::tuple(5, 3, 1));
  EXPECT_EQ(std::tuple(p4.PrintCopies, p4.PrintResolution, p4.DraftQuality, p4.AutoPageNumber),
            std::tuple(1, 600, 0, 1));
  EXPECT_EQ(p4.HeaderMargin, model::CPageSetup{}.HeaderMargin);
}

// Without printer data the paper, scale, orientation, copies and resolutions stay.
TEST(PrintRecords, SetupWithoutPrinterDataKeepsThePrinterFields) {
  ReadBack r = readSheet(kBiff5, [](WorkbookBuilder& b) { b.add(0x00A1, setupBody(0x0004)); });
  const model::CPageSetup& p = r.sheet(0).PageSetup;
  const model::CPageSetup defaults;
  EXPECT_EQ(
      std::tuple(p.PageSize, p.ScalingFactor, p.PrintOrientation, p.PrintCopies, p.PrintResolution, p.PrintVResolution),
      std::tuple(defaults.PageSize, defaults.ScalingFactor, defaults.PrintOrientation, defaults.PrintCopies,
                 defaults.PrintResolution, defaults.PrintVResolution));
  EXPECT_EQ(p.FirstPageNumber, 3);
}

TEST(PrintRecords, PageBreaks) {
  Body many;
  many.u16(300);
  for (std::uint16_t i = 0; i < 300; ++i) many.u16(static_cast<std::uint16_t>(i + 1));
  ReadBack biff5 =
      readSheet(kBiff5, [&](WorkbookBuilder& b) { b.add(0x001B, many).add(0x001A, Body().u16(1).u16(0x0105)); });
  const model::CWorksheet& s5 = biff5.sheet(0);
  ASSERT_EQ(s5.HPageBreaks.size(), 300u);
  EXPECT_EQ(std::tuple(s5.HPageBreaks.at(299).Row, s5.HPageBreaks.at(299).FirstCol, s5.HPageBreaks.at(299).LastCol),
            std::tuple(300, 0, 255));
  ASSERT_EQ(s5.VPageBreaks.size(), 1u);
  EXPECT_EQ(std::tuple(s5.VPageBreaks.at(0).Col, s5.VPageBreaks.at(0).FirstRow, s5.VPageBreaks.at(0).LastRow),
            std::tuple(5, 0, 65535));

  // BIFF8 entries carry their span; a count beyond the body reads the whole entries there.
  ReadBack biff8 = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x001B, Body().u16(9).u16(10).u16(0x0102).u16(0x01FF).u16(11));
    b.add(0x001A, Body().u16(1).u16(4).u16(2).u16(40));
  });
  const model::CWorksheet& s8 = biff8.sheet(0);
  ASSERT_EQ(s8.HPageBreaks.size(), 1u);
  EXPECT_EQ(std::tuple(s8.HPageBreaks.at(0).Row, s8.HPageBreaks.at(0).FirstCol, s8.HPageBreaks.at(0).LastCol),
            std::tuple(10, 2, 255));
  EXPECT_EQ(std::tuple(s8.VPageBreaks.at(0).Col, s8.VPageBreaks.at(0).FirstRow, s8.VPageBreaks.at(0).LastRow),
            std::tuple(4, 2, 40));
}

}  // namespace
}  // namespace qvorn::biff::testing
