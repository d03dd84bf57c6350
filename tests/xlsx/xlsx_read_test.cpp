// The .xlsx reader on packages built here: every cell type, cells and rows without
// references and out of order, shared and array formulas, escapes, the strict
// namespaces under any prefix, sheet objects; and hostile packages (entities, deep
// nesting, whole-grid references, ZIP bombs, cut packages), each a clean error or a
// sound read.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "formula/cell_formula.h"
#include "xlsx_read_fixture.h"

namespace qvorn::xlsx {
namespace {

using qvorn::testing::minimalPackage;

// Writes packages in memory, reads them with the fixture and compares the resulting cells,
// formulas and settings with literals. The cell helper takes a row and column counted from 0 and
// returns the value with a letter for its type, such as "n:1.5", so one comparison covers both;
// formula returns the formula text, or an empty string. The tests of refused input look at the
// problem text instead, and two of them pass options to set the thread count or a size limit.
TEST_F(XlsxReadTest, ReadsEveryCellType) {
  // The third string tests the escapes: _x000D_ is a carriage return, while _x005F_ is an escaped
  // underscore, so the x0041_ after it stays literal text and must not become an A. Its outer
  // spaces must survive.
  std::string strings = std::string("<sst xmlns=\"") + kMain +
                        "\"><si><t>plain</t></si><si><r><t>rich </t></r><r><rPr><b/></rPr><t>runs</t></r>"
                        "<rPh><t>PHONETIC</t></rPh></si><si><t xml:space=\"preserve\"> a_x000D_b_x005F_x0041_ </t></si></sst>";
  // The last cell asks for shared string 99 of a table with three, which must cost a warning and
  // not the read. I1 has a style and no value, so it is kept as a blank.
  std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"b\"><v>1</v></c>"
      "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\" t=\"inlineStr\"><is><t>in</t><r><t>line</t></r></is></c>"
      "<c r=\"F1\" t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c><c r=\"G1\" t=\"d\"><v>2024-02-29T12:00:00</v></c>"
      "<c r=\"H1\" t=\"s\"><v>2</v></c><c r=\"I1\" s=\"0\"/><c r=\"J1\" t=\"s\"><v>99</v></c></row>";
  XlsxReadResult result = read(minimalPackage(sheet(data), strings));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(book.FileFormat, model::xlOpenXMLWorkbook);
  EXPECT_EQ(cell(0, 0), "n:1.5");
  EXPECT_EQ(cell(0, 1), "s:rich runs");
  EXPECT_EQ(cell(0, 2), "b:1");
  // Errors are stored by their code, and #DIV/0! is 7.
  EXPECT_EQ(cell(0, 3), "e:7");
  // Text directly in the is element and text in its runs are joined in order, "in" and "line".
  EXPECT_EQ(cell(0, 4), "s:inline");
  EXPECT_EQ(cell(0, 5), "s:xy");
  EXPECT_EQ(formula(0, 5), "=\"x\"&\"y\"");
  // An ISO date becomes a serial day number: 29 February 2024 is day 45351, and noon adds half a
  // day.
  EXPECT_EQ(cell(0, 6), "n:45351.5");
  EXPECT_EQ(cell(0, 7), "s: a\rb_x0041_ ");
  EXPECT_EQ(cell(0, 8), "blank");
  EXPECT_EQ(cell(0, 9), "blank");  // a shared string the package does not hold
  EXPECT_FALSE(result.warnings.empty());
}

// A cell without a reference goes one column right of the cell before it, and a row without a
// number goes one below the row before it. So the cell after E1 is F1, and the second row is row
// 2.
TEST_F(XlsxReadTest, PlacesCellsWithoutReferencesAndOutOfOrder) {
  std::string data =
      "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
      "<row><c><v>10</v></c></row><row r=\"9\"><c r=\"C9\"><v>3</v></c><c r=\"A9\"><v>1</v></c></row>"
      "<row r=\"4\"><c r=\"B4\"><v>4</v></c></row>";
  ASSERT_TRUE(read(minimalPackage(sheet(data))).ok);
  EXPECT_EQ(cell(0, 0), "n:1");
  EXPECT_EQ(cell(0, 1), "n:2");
  EXPECT_EQ(cell(0, 4), "n:5");
  EXPECT_EQ(cell(0, 5), "n:6");
  EXPECT_EQ(cell(1, 0), "n:10");
  EXPECT_EQ(cell(8, 2), "n:3");
  EXPECT_EQ(cell(8, 0), "n:1");
  EXPECT_EQ(cell(3, 1), "n:4");
  // The package writes eight cells. A lower count would mean that one overwrote another, for
  // example when row 4 arrives after row 9.
  EXPECT_EQ(cells().cellCount(), 8u);
}

// The text of a shared formula is written once, at its first cell, and the others name the group
// by si. The reader has to shift the relative references for each of them: one row down, A1*2
// becomes A2*2.
TEST_F(XlsxReadTest, ExpandsSharedFormulasAndKeepsArrays) {
  std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
      "<c r=\"C3\"><f t=\"shared\" si=\"7\"/><v>8</v></c></row>"
      "<row r=\"5\"><c r=\"A5\"><f t=\"array\" ref=\"A5:B5\">A1:B1*10</f><v>10</v></c><c r=\"B5\"><v>20</v></c>"
      "<c r=\"C5\"><f>SUM(A1:A3)+IFERROR(1/0,0)</f><v>6</v></c><c r=\"D5\"><f>NoSuchFunction(1)</f><v>9</v></c></row>";
  XlsxReadResult result = read(minimalPackage(sheet(data)));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(formula(0, 1), "=A1*2");
  EXPECT_EQ(formula(1, 1), "=A2*2");
  EXPECT_EQ(formula(2, 1), "=A3*2");
  EXPECT_EQ(cell(2, 1), "n:6");
  EXPECT_EQ(formula(2, 2), "");  // a group the sheet does not hold: the value alone
  EXPECT_EQ(cell(2, 2), "n:8");
  EXPECT_EQ(formula(4, 0), "=A1:B1*10");  // both cells show the array's formula
  EXPECT_EQ(formula(4, 1), "=A1:B1*10");
  // B5 has no formula element of its own. It becomes a formula cell because it lies within the
  // array's ref A5:B5.
  EXPECT_EQ(cells().lookup(4, 1)->type(), model::xlCellTypeNumberFormula);
  // IFERROR is not among the functions of the binary format, so it is shown with the _xlfn.
  // prefix.
  EXPECT_EQ(formula(4, 2), "=SUM(A1:A3)+_xlfn.IFERROR(1/0,0)");
  // The unknown function cannot be compiled, so the formula is dropped and the stored result 9
  // remains as a plain number, which the type below confirms.
  EXPECT_EQ(formula(4, 3), "");
  EXPECT_EQ(cells().lookup(4, 3)->type(), model::xlCellTypeFloat);
}

// Elements must be matched by namespace and local name, not by prefix. The workbook uses x, the
// sheet uses y, and one cell switches to a default namespace in the middle of a prefixed row.
TEST_F(XlsxReadTest, ReadsStrictNamespacesUnderAnyPrefix) {
  const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  std::string workbook = "<x:workbook xmlns:x=\"" + strict + "\" xmlns:q=\"" + rel +
                         "\"><x:workbookPr date1904=\"true\"/><x:sheets><x:sheet name=\"Strict\" sheetId=\"1\" "
                         "q:id=\"rId1\"/></x:sheets></x:workbook>";
  std::string data = "<y:worksheet xmlns:y=\"" + strict +
                     "\"><y:sheetData><y:row r=\"2\"><y:c r=\"B2\" t=\"d\"><y:v>1904-01-02</y:v></y:c>"
                     "<c xmlns=\"" + strict + "\" r=\"C2\"><v>3</v></c></y:row></y:sheetData></y:worksheet>";
  XlsxReadResult result = read(minimalPackage(data, {}, workbook));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(book.Worksheets.at(0).Name, "Strict");
  EXPECT_EQ(book.DateSystem1904, 1);
  // In the 1904 date system 1 January 1904 is day 0, so 2 January is 1. The workbook setting must
  // therefore be known when the sheet's dates are converted.
  EXPECT_EQ(cell(1, 1), "n:1");
  EXPECT_EQ(cell(1, 2), "n:3");
}

// Both sheets point to rId1, so the same part is read twice, once for each. This keeps the package
// small while the workbook settings still have two sheets to tell apart.
TEST_F(XlsxReadTest, ReadsWorkbookAndSheetSettings) {
  std::string workbook = std::string("<workbook xmlns=\"") + kMain +
                         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
                         "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\" state=\"hidden\"/>"
                         "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId1\" state=\"veryHidden\"/></sheets>"
                         "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Two!$A$1:$B$2"
                         "</definedName><definedName name=\"Total\">One!$A$1</definedName></definedNames></workbook>";
  // The first merged range lies within the columns kept and the second does not. The hyperlink has
  // a location and no relationship, which makes it a link within the workbook.
  std::string after =
      "<mergeCells><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"XFD1:XFD2\"/></mergeCells>"
      "<hyperlinks><hyperlink ref=\"C1\" location=\"Two!A1\" display=\"go\"/></hyperlinks>";
  std::string data = "<row r=\"3\" ht=\"30\" customHeight=\"1\"><c r=\"A3\"><f>Total*2</f><v>2</v></c></row>";
  std::string withCols = std::string("<worksheet xmlns=\"") + kMain + "\"><cols><col min=\"2\" max=\"3\" width=\"20.5\" hidden=\"1\"/>"
                         "</cols><sheetData>" + data + "</sheetData>" + after + "</worksheet>";
  XlsxReadResult result = read(minimalPackage(withCols, {}, workbook));
  ASSERT_TRUE(result.ok) << result.problem;
  ASSERT_EQ(book.Worksheets.size(), 2u);
  EXPECT_EQ(book.Worksheets.at(0).Visible, model::xlSheetHidden);
  EXPECT_EQ(book.Worksheets.at(1).Visible, model::xlSheetVeryHidden);
  EXPECT_EQ(book.WorkbookWindow.SelectedWorksheet, 1);
  ASSERT_EQ(book.formulaLinks->names.size(), 2u);
  EXPECT_TRUE(book.formulaLinks->names[0].builtIn);
  // The _xlnm. prefix marks a built-in name in the XML; it is removed from the stored name and
  // kept as the builtIn flag. localSheetId 1 becomes sheet 2, because the model counts from 1.
  EXPECT_EQ(book.formulaLinks->names[0].name, "Print_Area");
  EXPECT_EQ(book.formulaLinks->names[0].sheet, 2);
  EXPECT_EQ(formula::nameFormula(book, 0), "=Two!$A$1:$B$2");
  // The cell uses a name that the workbook part defines, so the names have to be in place before
  // the sheet's formulas are compiled.
  EXPECT_EQ(formula(2, 0), "=Total*2");
  const model::CWorksheet& first = book.Worksheets.at(0);
  ASSERT_EQ(first.MergedCells.size(), 1u);  // the range past column IV is left out
  EXPECT_EQ(first.MergedCells.at(0).LastRow, 1);
  ASSERT_EQ(first.Hyperlinks.size(), 1u);
  EXPECT_EQ(first.Hyperlinks.at(0).SubAddress, "Two!A1");
  EXPECT_EQ(first.Hyperlinks.at(0).Type, model::xlHyperlinkWorkbook);
  ASSERT_EQ(first.ColumnFormats.size(), 1u);
  // min and max count columns from 1, the model from 0, so columns 2 to 3 become 1 to 2. The
  // merged range's last row shifts the same way.
  EXPECT_EQ(first.ColumnFormats.at(0).FirstCol, 1);
  EXPECT_EQ(first.ColumnFormats.at(0).LastCol, 2);
  EXPECT_DOUBLE_EQ(first.ColumnFormats.at(0).Width, 20.5);
  ASSERT_EQ(first.RowFormats.size(), 1u);
  EXPECT_DOUBLE_EQ(first.RowFormats.at(0).Height, 30);
}

// A cell points to a cellXfs entry by its s attribute, and that entry points to the font, fill,
// border and number format by index. The test follows the second entry through each of these
// links.
TEST_F(XlsxReadTest, ReadsNumberFormatsFontsAndCellFormats) {
  std::string styles = std::string("<styleSheet xmlns=\"") + kMain +
                       "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000&quot;kg&quot;\"/></numFmts>"
                       "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><i/><u val=\"double\"/>"
                       "<sz val=\"14\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/></font></fonts>"
                       "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
                       "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/></patternFill></fill></fills>"
                       "<borders><border><left/><right/></border><border><left style=\"thick\"><color indexed=\"12\"/></left>"
                       "</border></borders><cellXfs><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"164\" fontId=\"1\" "
                       "fillId=\"2\" borderId=\"1\"><alignment horizontal=\"center\" wrapText=\"1\"/><protection locked=\"0\"/>"
                       "</xf></cellXfs></styleSheet>";
  XlsxReadResult result = read(minimalPackage(sheet("<row><c s=\"1\"><v>1</v></c></row>"), {}, {}, styles));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(book.NumberFormats.at(164), "0.000\"kg\"");
  ASSERT_EQ(book.XFonts.size(), 2u);
  const model::CXFont& font = book.XFonts.at(1);
  EXPECT_EQ(font.Name, "Arial");
  // The height is held in twips, so the size in points is multiplied before it is compared.
  EXPECT_EQ(font.Height, 14 * model::kTwipsPerPoint);
  EXPECT_EQ(font.Style, model::xlFontStyleBold | model::xlFontStyleItalic);
  EXPECT_EQ(font.Underline, 2);
  EXPECT_EQ(font.ColorIndex, model::NearestColorIndex(0x0000FF));
  ASSERT_EQ(book.CellFormats.size(), 2u);
  const model::CXFormat& format = book.CellFormats.at(1);
  EXPECT_EQ(format.NumberFormatIndex, 164);
  EXPECT_EQ(format.FontIndex, 1);
  EXPECT_EQ(format.HorizAlignment, 2);
  EXPECT_EQ(format.TextControl, 1);
  EXPECT_EQ(format.CellProtection, 0);
  EXPECT_EQ(format.Interior.Pattern, 1);
  EXPECT_EQ(format.Interior.PatternColorIndex, 10);
  EXPECT_EQ(format.Borders[model::xlEdgeLeft].LineStyle, 5);
  EXPECT_EQ(format.Borders[model::xlEdgeLeft].ColorIndex, 12);
  EXPECT_EQ(cells().lookup(0, 0)->formatIndex(), 1);
}

// The binary format skips font index 4, so fonts from the fifth on move up by one. The ids 3, 4
// and 5 in the XML become 3, 5 and 6, and the cell formats must follow the move.
TEST_F(XlsxReadTest, PlacesFontsAsTheBinaryFormatNumbersThem) {
  std::string fonts;
  for (int i = 0; i < 6; ++i) fonts += "<font><sz val=\"" + std::to_string(10 + i) + "\"/><name val=\"F" + std::to_string(i) + "\"/></font>";
  std::string styles = std::string("<styleSheet xmlns=\"") + kMain + "\"><fonts>" + fonts +
                       "</fonts><cellXfs><xf fontId=\"3\"/><xf fontId=\"4\"/><xf fontId=\"5\"/></cellXfs></styleSheet>";
  ASSERT_TRUE(read(minimalPackage(sheet(""), {}, {}, styles)).ok);
  ASSERT_EQ(book.XFonts.size(), 7u);  // the placeholder at 4, as no BIFF font index names it
  // Comparing by font name shows that each format still reaches the font it named, whatever index
  // that font now has.
  for (std::size_t xf = 0; xf < 3; ++xf) {
    const model::CXFont& font = book.XFonts.at(static_cast<std::size_t>(book.CellFormats.at(xf).FontIndex));
    EXPECT_EQ(font.Name, "F" + std::to_string(xf + 3));
    EXPECT_TRUE(model::CXFonts::writtenToFile(static_cast<std::size_t>(book.CellFormats.at(xf).FontIndex)));
  }
}

// Hostile packages: each a clean error naming the reason, or a sound read, in bounded
// time and memory.
TEST_F(XlsxReadTest, RefusesHostilePackagesCleanly) {
  // The whole document type declaration is refused, so the entity is never defined and its
  // expansion never begins. The external entity below is stopped at the same point, before a path
  // could be opened.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>" +
                       sheet("<row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row>");
  std::string external = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                         sheet("<row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row>");
  std::string deep = std::string("<worksheet xmlns=\"") + kMain + "\">";
  // The elements are never closed, so the document is also malformed. The expected message shows
  // that the depth limit is met first, long before the end of the input.
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  struct Case {
    const char* what;
    std::string package;
    const char* message;
  };
  // Each case names a piece of the message it expects, because a read that fails for a different
  // reason would otherwise pass. The cases reach different stages: the ZIP container, the workbook
  // part and the XML of a sheet.
  const Case cases[] = {
      {"entity expansion", minimalPackage(laughs), "document type declaration"},
      {"external entity", minimalPackage(external), "document type declaration"},
      {"deep nesting", minimalPackage(deep), "nested deeper"},
      {"not XML", minimalPackage("<worksheet><row></worksheet>"), "line 1"},
      {"no workbook", qvorn::testing::ZipBuilder().add("a.txt", "text").build(), "no workbook part"},
      {"not a ZIP", "PK\x03\x04 but nothing else", "not a ZIP package"},
  };
  for (const Case& c : cases) {
    XlsxReadResult result = read(c.package);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_NE(result.problem.find(c.message), std::string::npos) << c.what << ": " << result.problem;
  }
}

// A sheet that refuses the read ends the parsing of the sheets after it (their work
// would be thrown away), while the error reported stays the first sheet's in sheet order
// however many threads parse them.
TEST_F(XlsxReadTest, LeavesTheSheetsAfterARefusedOneUnparsed) {
  const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string rows;
  for (int r = 0; r < 200; ++r) rows += "<row><c><v>1</v></c></row>";
  std::string refused = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"e\">]>" + sheet(rows);
  qvorn::testing::PackageExtras extras;
  // The ids become rId12 and rId13, which keeps them apart from the rId1 of the first sheet. The
  // workbook below must use the same numbers.
  for (int n = 2; n <= 3; ++n) {
    extras.workbookRelationships += "<Relationship Id=\"rId" + std::to_string(10 + n) + "\" Type=\"" + office +
                                    "/worksheet\" Target=\"worksheets/sheet" + std::to_string(n) + ".xml\"/>";
  }
  const std::string workbook = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + office +
                               "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" "
                               "sheetId=\"2\" r:id=\"rId12\"/><sheet name=\"C\" sheetId=\"3\" r:id=\"rId13\"/>"
                               "</sheets></workbook>";
  struct Case {
    std::string third;
    unsigned threads;
    bool thirdLeftEmpty;
  };
  // The second and third cases make the last sheet malformed too, so two sheets could report an
  // error and the one from the second must win. With four threads the third sheet may have been
  // started already, so nothing is claimed about its cells.
  const Case cases[] = {
      {sheet(rows), 1, true},
      {"<worksheet><row></worksheet>", 1, true},
      {"<worksheet><row></worksheet>", 4, false},  // may be parsing beside the second
  };
  for (const Case& c : cases) {
    extras.parts = {{"xl/worksheets/sheet2.xml", refused}, {"xl/worksheets/sheet3.xml", c.third}};
    XlsxReadOptions options;
    options.threads = c.threads;
    XlsxReadResult result = read(qvorn::testing::packageWith(sheet(rows), extras, workbook), options);
    ASSERT_FALSE(result.ok) << c.threads;
    EXPECT_NE(result.problem.find("sheet2.xml"), std::string::npos) << result.problem;
    EXPECT_NE(result.problem.find("document type declaration"), std::string::npos) << result.problem;
    // The worksheets exist even though the read failed, which is what allows the cell counts below
    // to be taken. This must be an assertion, as cells(2) needs a third sheet.
    ASSERT_EQ(book.Worksheets.size(), 3u);
    EXPECT_EQ(cells(0).cellCount(), 200u) << c.threads;  // a sheet before the refused one is parsed whole
    if (c.thirdLeftEmpty) {
      EXPECT_EQ(cells(2).cellCount(), 0u) << c.threads;
    }
  }
}

// The full grid would be 1048576 rows by 16384 columns, about 17 billion cells, and both the
// dimension and the first cell name its far corner. Storage must follow the cells that are kept,
// not these references.
TEST_F(XlsxReadTest, ReadsWholeGridReferencesWithoutAllocatingTheGrid) {
  // ZZZZ1 is no valid column, so it counts as a cell without a reference and lands in B1 after A1.
  // IW is column 257, the first one past the 256 kept, so it tests the edge exactly.
  std::string data = "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row><row r=\"1\"><c r=\"A1\"><v>2</v></c>"
                     "<c r=\"ZZZZ1\"><v>4</v></c><c r=\"IW1\"><v>3</v></c></row>";
  std::string withDimension = std::string("<worksheet xmlns=\"") + kMain +
                              "\"><dimension ref=\"A1:XFD1048576\"/><sheetData>" + data + "</sheetData></worksheet>";
  XlsxReadResult result = read(minimalPackage(withDimension));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(cell(0, 0), "n:2");
  EXPECT_EQ(cells().cellCount(), 2u);  // the bad reference follows A1; the rest lie past the grid
  EXPECT_EQ(cell(0, 1), "n:4");
  EXPECT_FALSE(result.warnings.empty());
}

// The sheet XML grows to at least 24 MiB, three times the limit of 8 MiB set for one entry. Such
// repetitive text packs into very little, so the limit has to apply to the unpacked size.
TEST_F(XlsxReadTest, StopsAZipBombAtTheLimits) {
  std::string cellsXml;
  cellsXml.reserve(std::size_t{24} << 20);
  while (cellsXml.size() < (std::size_t{24} << 20)) cellsXml += "<row><c><v>0</v></c></row>";
  XlsxReadOptions options;
  options.limits.maxEntrySize = std::size_t{8} << 20;
  XlsxReadResult result = read(minimalPackage(sheet(cellsXml)), options);
  EXPECT_FALSE(result.ok);
  // The message must name the setting that raises the limit, so a user with a large but genuine
  // file knows what to change.
  EXPECT_NE(result.problem.find("QVORN_ZIP_MAX_ENTRY"), std::string::npos) << result.problem;
}

// The directory of a ZIP file stands at its end, so any shortened copy has lost part of it and
// must be refused with a reason. Steps of seven bytes keep the test quick while cutting at many
// different places.
TEST_F(XlsxReadTest, EveryCutOfAPackageIsAnErrorOrARead) {
  std::string package = minimalPackage(sheet("<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>x</t></is></c></row>"));
  for (std::size_t size = 0; size < package.size(); size += 7) {
    XlsxReadResult result = read(package.substr(0, size));
    EXPECT_FALSE(result.ok) << size;
    EXPECT_FALSE(result.problem.empty()) << size;
  }
  // The uncut package has to read well, or the failures above would prove nothing about the cuts.
  EXPECT_TRUE(read(package).ok);
}

}  // namespace
}  // namespace qvorn::xlsx
