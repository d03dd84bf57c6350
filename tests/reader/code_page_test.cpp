// The 8-bit text of BIFF2 to BIFF7 files: converted from the code page the CODEPAGE
// record names (or the override) to the model's, kept byte for byte where the two are
// the same, and read as Windows-1252 under UTF-8 where the file names no usable page.

#include <gtest/gtest.h>

#include <optional>

#include "biff/file_code_page.h"
#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

constexpr std::uint16_t kCodePage = 0x0042;

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && b < 0xC2) || b > 0xF4) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += n;
  }
  return true;
}

class FileCodePageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setFileCodePageOverride(0);
    text::setAnsiCodePage(936);
  }

  // A one-sheet workbook of version `v` whose cell A1 is a LABEL of `bytes`, with a
  // CODEPAGE record of `codePage` at the start of the globals (BIFF5) or of the sheet.
  static std::string labelRead(Version v, std::optional<std::uint16_t> codePage, const std::string& bytes) {
    ReadBack r = readSheet(
        v, [&](WorkbookBuilder& b) { b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(static_cast<std::uint16_t>(bytes.size())).raw(bytes)); },
        [&](WorkbookBuilder& b) {
          if (codePage) b.add(kCodePage, Body().u16(*codePage));
        });
    auto cell = r.sheet(0).Cells.store.lookup(0, 0);
    return cell ? r.text(cell->value().ui4()) : "<none>";
  }
};

const std::string kCologne1252 = "Gr\xFC\xDF" "e aus K\xF6ln";
const std::string kCologneUtf8 = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";  // Grüße aus Köln
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет

