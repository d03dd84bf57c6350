// References into other files in the .xlsx package: the formula names the file by the
// number of its external link part, which holds the file's sheets and names and points
// at the file through an external relationship.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formula_package_test.h"
#include "xlsx/external_links.h"
#include "xlsx/formula_spelling.h"

namespace qvorn::xlsx::testing {
namespace {

using qvorn::testing::PackageContents;

TEST(ExternalLinkSpelling, NamesTheFileByItsLinkNumber) {
  FormulaSpelling spelling(std::vector<std::string>{"Data"},
                           {ExternalLink{"Book.xls", {"Prices", "My Sheet", "It's", "Last"}, {"Rate"}},
                            ExternalLink{"C:\\dir\\Other.xls", {"S"}, {"F"}}});
  struct Case {
    const char* decoded;
    std::optional<std::string> spelled;
  };
  const Case cases[] = {
      {"=[Book.xls]Prices!A1", "[1]Prices!A1"},
      {"=[book.XLS]prices!$A$1:B2*2", "[1]prices!$A$1:B2*2"},  // files and sheets match in any case
      {"='[Book.xls]My Sheet'!A1", "'[1]My Sheet'!A1"},
      {"='[Book.xls]It''s'!A1", "'[1]It''s'!A1"},
      {"=SUM([Book.xls]Prices:Last!A1)", "SUM([1]Prices:Last!A1)"},
      {"=SUM('[Book.xls]Prices:My Sheet'!A1)", "SUM('[1]Prices:My Sheet'!A1)"},
      {"='C:\\dir\\[Other.xls]S'!A1+Data!B1", "'[2]S'!A1+Data!B1"},
      {"=Book.xls!Rate*2", "[1]!Rate*2"},
      {"='C:\\dir\\Other.xls'!F(1)&[Book.xls]Prices!C3", "[2]!F(1)&[1]Prices!C3"},
      {"=\"[Book.xls]Prices!A1\"&A1", "\"[Book.xls]Prices!A1\"&A1"},
      {"=[Book.xls]Gone!A1", std::nullopt},             // a sheet the file does not list
      {"=SUM([Book.xls]Prices:Gone!A1)", std::nullopt},
      {"=[Missing.xls]Prices!A1", std::nullopt},        // a file without a link
      {"='D:\\dir\\[Other.xls]S'!A1", std::nullopt},    // the same name in another folder
      {"=Other.xls!F", std::nullopt},
      {"=[Book.xls", std::nullopt},
      {"=[Book.xls]Prices", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling.spell(c.decoded), c.spelled) << c.decoded;
}

TEST(ExternalLinkTarget, IsAUriOfThePath) {
  struct Case {
    const char* path;
    const char* target;
  };
  const Case cases[] = {
      {"Book.xls", "Book.xls"},
      {"..\\up\\My Book.xls", "../up/My%20Book.xls"},
      {"C:\\dir\\Book.xls", "file:///C:/dir/Book.xls"},
      {"\\\\server\\share\\Book.xls", "file://server/share/Book.xls"},
      {"\\Program Files\\Add.xlam", "/Program%20Files/Add.xlam"},
      {"a#b%c?.xls", "a%23b%25c%3F.xls"},
  };
  for (const Case& c : cases) EXPECT_EQ(externalLinkTarget(c.path), c.target) << c.path;
}

class XlsxExternalLinksTest : public FormulaPackageTest {
 protected:
  void SetUp() override {
    FormulaPackageTest::SetUp();
    book.Worksheets.setCount(1);
    book.Worksheets.at(0).Name = "Data";
    book.formulaLinks->sheetNames = {"Data"};
    model::ExternalBook self{model::ExternalBook::Kind::Self, {}, {}, {}};
    // "C:\dir\Book.xls" as the binary format encodes it: volume C, a directory, the file.
    model::ExternalBook other{model::ExternalBook::Kind::External, "\x01\x01" "Cdir\x03" "Book.xls", {"Prices", "Q&A"},
                              {"Rate"}};
    model::ExternalBook addIn{model::ExternalBook::Kind::AddIn, {}, {}, {"MYFUNC"}};
    model::ExternalBook second{model::ExternalBook::Kind::External, "Near.xls", {"S"}, {}};
    book.formulaLinks->books = {self, other, addIn, second};
    book.formulaLinks->sheetSpans = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {3, 0, 0}};
    cells().formulas().setLinks(book.formulaLinks);
  }

  static bool holds(const std::string& part, const std::string& text) { return part.find(text) != std::string::npos; }
};

// tRef3d (0x3A) of an EXTERNSHEET entry at an absolute cell; tNameX (0x39) of a book's name.
std::vector<std::uint8_t> ref3d(std::uint8_t span, std::uint8_t row, std::uint8_t col) {
  return {0x3A, span, 0, row, 0, col, 0};
}
std::vector<std::uint8_t> nameX(std::uint8_t span, std::uint8_t name) { return {0x39, span, 0, name, 0, 0, 0}; }

TEST_F(XlsxExternalLinksTest, PackageHoldsALinkPerFileAndFormulasNameItsNumber) {
  // The decoder quotes a prefix with a folder; the quotes stay when the folder goes.
  number(0, 0, ref3d(1, 4, 1), 7);
  number(1, 0, ref3d(2, 0, 0), 8);
  number(2, 0, nameX(1, 1), 9);
  number(3, 0, ref3d(3, 2, 2), 10);
  model::DefinedName outside;
  outside.name = "Outside";
  outside.tokens = ref3d(1, 0, 0);
  outside.expression = static_cast<std::uint16_t>(outside.tokens.size());
  book.formulaLinks->names.push_back(outside);
  PackageContents package = write();

  const std::string& sheet = package.parts["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(holds(sheet, "<c r=\"A1\" s=\"15\"><f>'[1]Prices'!$B$5</f><v>7</v></c>")) << sheet;
  EXPECT_TRUE(holds(sheet, "<c r=\"A2\" s=\"15\"><f>'[1]Q&amp;A'!$A$1</f><v>8</v></c>")) << sheet;
  EXPECT_TRUE(holds(sheet, "<c r=\"A3\" s=\"15\"><f>[1]!Rate</f><v>9</v></c>")) << sheet;
  EXPECT_TRUE(holds(sheet, "<c r=\"A4\" s=\"15\"><f>[2]S!$C$3</f><v>10</v></c>")) << sheet;

