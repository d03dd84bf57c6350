// HLINK with every kind of target, HLINKTOOLTIP, and bodies cut short.

#include <gtest/gtest.h>

#include "biff/hyperlink_record.h"
#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

constexpr const char* kUrlMoniker = "{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}";
constexpr const char* kFileMoniker = "{00000303-0000-0000-C000-000000000046}";

model::CHyperlink read(const Body& body) { return readHyperlinkRecord(BodyReader(body.bytes)); }

Body& urlMoniker(Body& body, const std::u16string& url) {
  guid(body, kUrlMoniker).u32(static_cast<std::uint32_t>(2 * (url.size() + 1))).utf16(url).u16(0);
  return body;
}

// A file moniker: parent-directory steps, the 8-bit path, the fixed trailer, and the
// UTF-16 path when one is given.
Body& fileMoniker(Body& body, std::uint16_t steps, const std::string& path, const std::u16string& unicode = {},
                  std::uint16_t key = 3) {
  guid(body, kFileMoniker).u16(steps).u32(static_cast<std::uint32_t>(path.size() + 1)).raw(path).u8(0);
  body.u16(0xFFFF).u16(0xDEAD);
  for (int i = 0; i < 20; ++i) body.u8(0);
  if (unicode.empty()) return body.u32(0);
  auto bytes = static_cast<std::uint32_t>(2 * unicode.size());
  return body.u32(6 + bytes).u32(bytes).u16(key).utf16(unicode);
}

TEST(HyperlinkRecord, UrlWithDisplayTextFrameAndLocation) {
  Body body = hyperlinkHead(3, 1, 0x003 | 0x014 | 0x080 | 0x008);
  hyperlinkString(body, u"Example");
  hyperlinkString(body, u"_blank");
  urlMoniker(body, u"http://example.com/");
  hyperlinkString(body, u"part");
  model::CHyperlink link = read(body);
  EXPECT_EQ(std::tuple(link.FirstRow, link.LastRow, link.FirstCol, link.LastCol), std::tuple(3, 3, 1, 1));
  EXPECT_EQ(link.Type, model::xlHyperlinkURL);
  EXPECT_EQ(std::tuple(link.Address, link.TextToDisplay, link.TargetFrame, link.SubAddress),
            std::tuple("http://example.com/", "Example", "_blank", "part"));
}

TEST(HyperlinkRecord, TargetKinds) {
  std::string manySteps;
  for (int i = 0; i < 86; ++i) manySteps += "..\\";
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::function<void(Body&)> target;
    std::uint8_t type;
    std::string address;
  };
  const Case cases[] = {
      {"relative URL", 0x001, [](Body& b) { urlMoniker(b, u"../data/report.xls"); }, model::xlHyperlinkFile,
       "../data/report.xls"},
      {"file, 8-bit path", 0x003, [](Body& b) { fileMoniker(b, 0, "C:\\data\\report.xls"); }, model::xlHyperlinkFile,
       "C:\\data\\report.xls"},
      {"file, UTF-16 path", 0x003, [](Body& b) { fileMoniker(b, 0, "C:\\?.xls", u"C:\\表.xls"); },
       model::xlHyperlinkFile, text::utf16ToAnsi(u"C:\\表.xls")},
      // The steps stand in front of the path, so the link keeps its target.
      {"file, parent steps", 0x001, [](Body& b) { fileMoniker(b, 2, "report.xls"); }, model::xlHyperlinkFile,
       "..\\..\\report.xls"},
      {"file, damaged step count", 0x001, [](Body& b) { fileMoniker(b, 0xFFFF, "x"); }, model::xlHyperlinkFile,
       manySteps + "x"},
      // Excel 2011 for the Mac stores an 8-bit path of its own under key 4: no UTF-16 text.
      {"file, extension of another key", 0x001, [](Body& b) { fileMoniker(b, 0, "..\\a.xlsx", u"::a.xlsx", 4); },
       model::xlHyperlinkFile, "..\\a.xlsx"},
      {"UNC", 0x103, [](Body& b) { hyperlinkString(b, u"\\\\server\\share\\a.xls"); }, model::xlHyperlinkUNC,
       "\\\\server\\share\\a.xls"},
      {"moniker of another class", 0x003, [](Body& b) { guid(b, "{00000304-0000-0000-C000-000000000046}").u32(0); },
       model::xlHyperlinkNone, ""},
      {"with a GUID", 0x023, [](Body& b) { urlMoniker(b, u"http://x/"); }, model::xlHyperlinkNone, ""},
  };
  for (const Case& c : cases) {
    Body body = hyperlinkHead(0, 0, c.flags | 0x008);
    c.target(body);
    hyperlinkString(body, u"Sheet2!A1");
    model::CHyperlink link = read(body);
    EXPECT_EQ(link.Type, c.type) << c.what;
    EXPECT_EQ(link.Address, c.address) << c.what;
    // A target that cannot be read ends the reading: the location is not looked for.
    EXPECT_EQ(link.SubAddress, c.type == model::xlHyperlinkNone ? "" : "Sheet2!A1") << c.what;
  }
}

