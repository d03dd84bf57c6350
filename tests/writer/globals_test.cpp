// The workbook globals as written: the record sequence of a default workbook, the bytes
// of the fixed records, the sheet directory with its stream offsets, and the texts cut
// to what their count fields and records hold.

#include <gtest/gtest.h>

#include "model/format_records.h"
#include "model/palette.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

constexpr std::uint16_t kBof = 0x0809, kWriteAccess = 0x005C, kFileSharing = 0x005B, kCodePage = 0x0042,
                        kDsf = 0x0161, kTabId = 0x013D, kWriteProt = 0x0086, kProtect = 0x0012,
                        kPassword = 0x0013, kProt4Rev = 0x01AF, kProt4RevPass = 0x01BC, kWindow1 = 0x003D,
                        kHideObj = 0x008D, kDateMode = 0x0022, kPrecision = 0x000E, kRefreshAll = 0x01B7,
                        kBookBool = 0x00DA, kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
                        kPalette = 0x0092, kUseSelfs = 0x0160, kBoundSheet = 0x0085, kCountry = 0x008C,
                        kRecalcId = 0x01C1, kSst = 0x00FC, kEof = 0x000A;

using GlobalsTest = WriterTest;

TEST_F(GlobalsTest, DefaultWorkbookRecordsInOrder) {
  addSheet("Sheet1");
  WrittenFile file = write();
  std::vector<std::uint16_t> expected = {kBof,      kWriteAccess, kFileSharing, kCodePage,   kDsf,
                                         kTabId,    kWriteProt,   kProtect,     kPassword,   kProt4Rev,
                                         kProt4RevPass, kWindow1, kHideObj,     kDateMode,   kPrecision,
                                         kRefreshAll,   kBookBool};
  expected.insert(expected.end(), 6, kFont);
  expected.insert(expected.end(), 12, kFormat);
  expected.insert(expected.end(), 21, kXf);
  expected.insert(expected.end(), 6, kStyle);
  for (std::uint16_t id : {kPalette, kUseSelfs, kBoundSheet, kCountry, kRecalcId, kSst, kEof}) expected.push_back(id);
  EXPECT_EQ(idsOf(file.globals()), expected);
  ASSERT_EQ(file.substreams.size(), 2u);

  const Records& g = file.globals();
  EXPECT_EQ(single(g, kBof).body, (Bytes{0x00, 0x06, 0x05, 0x00, 0x17, 0x19, 0xCD, 0x07, 0xC1, 0x40, 0x00, 0x00,
                                         0x06, 0x01, 0x00, 0x00}));
  EXPECT_EQ(single(g, kCodePage).body, (Bytes{0xB0, 0x04}));
  EXPECT_EQ(single(g, kCountry).body, (Bytes{86, 0, 86, 0}));
  EXPECT_EQ(single(g, kRecalcId).body, (Bytes{0xC1, 0x01, 0, 0, 0x60, 0x69, 1, 0}));
  EXPECT_EQ(single(g, kWriteProt).body, (Bytes{0, 0}));
  EXPECT_EQ(single(g, kSst).body, (Bytes(8, 0)));  // an empty table: the two counts

  std::vector<std::uint16_t> formats;
  for (const Record& r : withId(g, kFormat)) formats.push_back(r.u16(0));
  EXPECT_EQ(formats, (std::vector<std::uint16_t>{5, 6, 7, 8, 23, 24, 25, 26, 41, 42, 43, 44}));

  Records xfs = withId(g, kXf);
  for (std::size_t i = 0; i < xfs.size(); ++i) {
    model::XfRecordBody packed = model::packXfRecord(book.CellFormats.at(i));
    EXPECT_EQ(xfs[i].body, Bytes(packed.begin(), packed.end())) << "XF " << i;
  }
  std::vector<Bytes> styles;
  for (const Record& r : withId(g, kStyle)) styles.push_back(r.body);
  EXPECT_EQ(styles, (std::vector<Bytes>{{0x10, 0x80, 5, 0xFF},
                                        {0x00, 0x80, 0, 0xFF},
                                        {0x11, 0x80, 4, 0xFF},
                                        {0x12, 0x80, 7, 0xFF},
                                        {0x13, 0x80, 3, 0xFF},
                                        {0x14, 0x80, 6, 0xFF}}));
  Record palette = single(g, kPalette);
  ASSERT_EQ(palette.body.size(), 226u);
  EXPECT_EQ(palette.u16(0), 56);
  for (int i = 0; i < 56; ++i) {
    EXPECT_EQ(palette.u32(2 + 4 * static_cast<std::size_t>(i)),
              static_cast<std::uint32_t>(model::ColorPalette::instance().entry(i)));
  }
}

