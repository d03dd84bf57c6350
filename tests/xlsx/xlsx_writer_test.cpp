// The .xlsx writer as a whole: the package it writes read back by an independent reader
// (package_reader.h), the same bytes for any thread count and at any time once
// SOURCE_DATE_EPOCH is set, the refusals of what the format cannot hold, and a failed
// write that leaves the target as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>

#include "../cfb/test_tools.h"
#include "automation_helpers.h"
#include "conditional_format_sample.h"
#include "control/qvorn_ctrl.h"
#include "package_reader.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"
#include "platform/cfb/replacement_file.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/part_stream.h"
#include "xlsx/zip_package.h"
#include "xlsx/xlsx_writer.h"

namespace qvorn::xlsx::testing {
namespace {

using automation::Variant;
using qvorn::testing::PackageContents;

class XlsxWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }

  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  std::filesystem::path dir = qvorn::testing::scratchDir();

  static Variant path(const std::filesystem::path& p) { return Variant::bstr(text::utf8ToUtf16(p.string())); }

  // A sheet of `rows` rows: numbers, strings and the other kinds, with formats.
  void fillSheet(std::uint32_t rows) {
    CWorkbook& book = control->workbook;
    book.InitContent();
    book.Worksheets.setCount(2);
    book.Worksheets.at(0).Name = "Numbers";
    book.Worksheets.at(1).Name = "Empty";
    model::CCellStore& cells = book.Worksheets.at(0).Cells.store;
    for (std::uint32_t row = 0; row < rows; ++row) {
      auto r = static_cast<std::uint16_t>(row);
      cells.insertNumber(r, 0, model::xlCellTypeFloat, 15, row * 1.25 + 0.1);
      auto index = book.strings().findOrAdd("text " + std::to_string(row % 5000));
      cells.insertScalar(r, 1, model::xlCellTypeString, 15, automation::VT_UI4, index);
      cells.insertScalar(r, 2, model::xlCellTypeBoolean, 16, automation::VT_BOOL, row % 2 ? 0xFFFF : 0);
    }
  }

  std::string writePackage(unsigned threads, std::int64_t created = 1700000000) {
    std::filesystem::path file = dir / ("t" + std::to_string(threads) + ".xlsx");
    XlsxOptions options;
    options.threads = threads;
    options.created = created;
    EXPECT_TRUE(XlsxWriter(control->workbook, options).write(file));
    return qvorn::testing::fileBytes(file.string());
  }

  static PackageContents unpack(const std::string& bytes) {
    std::string problem;
    std::optional<PackageContents> package = qvorn::testing::readPackage(bytes, problem);
    EXPECT_TRUE(package) << problem;
    if (!package) return {};
    for (const auto& [name, text] : package->parts) EXPECT_TRUE(qvorn::testing::wellFormedXml(text, problem)) << name << ": " << problem;
    return *package;
  }

  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(XlsxWriterTest, ThePackageHoldsEveryPartWellFormed) {
  fillSheet(100);
  model::CWorksheet& sheet = control->workbook.Worksheets.at(0);
  model::CHyperlink link;
  link.Type = model::xlHyperlinkURL;
  link.Address = "https://example.com/a?b=1&c=2";
  sheet.Hyperlinks.append(link);
  model::CComment note;
  note.Text = "a note";
  note.Row = 2;
  note.Col = 1;
  sheet.Comments.append(note);
  PackageContents package = unpack(writePackage(1));
  EXPECT_EQ(package.order,
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                                      "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                      "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
                                      "xl/comments1.xml", "xl/drawings/vmlDrawing1.vml", "xl/worksheets/sheet2.xml",
                                      "xl/sharedStrings.xml"}));
  const std::string& rows = package.parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(rows.find("<row r=\"1\"><c r=\"A1\" s=\"15\"><v>0.1</v></c><c r=\"B1\" s=\"15\" t=\"s\"><v>0</v></c>"
                      "<c r=\"C1\" s=\"16\" t=\"b\"><v>0</v></c></row>"),
            std::string::npos);
  EXPECT_NE(rows.find("<legacyDrawing r:id=\"rId3\"/>"), std::string::npos);
  EXPECT_NE(package.parts["xl/sharedStrings.xml"].find("count=\"100\" uniqueCount=\"100\""), std::string::npos);
  EXPECT_NE(package.parts["xl/worksheets/_rels/sheet1.xml.rels"].find("Target=\"https://example.com/a?b=1&amp;c=2\" "
                                                                       "TargetMode=\"External\""),
            std::string::npos);
}

