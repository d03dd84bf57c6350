// HLINK and HLINKTOOLTIP records as written, byte for byte for each kind of target, and
// hyperlinks whose texts would not fit in one record.

#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

constexpr std::uint16_t kHlink = 0x01B8, kHlinkTooltip = 0x0800;

// Record bodies assembled field by field, for the expected bytes.
struct Expected {
  Bytes bytes;
  Expected& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Expected& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
  Expected& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
  Expected& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Expected& utf16(const std::u16string& text) {
    for (char16_t c : text) u16(c);
    return *this;
  }
  Expected& counted(const std::u16string& text) {
    return u32(static_cast<std::uint32_t>(text.size() + 1)).utf16(text).u16(0);
  }
};

const Bytes kStandardLink = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                             0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kUrlMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kFileMoniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

Expected head(std::uint32_t flags) {
  Expected e;
  e.u16(1).u16(2).u16(3).u16(4).raw(kStandardLink).u32(2).u32(flags);
  return e;
}

Expected& fileMoniker(Expected& e, const std::string& path) {
  e.raw(kFileMoniker).u16(0).u32(static_cast<std::uint32_t>(path.size() + 1));
  e.raw(Bytes(path.begin(), path.end())).u8(0).u16(0xFFFF).u16(0xDEAD).raw(Bytes(20, 0));
  return e;
}

class HyperlinksTest : public WriterTest {
 protected:
  model::CHyperlink link(std::uint8_t type, const std::string& address, const std::string& subAddress = "") {
    model::CHyperlink h;
    h.Type = type;
    h.FirstRow = 1;
    h.LastRow = 2;
    h.FirstCol = 3;
    h.LastCol = 4;
    h.Address = address;
    h.SubAddress = subAddress;
    return h;
  }

  Records written(const std::vector<model::CHyperlink>& links) {
    model::CWorksheet& sheet = addSheet();
    for (const model::CHyperlink& h : links) sheet.Hyperlinks.append(h);
    Records records;
    WrittenFile file = write();
    for (const Record& r : file.sheet(0)) {
      if (r.id == kHlink || r.id == kHlinkTooltip) records.push_back(r);
    }
    return records;
  }
};

TEST_F(HyperlinksTest, EachKindOfTarget) {
  model::CHyperlink url = link(model::xlHyperlinkURL, "http://example.com/");
  url.TextToDisplay = "Example";
  url.TargetFrame = "_blank";
  url.SubAddress = "top";
  model::CHyperlink tip = link(model::xlHyperlinkWorkbook, "", "Sheet2!A1");
  tip.ScreenTip = "Go";
  Records records = written({url, link(model::xlHyperlinkFile, "../data/report.xls"),
                             link(model::xlHyperlinkFile, "C:\\data\\report.xls"),
                             link(model::xlHyperlinkFile, "report.xls"),
                             link(model::xlHyperlinkUNC, "\\\\srv\\share\\f.xls"),
                             tip});
  ASSERT_EQ(records.size(), 7u);

  Expected e = head(0x01 | 0x02 | 0x14 | 0x80 | 0x08);
  e.counted(u"Example").counted(u"_blank").raw(kUrlMoniker).u32(2 * 20).utf16(u"http://example.com/").u16(0);
  e.counted(u"top");
  EXPECT_EQ(records[0].body, e.bytes);

  e = head(0x01);
  e.raw(kUrlMoniker).u32(2 * 19).utf16(u"../data/report.xls").u16(0);
  EXPECT_EQ(records[1].body, e.bytes);

  e = head(0x03);
  fileMoniker(e, "C:\\data\\report.xls").u32(0);
  EXPECT_EQ(records[2].body, e.bytes);

  e = head(0x01);
  fileMoniker(e, "report.xls").u32(0);
  EXPECT_EQ(records[3].body, e.bytes);

  e = head(0x103);
  e.counted(u"\\\\srv\\share\\f.xls");
  EXPECT_EQ(records[4].body, e.bytes);

  e = head(0x08);
  e.counted(u"Sheet2!A1");
  EXPECT_EQ(records[5].body, e.bytes);
  EXPECT_EQ(records[6].id, kHlinkTooltip);
  EXPECT_EQ(records[6].body, Expected().u16(0x0800).u16(1).u16(2).u16(3).u16(4).utf16(u"Go").u16(0).bytes);
}

TEST_F(HyperlinksTest, LinksWithoutATargetAreLeftOut) {
  model::CHyperlink none = link(model::xlHyperlinkNone, "http://a/");
  none.ScreenTip = "not written either";
  Records records = written({none, link(model::xlHyperlinkWorkbook, "ignored"), link(9, "http://b/"),
                             link(model::xlHyperlinkURL, "http://c/")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, kHlink);
}

// A path that is not plain ASCII is also given in UTF-16, so that readers need not
// guess the code page of the 8-bit one.
TEST_F(HyperlinksTest, FilePathOutsideAsciiCarriesItsUnicodeForm) {
  std::u16string path = u"D:\\报告\\季度.xls";
  Records records = written({link(model::xlHyperlinkFile, text::utf16ToAnsi(path))});
  ASSERT_EQ(records.size(), 1u);
  Expected e = head(0x03);
  fileMoniker(e, text::utf16ToAnsi(path));
  e.u32(static_cast<std::uint32_t>(6 + 2 * path.size())).u32(static_cast<std::uint32_t>(2 * path.size())).u16(3);
  e.utf16(path);
  EXPECT_EQ(records[0].body, e.bytes);
}

TEST_F(HyperlinksTest, LongTextsAreCutToFitOneRecord) {
  model::CHyperlink big = link(model::xlHyperlinkURL, "http://example.com/" + std::string(6000, 'a'));
  big.TextToDisplay = std::string(3000, 'd');
  big.SubAddress = std::string(500, 's');
  big.ScreenTip = std::string(5000, 't');
  model::CHyperlink file = link(model::xlHyperlinkFile, "C:\\" + std::string(9000, 'p'));
  Records records = written({big, file});
  ASSERT_EQ(records.size(), 3u);
  for (const Record& r : records) EXPECT_LE(r.body.size(), 8224u);
  EXPECT_GT(records[0].body.size(), 8200u);

  // The counts still describe the bytes: walk the parts of the first record.
  const Record& r = records[0];
  std::size_t at = 32;
  std::uint32_t display = r.u32(at);
  EXPECT_EQ(display, 3001u);  // the shorter texts stay whole
  at += 4 + 2 * display;
  at += 16;
  std::uint32_t urlBytes = r.u32(at);
  at += 4 + urlBytes;
  std::uint32_t location = r.u32(at);
  EXPECT_EQ(location, 501u);
  at += 4 + 2 * location;
  EXPECT_EQ(at, r.body.size());
  EXPECT_EQ(r.u16(at - 2), 0);

  const Record& tip = records[1];
  EXPECT_EQ(tip.id, kHlinkTooltip);
  EXPECT_EQ(tip.u16(tip.body.size() - 2), 0);
  EXPECT_EQ(tip.body.size(), 8224u);

  const Record& f = records[2];
  std::uint32_t pathBytes = f.u32(32 + 16 + 2);
  EXPECT_EQ(32 + 16 + 2 + 4 + pathBytes + 2 + 2 + 20 + 4, f.body.size());
  EXPECT_EQ(f.u8(32 + 16 + 2 + 4 + pathBytes - 1), 0);
}

}  // namespace
}  // namespace qvorn::biff::testing