TEST_F(GlobalsTest, SheetDirectoryPointsAtEachSheet) {
  addSheet("One");
  addSheet("Two");
  addSheet("Three");
  WrittenFile file = write();
  EXPECT_EQ(single(file.globals(), kTabId).body, (Bytes{1, 0, 2, 0, 3, 0}));
  Records sheets = withId(file.globals(), kBoundSheet);
  ASSERT_EQ(sheets.size(), 3u);
  ASSERT_EQ(file.substreams.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Record& bof = file.sheet(i).front();
    EXPECT_EQ(sheets[i].u32(0), bof.offset);
    EXPECT_EQ(bof.u16(2), 0x0010);
    EXPECT_EQ(book.Worksheets.at(i).BoundSheetFixup, static_cast<std::int32_t>(sheets[i].offset + 4));
  }
  EXPECT_EQ(sheets[1].body, (Bytes{sheets[1].body[0], sheets[1].body[1], sheets[1].body[2], sheets[1].body[3], 0, 0,
                                   3, 1, 'T', 0, 'w', 0, 'o', 0}));
}

TEST_F(GlobalsTest, SheetNamesAreCutToThirtyOneCharacters) {
  ASSERT_TRUE(text::setAnsiCodePage(text::kUtf8CodePage));  // the model can hold any character
  addSheet(std::string(40, 'n'));
  // A surrogate pair at characters 31 and 32 goes as a whole.
  addSheet(text::utf16ToAnsi(std::u16string(30, u'x') + u"\U0001F600" + u"tail"));
  WrittenFile file = write();
  Records sheets = withId(file.globals(), kBoundSheet);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].u8(6), 31);
  EXPECT_EQ(sheets[0].body.size(), 8u + 2 * 31);
  EXPECT_EQ(sheets[1].u8(6), 30);
  EXPECT_EQ(sheets[1].utf16(8, 30), std::u16string(30, u'x'));
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
}

TEST_F(GlobalsTest, FileSharingAndWriteAccess) {
  addSheet();
  book.ReadOnlyRecommended = 1;
  book.UserName = "Ann";
  WrittenFile file = write();
  EXPECT_EQ(single(file.globals(), kFileSharing).body, (Bytes{1, 0, 0, 0, 0, 0}));
  Record access = single(file.globals(), kWriteAccess);
  ASSERT_EQ(access.body.size(), 112u);
  Bytes head = {3, 0, 1, 'A', 0, 'n', 0, 'n', 0};
  EXPECT_EQ(Bytes(access.body.begin(), access.body.begin() + 9), head);
  EXPECT_EQ(Bytes(access.body.begin() + 9, access.body.end()), Bytes(103, ' '));

  book.ReadOnlyRecommended = 0;
  book.UserName = std::string(60, 'u');  // 54 characters fit behind the 3-byte head
  file = write();
  EXPECT_EQ(single(file.globals(), kFileSharing).body, (Bytes(6, 0)));
  access = single(file.globals(), kWriteAccess);
  ASSERT_EQ(access.body.size(), 112u);
  EXPECT_EQ(access.u16(0), 54);
  EXPECT_EQ(access.u16(3 + 2 * 53), 'u');
  EXPECT_EQ(access.body.back(), ' ');
}