// Formats keep their positions: a cell's format index is its xf; fixed built-in number
// formats keep their ids, others get ids from 164; the palette is written only when it
// differs from the default one.
TEST_F(XlsxWriterTest, StylesKeepTheModelsPositions) {
  fillSheet(1);
  CWorkbook& book = control->workbook;
  model::CXFormat format;
  format.NumberFormatIndex = 10;  // the fixed built-in 0.00%
  book.CellFormats.append(format);
  std::size_t percent = book.CellFormats.size() - 1;
  book.NumberFormats.setFormatAt(5, "0.0 \"kg\"");  // a position the file defines: custom
  format.NumberFormatIndex = 5;
  book.CellFormats.append(format);
  book.Worksheets.at(0).Cells.store.insertNumber(0, 3, model::xlCellTypeFloat, static_cast<std::int32_t>(percent + 1), 2.5);
  std::string styles = unpack(writePackage(1)).parts["xl/styles.xml"];
  EXPECT_EQ(styles.find("<colors>"), std::string::npos);
  EXPECT_NE(styles.find("<numFmt numFmtId=\"176\" formatCode=\"0.0 &quot;kg&quot;\"/>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("<cellXfs count=\"" + std::to_string(book.CellFormats.size()) + "\">"), std::string::npos);
  EXPECT_NE(styles.find("<xf numFmtId=\"10\" fontId=\"0\""), std::string::npos);
  std::string sheet = unpack(writePackage(1)).parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(sheet.find("<c r=\"D1\" s=\"" + std::to_string(percent + 1) + "\"><v>2.5</v></c>"), std::string::npos);

  model::ColorPalette::instance().setEntry(0, 0x123456);  // entry 0 is colour index 8
  styles = unpack(writePackage(1)).parts["xl/styles.xml"];
  model::ColorPalette::instance().reset();
  std::size_t colors = styles.find("<indexedColors>");
  ASSERT_NE(colors, std::string::npos);
  std::size_t ninth = colors;
  for (int i = 0; i < 9; ++i) ninth = styles.find("<rgbColor", ninth + 1);
  EXPECT_EQ(styles.substr(ninth, 26), "<rgbColor rgb=\"FF563412\"/>");
}

// Conditional formats: each format's rules with a priority in its sheet and a dxfId that
// is the rule's position among the workbook's rules, whose formats the styles part lists
// as dxfs; formulas relative to the first range's first cell; a rule whose formula does
// not decode is left out and counted.
TEST_F(XlsxWriterTest, ConditionalFormatsWithTheirDifferentialFormats) {
  fillSheet(1);
  CWorkbook& book = control->workbook;
  model::CConditionalFormat f = qvorn::testing::sampleConditionalFormat();
  model::CConditionalRule broken = f.rules[0];
  broken.formula1 = {0xFF};
  model::CConditionalRule expression = f.rules[1];
  f.rules = {broken, f.rules[0]};
  book.Worksheets.at(0).ConditionalFormats = {f};
  // Its formula relative to the first range's first cell, D5, not the bounding range's.
  f.rules = {expression};
  f.ranges = {f.ranges[1], f.ranges[0]};
  book.Worksheets.at(1).ConditionalFormats = {f};
  std::filesystem::path file = dir / "cf.xlsx";
  XlsxWriter writer(book, XlsxOptions{});
  ASSERT_TRUE(writer.write(file));
  EXPECT_EQ(writer.conditionsLeftOut(), 1u);
  PackageContents package = unpack(qvorn::testing::fileBytes(file.string()));
  EXPECT_NE(package.parts["xl/worksheets/sheet1.xml"].find(
                "<conditionalFormatting sqref=\"B3:B10 D5\"><cfRule type=\"cellIs\" dxfId=\"1\" priority=\"1\" "
                "operator=\"between\"><formula>5</formula><formula>9</formula></cfRule></conditionalFormatting>"),
            std::string::npos);
  EXPECT_NE(package.parts["xl/worksheets/sheet2.xml"].find(
                "<conditionalFormatting sqref=\"D5 B3:B10\"><cfRule type=\"expression\" dxfId=\"2\" priority=\"1\">"
                "<formula>E5&gt;0</formula></cfRule>"),
            std::string::npos);
  const std::string& styles = package.parts["xl/styles.xml"];
  EXPECT_NE(styles.find("<dxfs count=\"3\"><dxf><font><b/><strike val=\"0\"/><u val=\"double\"/>"
                        "<color indexed=\"10\"/></font></dxf>"),
            std::string::npos)
      << styles;
  EXPECT_NE(styles.find("<dxf><fill><patternFill patternType=\"solid\"><bgColor indexed=\"13\"/></patternFill></fill>"
                        "<border><bottom style=\"double\"><color indexed=\"12\"/></bottom></border></dxf></dxfs>"),
            std::string::npos);
}