  const std::string& workbook = package.parts["xl/workbook.xml"];
  EXPECT_TRUE(holds(workbook, "</sheets><externalReferences><externalReference r:id=\"rId4\"/>"
                              "<externalReference r:id=\"rId5\"/></externalReferences><definedNames>"
                              "<definedName name=\"Outside\">'[1]Prices'!$A$1</definedName>"))
      << workbook;
  const std::string& relationships = package.parts["xl/_rels/workbook.xml.rels"];
  EXPECT_TRUE(holds(relationships, "Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                   "relationships/externalLink\" Target=\"externalLinks/externalLink1.xml\""))
      << relationships;
  EXPECT_TRUE(holds(relationships, "Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                   "relationships/externalLink\" Target=\"externalLinks/externalLink2.xml\""))
      << relationships;
  const std::string& types = package.parts["[Content_Types].xml"];
  for (const char* part : {"/xl/externalLinks/externalLink1.xml", "/xl/externalLinks/externalLink2.xml"}) {
    EXPECT_TRUE(holds(types, std::string("<Override PartName=\"") + part + "\" ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml\"/>"))
        << types;
  }
  EXPECT_TRUE(holds(package.parts["xl/externalLinks/externalLink1.xml"],
                    "<externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Prices\"/><sheetName val=\"Q&amp;A\"/>"
                    "</sheetNames><definedNames><definedName name=\"Rate\"/></definedNames></externalBook>"))
      << package.parts["xl/externalLinks/externalLink1.xml"];
  EXPECT_TRUE(holds(package.parts["xl/externalLinks/_rels/externalLink1.xml.rels"],
                    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "externalLinkPath\" Target=\"file:///C:/dir/Book.xls\" TargetMode=\"External\""))
      << package.parts["xl/externalLinks/_rels/externalLink1.xml.rels"];
  EXPECT_TRUE(holds(package.parts["xl/externalLinks/_rels/externalLink2.xml.rels"], "Target=\"Near.xls\""));
}

// The cached cells go into the link's part, unless the workbook says not to save the
// values of its links.
TEST_F(XlsxExternalLinksTest, CachedCellsFollowTheSaveLinkValuesSetting) {
  using Kind = model::CachedCell::Kind;
  book.formulaLinks->books[1].cache = {{1, {model::CachedCell{3, 1, Kind::Number, 2.5, {}}}}};
  number(0, 0, ref3d(2, 3, 1), 2.5);
  const std::string cached = "<sheetDataSet><sheetData sheetId=\"1\"><row r=\"4\"><cell r=\"B4\"><v>2.5</v></cell>";
  for (int save : {1, 0}) {
    SCOPED_TRACE(save);
    book.SaveLinkValues = save;
    PackageContents package = write();
    const std::string& link = package.parts["xl/externalLinks/externalLink1.xml"];
    EXPECT_EQ(holds(link, cached), save == 1) << link;
    EXPECT_EQ(holds(package.parts["xl/workbook.xml"], "<workbookPr saveExternalLinkValues=\"0\"/>"), save == 0);
  }
}

TEST_F(XlsxExternalLinksTest, AWorkbookOfItsOwnSheetsHasNoLinks) {
  book.formulaLinks->books.resize(1);
  book.formulaLinks->sheetSpans.resize(1);
  number(0, 0, ref3d(0, 0, 1), 3);
  PackageContents package = write();
  EXPECT_TRUE(holds(package.parts["xl/worksheets/sheet1.xml"], "<f>Data!$B$1</f><v>3</v>"));
  EXPECT_FALSE(holds(package.parts["xl/workbook.xml"], "externalReferences"));
  EXPECT_FALSE(holds(package.parts["[Content_Types].xml"], "externalLink"));
  for (const auto& [name, text] : package.parts) EXPECT_EQ(name.find("externalLink"), std::string::npos) << name;
}

}  // namespace
}  // namespace qvorn::xlsx::testing