TEST_F(GlobalsTest, WorkbookSettings) {
  addSheet();
  struct Case {
    std::int32_t flagValue;
    std::uint16_t dateMode, precision, bookBool, useSelfs;
  };
  for (Case c : {Case{0, 0, 1, 0, 0}, Case{1, 1, 0, 1, 1}}) {
    book.DateSystem1904 = c.flagValue;
    book.PrecisionAsDisplayed = c.flagValue;
    book.SaveLinkValues = 1 - c.flagValue;
    book.AcceptLabelsInFormulas = c.flagValue;
    book.DisplayDrawingObjects = 2;
    WrittenFile file = write();
    const Records& g = file.globals();
    EXPECT_EQ(single(g, kDateMode).u16(0), c.dateMode);
    EXPECT_EQ(single(g, kPrecision).u16(0), c.precision);
    EXPECT_EQ(single(g, kBookBool).u16(0), c.bookBool);
    EXPECT_EQ(single(g, kUseSelfs).u16(0), c.useSelfs);
    EXPECT_EQ(single(g, kHideObj).u16(0), 2);
  }
}

TEST_F(GlobalsTest, WorkbookWindow) {
  for (int i = 0; i < 3; ++i) addSheet();  // the active sheet, the third, must exist
  struct Case {
    std::int32_t visible;
    std::uint8_t state;
    std::int32_t bars;
    std::uint16_t flags;
  };
  model::CWorkbookWindow& w = book.WorkbookWindow;
  w.Left = -30;
  w.Top = 40000;  // 800,000 twips: the low 16 bits are written
  w.Width = 585;
  w.Height = 427;
  w.SelectedWorksheet = 2;
  w.TabRatio = 0.25;  // not written: the ratio is always 600
  for (Case c : {Case{1, model::xlMaximized, 1, 0x0038}, Case{1, model::xlNormal, 1, 0x0038},
                 Case{0, model::xlMinimized, 0, 0x0003}}) {
    w.Visible = c.visible;
    w.WindowState = c.state;
    w.DisplayHorizontalScrollBar = w.DisplayVerticalScrollBar = w.DisplayWorkbookTabs = c.bars;
    Record r = single(write().globals(), kWindow1);
    ASSERT_EQ(r.body.size(), 18u);
    EXPECT_EQ(r.u16(0), static_cast<std::uint16_t>(-600));
    EXPECT_EQ(r.u16(2), static_cast<std::uint16_t>(800000));
    EXPECT_EQ(r.u16(4), 11700);
    EXPECT_EQ(r.u16(6), 8540);
    EXPECT_EQ(r.u16(8), c.flags);
    EXPECT_EQ(r.u16(10), 2);
    EXPECT_EQ(r.u16(12), 0);
    EXPECT_EQ(r.u16(14), 1);
    EXPECT_EQ(r.u16(16), 600);
  }
}

TEST_F(GlobalsTest, FontFields) {
  addSheet();
  struct Case {
    std::int32_t size, style;
    std::uint8_t underline;
    std::uint16_t height, options, weight;
  };
  for (Case c : {Case{12, 15, 0, 240, 0x0A, 700}, Case{10, 1, 1, 200, 0, 700}, Case{9, 2, 0x21, 180, 0x02, 400},
                 Case{4000, 0, 0, static_cast<std::uint16_t>(80000), 0, 400}}) {
    model::CXFont& font = book.XFonts.at(0);
    font.Height = std::int64_t{c.size} * 20;
    font.Style = c.style;
    font.Underline = c.underline;
    font.ColorIndex = 0x12345;
    font.SubSuperScript = 2;
    font.CharSet = 134;
    font.Name = "Arial";
    Record r = withId(write().globals(), kFont).at(0);
    EXPECT_EQ(r.body, (Bytes{static_cast<std::uint8_t>(c.height), static_cast<std::uint8_t>(c.height >> 8),
                             static_cast<std::uint8_t>(c.options), 0, 0x45, 0x23,
                             static_cast<std::uint8_t>(c.weight), static_cast<std::uint8_t>(c.weight >> 8), 2, 0,
                             c.underline, 0, 134, 0, 5, 1, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0}))
        << "size " << c.size << " style " << c.style;
  }
}