// Which number formats go as bare ids: the fixed ones and the East Asian ones holding the
// code page's own text (en-US's empty one included), so the reader shows its locale's
// format; the currency positions and any other text get a numFmt of their own. Fonts
// keep their fractions of a point.
TEST_F(XlsxWriterTest, NumberFormatIdsFollowTheCodePagesBuiltIns) {
  struct Case {
    std::uint32_t codePage;
    std::size_t position;
    const char16_t* text;  // nullptr: the built-in text
    bool bareId;
    int fileFormat = model::xlExcel97;  // BIFF4 and earlier number their formats in file order
  };
  const Case cases[] = {
      {65001, 14, nullptr, true},     {65001, 31, nullptr, true},       {65001, 57, nullptr, true},
      {65001, 7, nullptr, false},     {65001, 42, nullptr, false},      {65001, 31, u"0.0", false},
      {936, 31, nullptr, true},       {936, 55, nullptr, true},         {936, 27, nullptr, true},
      {936, 5, nullptr, false},       {936, 14, nullptr, true},         {936, 14, u"m/d/yy", false},
      {1252, 50, nullptr, true},      {1252, 50, u"yyyy", false},       {65001, 22, u"", false},
      {65001, 31, nullptr, false, model::xlExcel40}, {65001, 31, nullptr, true, model::xlExcelUnknown},
      {65001, 14, nullptr, true, model::xlExcel40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " position " + std::to_string(c.position));
    ASSERT_TRUE(text::setAnsiCodePage(c.codePage));
    control = std::make_shared<CQvornCtrl>();
    fillSheet(1);
    CWorkbook& book = control->workbook;
    book.FileFormat = c.fileFormat;
    if (c.text) book.NumberFormats.setFormatAt(static_cast<std::int32_t>(c.position), text::utf16ToAnsi(c.text));
    book.XFonts.at(0).Height = 170;
    model::CXFormat format;
    format.NumberFormatIndex = static_cast<std::int32_t>(c.position);
    book.CellFormats.append(format);
    std::string styles = unpack(writePackage(1)).parts["xl/styles.xml"];
    std::string id = "numFmtId=\"" + std::to_string(c.position) + "\"";
    bool defined = styles.find("<numFmt " + id) != std::string::npos;
    std::size_t last = styles.rfind("<xf ");
    bool bare = styles.compare(last, 4 + id.size(), "<xf " + id) == 0;
    EXPECT_EQ(bare && !defined, c.bareId) << styles.substr(last, 60);
    EXPECT_FALSE(defined) << "a built-in id is never defined";
    EXPECT_NE(styles.find("<sz val=\"8.5\"/>"), std::string::npos);
  }
  text::setAnsiCodePage(65001);
}