TEST_F(FileCodePageTest, LabelTextByDeclaredPageAndModelPage) {
  struct Case {
    const char* what;
    Version version;
    std::optional<std::uint16_t> codePage;
    std::string bytes;
    std::uint32_t model;
    std::string expected;  // model text
  };
  const Case cases[] = {
      {"1252 under UTF-8", kBiff5, 1252, kCologne1252, 65001, kCologneUtf8},
      {"1252 under 1252 keeps the bytes", kBiff5, 1252, kCologne1252, 1252, kCologne1252},
      {"1251 under UTF-8", kBiff5, 1251, kPrivet1251, 65001, kPrivetUtf8},
      {"1251 under 1252: characters it lacks", kBiff5, 1251, kPrivet1251, 1252, "??????"},
      {"1252 under 936", kBiff5, 1252, "caf\xE9", 936, "caf\xA8\xA6"},
      {"no CODEPAGE under UTF-8 is 1252", kBiff5, std::nullopt, kCologne1252 + "\x80", 65001, kCologneUtf8 + "\xE2\x82\xAC"},
      {"no CODEPAGE under 936 keeps the bytes", kBiff5, std::nullopt, "\xC4\xE3", 936, "\xC4\xE3"},
      // 1200 in an old file: the 8-bit strings hold UTF-16LE bytes, counted in bytes.
      {"1200 under UTF-8 is UTF-16LE", kBiff5, 1200, std::string("G\0\xFC\0\xDF\0\x2D\x4E", 8), 65001, "G\xC3\xBC\xC3\x9F\xE4\xB8\xAD"},
      {"1200 under 936 is UTF-16LE", kBiff5, 1200, std::string("\x60\x4F", 2), 936, "\xC4\xE3"},
      {"1200 ends at a zero unit", kBiff5, 1200, std::string("1\0.\0\0\0x\0", 8), 65001, "1."},
      {"1200 drops an odd last byte", kBiff5, 1200, std::string("a\0b", 3), 65001, "a"},
      {"an unknown page under UTF-8 is 1252", kBiff5, 15642, kCologne1252, 65001, kCologneUtf8},
      {"an unknown page under 1251 keeps the bytes", kBiff5, 15642, kPrivet1251, 1251, kPrivet1251},
      {"32768 is Mac Roman", kBiff5, 32768, "\x8A\x9A", 65001, "\xC3\xA4\xC3\xB6"},
      {"32769 is 1252", kBiff5, 32769, kCologne1252, 65001, kCologneUtf8},
      {"932 under UTF-8", kBiff5, 932, "\x93\xFA\x96\x7B", 65001, "\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
      {"936 under 932", kBiff5, 936, "\xC8\xD5\xB1\xBE", 932, "\x93\xFA\x96\x7B"},  // 日本
      {"a BIFF4 sheet in 1252", kBiff4, 1252, kCologne1252, 65001, kCologneUtf8},
      {"a BIFF3 sheet in Mac Roman", kBiff3, 32768, "\x8A", 65001, "\xC3\xA4"},
      {"bad 932 bytes under 1252", kBiff5, 932, "a\x82", 1252, "a?"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(text::setAnsiCodePage(c.model));
    EXPECT_EQ(labelRead(c.version, c.codePage, c.bytes), c.expected) << c.what;
  }
}

// Bytes that are no text in the declared page still give well-formed UTF-8.
TEST_F(FileCodePageTest, InvalidBytesGiveValidUtf8) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  struct Case {
    std::uint16_t codePage;
    std::string bytes;
  };
  const Case cases[] = {
      {932, "a\x82"},             // a lead byte at the end
      {932, "\x81\x20z"},         // a lead byte before a byte no trail can be
      {936, "\xFF\xFF\xC4\xE3"},  // bytes no GBK text holds, then 你
      {936, "x\xC4"},          // a lead byte at the end
      {949, "\xC8"},
      {950, "\xA4\x20"},
      {65001, "\xC3\x28\xED\xA0\x80\xF8"},  // broken UTF-8 declared as UTF-8
  };
  for (const Case& c : cases) {
    std::string got = labelRead(kBiff5, c.codePage, c.bytes);
    EXPECT_TRUE(validUtf8(got)) << c.codePage << ": " << ::testing::PrintToString(got);
    EXPECT_NE(got.find("\xEF\xBF\xBD"), std::string::npos) << c.codePage;  // U+FFFD marks the bad bytes
  }
  EXPECT_EQ(labelRead(kBiff5, 936, "\xFF\xC4\xE3"), "\xEF\xBF\xBD\xE4\xBD\xA0");
}

// Every 8-bit string of a BIFF5 file goes through the file's page.
TEST_F(FileCodePageTest, EveryEightBitString) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  const std::string t = kPrivet1251;
  const auto count = static_cast<std::uint8_t>(t.size());
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).add(kCodePage, Body().u16(1251));
  b.add(0x005C, Body().u8(count).raw(t));  // WRITEACCESS
  b.add(0x0031, Body().u16(200).u16(0).u16(8).u16(400).u16(0).u8(0).u8(0).u8(204).u8(0).u8(count).raw(t));
  b.add(0x041E, Body().u16(164).u8(count).raw(t));
  b.add(0x0293, Body().u16(0x0010).u8(count).raw(t));  // a user-defined STYLE
  b.add(0x0085, Body().u32(0).u8(0).u8(0).u8(count).raw(t));
  b.eof().bof(0x0010);
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(count).raw(t));
  b.add(0x00D6, Body().u16(0).u16(1).u16(15).u16(count).raw(t).u16(0));  // RSTRING without runs
  b.add(0x0006, Body().u16(0).u16(2).u16(15).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
  b.add(0x0207, Body().u16(count).raw(t));
  b.add(0x0014, Body().u8(static_cast<std::uint8_t>(t.size() + 2)).raw("&C" + t));
  b.add(0x001C, Body().u16(1).u16(1).u16(count).raw(t));
  b.eof();
  ReadBack r = readBuilt(b);
  CWorkbook& w = r.workbook();
  EXPECT_EQ(w.UserName, kPrivetUtf8);
  EXPECT_EQ(w.XFonts.at(0).Name, kPrivetUtf8);
  EXPECT_EQ(w.NumberFormats.at(164), kPrivetUtf8);
  EXPECT_EQ(w.Styles.at(w.Styles.size() - 1).Name, kPrivetUtf8);
  EXPECT_EQ(w.Worksheets.at(0).Name, kPrivetUtf8);
  for (std::uint8_t col = 0; col < 3; ++col) {
    auto cell = r.sheet(0).Cells.store.lookup(0, col);
    ASSERT_TRUE(cell) << int{col};
    EXPECT_EQ(r.text(cell->value().ui4()), kPrivetUtf8) << int{col};
  }
  EXPECT_EQ(r.sheet(0).PageSetup.CenterHeader, kPrivetUtf8);
  ASSERT_EQ(r.sheet(0).Comments.size(), 1u);
  EXPECT_EQ(r.sheet(0).Comments.at(0).Text, kPrivetUtf8);
}

// A BIFF2 to BIFF4 file may hold text before its CODEPAGE record: it is read in that
// record's page too.
TEST_F(FileCodePageTest, TextBeforeTheRecord) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  WorkbookBuilder b(kBiff4);
  b.bof(0x0010);
  b.add(0x0231, Body().u16(200).u16(0).u16(8).u8(static_cast<std::uint8_t>(kPrivet1251.size())).raw(kPrivet1251));
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(static_cast<std::uint16_t>(kPrivet1251.size())).raw(kPrivet1251));
  b.add(kCodePage, Body().u16(1251)).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.workbook().XFonts.at(0).Name, kPrivetUtf8);
  EXPECT_EQ(r.text(r.sheet(0).Cells.store.lookup(0, 0)->value().ui4()), kPrivetUtf8);
}