TEST_F(GlobalsTest, FontsSkipPositionFourAndCutLongNames) {
  addSheet();
  book.XFonts.at(4).Name = "placeholder";
  book.XFonts.at(5).Name = std::string(300, 'f');
  book.XFonts.at(6).Name = text::utf16ToAnsi(u"宋体");
  Records fonts = withId(write().globals(), kFont);
  ASSERT_EQ(fonts.size(), 6u);
  EXPECT_EQ(fonts[4].u8(14), 255);
  EXPECT_EQ(fonts[4].body.size(), 16u + 2 * 255);
  EXPECT_EQ(fonts[5].u8(14), 2);
  EXPECT_EQ(fonts[5].utf16(16, 2), u"宋体");
  for (const Record& r : fonts) EXPECT_NE(r.utf16(16, 2), u"pl");
}

TEST_F(GlobalsTest, NumberFormatsWrittenByPosition) {
  addSheet();
  model::CNumberFormats& formats = book.NumberFormats;
  formats.setFormatAt(30, formats.at(30));  // a built-in format: readers know it
  formats.setFormatAt(31, "0.0 \"units\"");  // another format at a built-in position
  formats.setFormatAt(22, "");                 // an older file's empty format: General
  formats.setFormatAt(60, "0.0000");
  formats.setFormatAt(164, "yyyy\"年\"m\"月\"");
  formats.setFormatAt(175, "");  // empty: nothing to define
  std::size_t custom = formats.add("#,##0.000");
  EXPECT_EQ(custom, 176u);
  formats.add(std::string(5000, '0'));  // cut to the 4109 characters one record holds

  Records records = withId(write().globals(), kFormat);
  std::vector<std::uint16_t> positions;
  for (const Record& r : records) positions.push_back(r.u16(0));
  EXPECT_EQ(positions,
            (std::vector<std::uint16_t>{5, 6, 7, 8, 22, 23, 24, 25, 26, 31, 41, 42, 43, 44, 60, 164, 176, 177}));
  EXPECT_EQ(records[4].utf16(5, records[4].u16(2)), u"General");
  const Record& dates = records[15];
  std::u16string text = text::ansiToUtf16(formats.at(164));
  EXPECT_EQ(dates.u16(2), text.size());
  EXPECT_EQ(dates.u8(4), 1);
  EXPECT_EQ(dates.utf16(5, text.size()), text);
  EXPECT_EQ(records[17].u16(2), 4109);
  EXPECT_EQ(records[17].body.size(), 5u + 2 * 4109);
}

// A workbook without the default content still has the fonts and cell formats its
// STYLE records and new cells refer to.
TEST_F(GlobalsTest, MissingDefaultFormatsAreFilledIn) {
  book.ResetContent();
  model::CXFont font;
  font.Name = "Arial";
  book.XFonts.append(font);
  model::CXFormat format;
  format.NumberFormatIndex = 9;
  book.CellFormats.append(format);
  addCell(addSheet(), 0, 0, model::xlCellTypeFloat, automation::Variant::r8(1));  // cell format 15
  WrittenFile file = write();
  Records fonts = withId(file.globals(), kFont);
  ASSERT_EQ(fonts.size(), 6u);
  EXPECT_EQ(fonts[0].utf16(16, 5), u"Arial");
  model::CXFonts defaults;
  defaults.appendDefaults();
  EXPECT_EQ(fonts[1].u16(0), defaults.at(1).Height);
  Records xfs = withId(file.globals(), kXf);
  ASSERT_EQ(xfs.size(), 21u);
  model::XfRecordBody own = model::packXfRecord(format);
  EXPECT_EQ(xfs[0].body, Bytes(own.begin(), own.end()));
  model::CXFormats formats;
  formats.appendDefaults();
  for (std::size_t i = 1; i < 21; ++i) {
    model::XfRecordBody packed = model::packXfRecord(formats.at(i));
    EXPECT_EQ(xfs[i].body, Bytes(packed.begin(), packed.end())) << "XF " << i;
  }
  EXPECT_EQ(book.CellFormats.size(), 1u);  // the model is not changed
}

}  // namespace
}  // namespace qvorn::biff::testing