// Large enough for several deflate blocks and row runs: the bytes are the same for one
// thread and for many.
TEST_F(XlsxWriterTest, OneThreadAndManyWriteTheSameBytes) {
  fillSheet(60000);
  std::string one = writePackage(1);
  EXPECT_EQ(writePackage(2), one);
  EXPECT_EQ(writePackage(7), one);
  PackageContents package = unpack(one);
  EXPECT_GT(package.parts["xl/worksheets/sheet1.xml"].size(), 4u << 20);
}

TEST_F(XlsxWriterTest, SourceDateEpochFixesTheTimes) {
  fillSheet(10);
  ::setenv("SOURCE_DATE_EPOCH", "1234567890", 1);
  std::filesystem::path first = dir / "first.xlsx", second = dir / "second.xlsx";
  EXPECT_EQ(qvorn::testing::get(ctrl, "WriteXLSX", {path(first)}), Variant::boolean(true));
  ::sleep(2);
  EXPECT_EQ(qvorn::testing::get(ctrl, "WriteXLSX", {path(second)}), Variant::boolean(true));
  ::unsetenv("SOURCE_DATE_EPOCH");
  std::string bytes = qvorn::testing::fileBytes(first.string());
  EXPECT_EQ(bytes, qvorn::testing::fileBytes(second.string()));
  PackageContents package = unpack(bytes);
  EXPECT_NE(package.parts["docProps/core.xml"].find(">2009-02-13T23:31:30Z</dcterms:created>"), std::string::npos);
  // The entries' DOS time: 2009-02-13 23:31:30 (two-second steps).
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8); };
  EXPECT_EQ(u16(10), (23u << 11) | (31u << 5) | 15u);
  EXPECT_EQ(u16(12), ((2009u - 1980u) << 9) | (2u << 5) | 13u);
}