// A CODEPAGE in a sheet of its own holds for the text after it.
TEST_F(FileCodePageTest, RecordInALaterSheet) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).boundSheet(u"A").boundSheet(u"B").eof();
  b.bof(0x0010).label(0, 0, u"x").eof();
  b.bof(0x0010).add(kCodePage, Body().u16(1251));
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(static_cast<std::uint16_t>(kPrivet1251.size())).raw(kPrivet1251));
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.text(r.sheet(1).Cells.store.lookup(0, 0)->value().ui4()), kPrivetUtf8);
}

TEST_F(FileCodePageTest, OverrideStandsForTheRecord) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ASSERT_TRUE(setFileCodePageOverride(1251));
  EXPECT_EQ(fileCodePageOverride(), 1251u);
  EXPECT_EQ(labelRead(kBiff5, 1252, kPrivet1251), kPrivetUtf8);          // the record lies
  EXPECT_EQ(labelRead(kBiff5, std::nullopt, kPrivet1251), kPrivetUtf8);  // no record
  EXPECT_EQ(labelRead(kBiff4, 1252, kPrivet1251), kPrivetUtf8);
  ASSERT_TRUE(text::setAnsiCodePage(1251));
  EXPECT_EQ(labelRead(kBiff5, 1252, kPrivet1251), kPrivet1251);  // the model's page: bytes stay
  ASSERT_TRUE(setFileCodePageOverride(32768));
  EXPECT_EQ(fileCodePageOverride(), 10000u);
  EXPECT_FALSE(setFileCodePageOverride(1200));   // 8-bit text is never UTF-16
  EXPECT_FALSE(setFileCodePageOverride(12345));
  EXPECT_EQ(fileCodePageOverride(), 10000u);  // a refused value changes nothing
  ASSERT_TRUE(setFileCodePageOverride(0));
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  EXPECT_EQ(labelRead(kBiff5, 1252, kCologne1252), kCologneUtf8);
}

// The 8-bit path of a BIFF8 file moniker is the one 8-bit text of a BIFF8 file: in the
// page CODEPAGE names, or (with the usual 1200) read as 1252 under UTF-8.
TEST_F(FileCodePageTest, FileMonikerPath) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  auto linkAddress = [](std::uint16_t codePage, const std::string& path) {
    Body link = hyperlinkHead(0, 0, 0x003);
    guid(link, "{00000303-0000-0000-C000-000000000046}").u16(0).u32(static_cast<std::uint32_t>(path.size() + 1));
    link.raw(path).u8(0).u16(0xFFFF).u16(0xDEAD);
    for (int i = 0; i < 20; ++i) link.u8(0);
    link.u32(0);
    ReadBack r = readSheet(
        kBiff8, [&](WorkbookBuilder& b) { b.add(0x01B8, link); },
        [&](WorkbookBuilder& b) { b.add(kCodePage, Body().u16(codePage)); });
    return r.sheet(0).Hyperlinks.size() == 1 ? r.sheet(0).Hyperlinks.at(0).Address : "<none>";
  };
  EXPECT_EQ(linkAddress(1200, "C:\\caf\xE9.xls"), "C:\\caf\xC3\xA9.xls");
  EXPECT_EQ(linkAddress(1251, "C:\\" + kPrivet1251), "C:\\" + kPrivetUtf8);
}

// The control's FileCodePage (the reader's option) stands for the record, and for the
// process-wide override.
TEST_F(FileCodePageTest, ControlSetting) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).add(kCodePage, Body().u16(1252)).boundSheet(u"S").eof().bof(0x0010);
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(static_cast<std::uint16_t>(kPrivet1251.size())).raw(kPrivet1251));
  b.eof();
  std::filesystem::path path = qvorn::testing::scratchDir() / "lies.xls";
  b.save(path);
  auto firstString = [&](std::uint32_t controlPage) {
    CQvornCtrl control;
    control.fileCodePage = controlPage;
    EXPECT_TRUE(control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
    return std::string(control.workbook.strings().textAt(0));
  };
  EXPECT_EQ(firstString(1251), kPrivetUtf8);
  EXPECT_EQ(firstString(0), text::utf16ToAnsi(u"\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2"));  // the record's 1252
  ASSERT_TRUE(setFileCodePageOverride(1253));
  EXPECT_EQ(firstString(1251), kPrivetUtf8);
  EXPECT_NE(firstString(0), kPrivetUtf8);
}

// BIFF8 text is Unicode: neither the record nor the override touches it.
TEST_F(FileCodePageTest, Biff8TextUnchanged) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ASSERT_TRUE(setFileCodePageOverride(1251));
  ReadBack r = readSheet(
      kBiff8, [](WorkbookBuilder& b) { b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(4).u8(0).raw("caf\xE9")); },
      [](WorkbookBuilder& b) { b.add(kCodePage, Body().u16(1251)); });
  EXPECT_EQ(r.text(r.sheet(0).Cells.store.lookup(0, 0)->value().ui4()), "caf\xC3\xA9");
}

}  // namespace
}  // namespace qvorn::biff::testing