TEST(HyperlinkRecord, PlaceInTheWorkbook) {
  Body body = hyperlinkHead(0, 0, 0x008);
  hyperlinkString(body, u"Sheet2!A1");
  model::CHyperlink link = read(body);
  EXPECT_EQ(std::tuple(link.Type, link.Address, link.SubAddress),
            std::tuple(model::xlHyperlinkWorkbook, "", "Sheet2!A1"));
}

// A string count beyond the body takes the characters there, and nothing after it is read.
TEST(HyperlinkRecord, CountsBeyondTheBodyAreCut) {
  Body cutName = hyperlinkHead(0, 0, 0x014 | 0x008);
  cutName.u32(1000).utf16(u"Shown");
  EXPECT_EQ(read(cutName).TextToDisplay, "Shown");
  EXPECT_EQ(read(cutName).SubAddress, "");

  Body cutUrl = hyperlinkHead(0, 0, 0x003 | 0x008);
  guid(cutUrl, kUrlMoniker).u32(0xFFFFFFF0).utf16(u"http://a");
  model::CHyperlink link = read(cutUrl);
  EXPECT_EQ(std::tuple(link.Type, link.Address, link.SubAddress), std::tuple(model::xlHyperlinkURL, "http://a", ""));

  Body cutFile = hyperlinkHead(0, 0, 0x001);
  guid(cutFile, kFileMoniker).u16(0).u32(0x7FFFFFFF).raw("C:\\x");
  EXPECT_EQ(read(cutFile).Address, "C:\\x");

  Body head = hyperlinkHead(0, 0, 0x003 | 0x014 | 0x080 | 0x008);  // every part announced, none there
  EXPECT_EQ(read(head), (model::CHyperlink{.Type = 0,
                                           .FirstRow = 0,
                                           .FirstCol = 0,
                                           .LastRow = 0,
                                           .LastCol = 0,
                                           .Address = "",
                                           .SubAddress = "",
                                           .TargetFrame = "",
                                           .TextToDisplay = "",
                                           .ScreenTip = ""}));
}

TEST(HyperlinkRecords, ToolTipAndTheRecordAfter) {
  Body first = hyperlinkHead(1, 2, 0x003);
  urlMoniker(first, u"http://a/");
  Body second = hyperlinkHead(4, 4, 0x008);
  hyperlinkString(second, u"B1");
  ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) {
    b.add(0x01B8, first).add(0x0800, Body().u16(0x0800).u16(1).u16(1).u16(2).u16(2).utf16(u"Tip").u16(0));
    b.add(0x01B8, second).number(5, 5, 1.5);  // not a tool tip: the cell is read
  });
  const model::CHyperlinks& links = r.sheet(0).Hyperlinks;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(std::tuple(links.at(0).Address, links.at(0).ScreenTip), std::tuple("http://a/", "Tip"));
  EXPECT_EQ(std::tuple(links.at(1).SubAddress, links.at(1).ScreenTip), std::tuple("B1", ""));
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(5, 5));
}

}  // namespace
}  // namespace qvorn::biff::testing