TEST_F(XlsxWriterTest, TextXmlCannotCarryIsEscaped) {
  struct Case {
    std::string model, written;
  } cases[] = {
      {"plain text", "plain text"},
      {"bell\x07 and nul", "bell_x0007_ and nul"},
      {"literal _x0041_ stays", "literal _x005F_x0041_ stays"},
      {"_x12_ is not an escape", "_x12_ is not an escape"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
      {"\xEF\xBF\xBF not a character", "_xFFFF_ not a character"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
  };
  for (const Case& c : cases) {
    std::string storage;
    EXPECT_EQ(ooxmlText(c.model, storage), c.written) << c.model;
  }
  // In a package: the string reads as well-formed XML with its escape.
  fillSheet(1);
  control->workbook.strings().findOrAdd("a\x01z");
  PackageContents package = unpack(writePackage(1));
  EXPECT_NE(package.parts["xl/sharedStrings.xml"].find("<t>a_x0001_z</t>"), std::string::npos);
}

TEST_F(XlsxWriterTest, WhatTheFormatCannotHoldIsRefusedBeforeAnythingIsWritten) {
  // Sheet names are renamed, never refused: the package holds what the model holds.
  struct Case {
    std::vector<std::string> names;
    std::string written;
  } cases[] = {
      {{"a/b"}, "name=\"a_b\""},
      {{"'quoted'"}, "name=\"_quoted_\""},
      {{"Same", "same"}, "name=\"same (2)\""},
      {{std::string(31, 'x') + "1", std::string(31, 'x') + "2"}, "name=\"" + std::string(27, 'x') + " (2)\""},
  };
  for (const Case& c : cases) {
    control->workbook.Worksheets.clear();
    control->workbook.Worksheets.setCount(c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) control->workbook.Worksheets.at(i).Name = c.names[i];
    PackageContents package = unpack(writePackage(1));
    EXPECT_NE(package.parts["xl/workbook.xml"].find(c.written), std::string::npos) << c.names[0];
    EXPECT_EQ(control->workbook.Worksheets.at(0).Name, c.names[0]);  // the model keeps its names
  }
  // A long name alone is cut, as BIFF8 cuts it.
  control->workbook.Worksheets.clear();
  control->workbook.Worksheets.setCount(1);
  control->workbook.Worksheets.at(0).Name = std::string(40, 'n');
  PackageContents package = unpack(writePackage(1));
  EXPECT_NE(package.parts["xl/workbook.xml"].find("name=\"" + std::string(31, 'n') + "\""), std::string::npos);
  // A text longer than a cell may hold.
  control->workbook.strings().findOrAdd(std::string(32768, 't'));
  EXPECT_THROW(XlsxWriter(control->workbook, XlsxOptions{}).write(dir / "long.xlsx"), AutomationError);
}

// The process may not grow files beyond 64 KiB: WriteXLSX ends with a storage error,
// the target keeps its old content and nothing else is left beside it.
TEST_F(XlsxWriterTest, AFailedWriteLeavesTheTargetAsItWas) {
  std::filesystem::path file = dir / "kept.xlsx";
  qvorn::testing::writeFileBytes(file, {'o', 'l', 'd'});
  fillSheet(40000);
  Variant result;
  HRESULT hr = qvorn::testing::withFileSizeLimit(
      64 * 1024, [&] { return qvorn::testing::call(ctrl, "WriteXLSX", {path(file)}, &result); });
  EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80030000u) << std::hex << hr;
  EXPECT_EQ(qvorn::testing::readFileBytes(file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(listing(), std::set<std::string>{"kept.xlsx"});
  EXPECT_EQ(qvorn::testing::get(ctrl, "WriteXLSX", {path(file)}), Variant::boolean(true));
  unpack(qvorn::testing::fileBytes(file.string()));
}

// A folder the user may not write (the child gives up root's rights): FALSE, and the
// reason is kept as for Write.
TEST_F(XlsxWriterTest, AReadOnlyFolderAnswersFalse) {
  std::filesystem::path locked = std::filesystem::temp_directory_path() / ("qvorn-xlsx-locked-" + std::to_string(::getpid()));
  std::filesystem::remove_all(locked);
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  fillSheet(10);
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    bool written = qvorn::testing::get(ctrl, "WriteXLSX", {path(locked / "new.xlsx")}) == Variant::boolean(true);
    ::_exit(written ? 1 : control->lastCreateFailure() == cfb::Status::AccessDenied ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  ::chmod(locked.c_str(), 0755);
  std::filesystem::remove_all(locked);
}

}  // namespace
}  // namespace qvorn::xlsx::testing

namespace qvorn::xlsx::testing {
namespace {

// The ZIP64 records (an entry with a ZIP64 local header, more entries than the plain end
// record can count) as unzip and Python's zipfile read them; a real one past 4 GiB would
// take too long to write here.
TEST(ZipPackageTest, Zip64RecordsReadInThePeers) {
  std::filesystem::path dir = qvorn::testing::scratchDir();
  std::filesystem::path file = dir / "many.zip";
  {
    cfb::Status status = cfb::Status::Ok;
    std::optional<cfb::ReplacementFile> out = cfb::ReplacementFile::begin(file, status);
    ASSERT_TRUE(out);
    ZipPackage zip(out->file(), ZipPackage::dosTimeOf(1700000000));
    for (int i = 0; i < 70000; ++i) {
      std::string text = "part " + std::to_string(i);
      DeflatedBlock block = deflateBlock(text, "", true, 6);
      zip.beginEntry("p/" + std::to_string(i) + ".txt", i % 1000 == 0);
      zip.writeData(block.bytes);
      zip.endEntry(block.crc, block.size);
    }
    zip.finish();
    ASSERT_EQ(out->commit(), cfb::Status::Ok);
  }
  qvorn::testing::CommandResult unzip = qvorn::testing::runCommand("unzip -tq " + qvorn::testing::shellQuote(file.string()));
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
  qvorn::testing::CommandResult python = qvorn::testing::runPython(dir, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = z.namelist()
    assert len(names) == 70000, len(names)
    assert z.read("p/69999.txt") == b"part 69999"
    assert z.read("p/5000.txt") == b"part 5000"
print("ok")
)", {file.string()});
  EXPECT_EQ(python.output, "ok\n");
  std::string problem;
  auto package = qvorn::testing::readPackage(qvorn::testing::fileBytes(file.string()), problem);
  ASSERT_TRUE(package) << problem;
  EXPECT_EQ(package->parts.size(), 70000u);
}

}  // namespace
}  // namespace qvorn::xlsx::testing
