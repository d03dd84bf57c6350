// The .xlsx reader on a sheet's views and print settings, the workbook's window and
// calculation settings, comments, the core properties the model keeps, and a VBA
// project it does not keep, from packages built here.

#include <gtest/gtest.h>

#include <string>

#include "xlsx_read_fixture.h"

namespace qvorn::xlsx {
namespace {

using qvorn::testing::minimalPackage;
using qvorn::testing::PackageExtras;
using qvorn::testing::packageWith;

// The closing slash lets a relationship type be made by appending its last word, such as
// "comments"; where the bare namespace is wanted, the slash is cut off again.
const std::string kOffice = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The row data is left empty and splits the settings in two, as the schema fixes the order of a
// worksheet's children: sheetPr and sheetViews go before it, margins, page setup and breaks after
// it.
std::string sheetAround(const std::string& before, const std::string& after) {
  return std::string("<worksheet xmlns=\"") + kMain + "\">" + before + "<sheetData/>" + after + "</worksheet>";
}

// Holds one sheet, bound to the relationship rId1. The r prefix must be declared with the
// namespace exactly, hence kOffice without its slash. Window settings go before the sheets
// element, calcPr and externalReferences after it.
std::string workbookWith(const std::string& before, const std::string& after = {}) {
  return std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kOffice.substr(0, kOffice.size() - 1) + "\">" +
         before + "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + after + "</workbook>";
}

// Compares whole panes and selection lists, so a field that should have stayed at its default
// fails as well as one read wrongly. Rows and columns in the model count from 0: the top left cell
// C4 of the first case is row 3, column 2.
TEST_F(XlsxReadTest, ReadsTheSheetViewItsPaneAndSelections) {
  struct Case {
    const char* view;
    model::CPane pane;
    std::vector<model::CSelection> selections;
  };
  using Range = model::CSelectionRange;
  // In the frozen case the splits are counts of rows and columns, 3 and 2. In the split case they
  // are lengths, turned from twips to points by dividing by 20: 600 becomes 30 and 2400 becomes
  // 120. Panes are numbered 0 for bottomRight, 1 for topRight and 3 for the upper left. The range
  // IV70000:IX70001 lies below the model's last row, 65536, so only two of the three ranges stay,
  // and activeCellId 1 still points at E7.
  const Case cases[] = {
      {"<sheetView workbookViewId=\"0\"><pane xSplit=\"2\" ySplit=\"3\" topLeftCell=\"C4\" activePane=\"bottomRight\" "
       "state=\"frozen\"/><selection pane=\"topRight\" activeCell=\"C1\" sqref=\"C1\"/><selection pane=\"bottomRight\" "
       "activeCell=\"E7\" activeCellId=\"1\" sqref=\"A5:B6 E7 IV70000:IX70001\"/></sheetView>",
       {model::xlPaneFrozen, 0, 3, 2, 0, 0, 3, 2},
       {{1, 0, 2, 0, {Range{0, 0, 2, 2}}}, {0, 6, 4, 1, {Range{4, 5, 0, 1}, Range{6, 6, 4, 4}}}}},
      // Split panes are placed in twips; the active pane defaults to the upper left.
      {"<sheetView workbookViewId=\"0\"><pane xSplit=\"2400\" ySplit=\"600\" topLeftCell=\"B5\"/>"
       "<selection activeCell=\"B2\" sqref=\"B2:C3\"/></sheetView>",
       {model::xlPaneSplit, 3, 0, 0, 30, 120, 4, 1},
       {{3, 1, 1, 0, {Range{1, 2, 1, 2}}}}},
      // A pane that splits nothing is none; the selection's active cell without ranges is its range.
      {"<sheetView workbookViewId=\"0\"><pane xSplit=\"0\" ySplit=\"0\" state=\"frozen\"/>"
       "<selection activeCell=\"D4\"/></sheetView>",
       {model::xlPaneNone, 3, 0, 0, 0, 0, 0, 0},
       {{3, 3, 3, 0, {Range{3, 3, 3, 3}}}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(read(minimalPackage(sheetAround(std::string("<sheetViews>") + c.view + "</sheetViews>", {}))).ok) << c.view;
    // Taken anew in each round, since read() resets the book and a reference from the round before
    // could not be relied on.
    const model::CWorksheetWindow& window = book.Worksheets.at(0).WorksheetWindow;
    EXPECT_EQ(window.Pane, c.pane) << c.view;
    EXPECT_EQ(window.Selections, c.selections) << c.view;
  }
}

// Two rivals compete with the sheet's own first view: a second sheetView with another zoom, and a
// custom view that carries its own copies of elements the sheet may have.
TEST_F(XlsxReadTest, ReadsTheWindowsFlagsAndZoomAndPassesOverCustomViews) {
  std::string views =
      "<sheetViews><sheetView showGridLines=\"0\" showRowColHeaders=\"false\" showZeros=\"0\" tabSelected=\"1\" "
      "showOutlineSymbols=\"0\" defaultGridColor=\"0\" colorId=\"10\" view=\"pageBreakPreview\" topLeftCell=\"B3\" "
      "zoomScale=\"85\" zoomScaleSheetLayoutView=\"70\" showFormulas=\"1\" workbookViewId=\"0\"/>"
      "<sheetView zoomScale=\"200\" workbookViewId=\"1\"/></sheetViews>";
  // Pane, selection, row break, margins and header have the same element names here as directly
  // under the worksheet, so a reader that went by name alone and ignored the parent would take
  // them for the sheet's.
  std::string custom =
      "<customSheetViews><customSheetView guid=\"{1}\" scale=\"50\"><pane xSplit=\"1\" state=\"frozen\"/>"
      "<selection activeCell=\"Z9\" sqref=\"Z9\"/><rowBreaks count=\"1\"><brk id=\"5\" max=\"255\" man=\"1\"/></rowBreaks>"
      "<pageMargins left=\"9\" right=\"9\" top=\"9\" bottom=\"9\" header=\"9\" footer=\"9\"/>"
      "<headerFooter><oddHeader>custom</oddHeader></headerFooter></customSheetView></customSheetViews>";
  ASSERT_TRUE(read(minimalPackage(sheetAround(views, custom))).ok);
  const model::CWorksheet& s = book.Worksheets.at(0);
  const model::CWorksheetWindow& w = s.WorksheetWindow;
  // The order follows the member list, not the XML. "false" and "0" both read as 0, and
  // defaultGridColor="0" clears the automatic color beside the index 10 that colorId gives.
  EXPECT_EQ(std::vector<std::int32_t>({w.DisplayFormulas, w.DisplayGridlines, w.DisplayHeadings, w.DisplayZeros, w.TabSelected,
                                       w.DisplayOutline, w.UseAutomaticGridlineColor, w.GridlineColorIndex}),
            std::vector<std::int32_t>({1, 0, 0, 0, 1, 0, 0, 10}));
  EXPECT_EQ(w.View, model::xlPageBreakPreview);
  // topLeftCell B3 counted from 0 is row 2, column 1.
  EXPECT_EQ(w.ScrollRow, 2);
  EXPECT_EQ(w.ScrollColumn, 1);
  EXPECT_EQ(w.NormalViewZoom, 85);  // the first view's, not the second's
  EXPECT_EQ(s.Zoom, 85);
  // The preview has a zoom of its own, from zoomScaleSheetLayoutView; zoomScale stays with the
  // normal view even though this sheet is shown in page break preview.
  EXPECT_EQ(w.PageBreakPreviewZoom, 70);
  EXPECT_EQ(w.Pane.Type, model::xlPaneNone);  // the custom view's pane is not the sheet's
  EXPECT_TRUE(w.Selections.empty());
  EXPECT_EQ(s.HPageBreaks.size(), 0u);
  // Comparing with a freshly built setup catches anything leaking from the custom view, be it a
  // margin of 9 or the header text.
  EXPECT_EQ(s.PageSetup, model::CPageSetup{});
}

// The print settings are spread over several elements on both sides of the row data, and this
// checks that they meet in one PageSetup, with outline settings and breaks going to their own
// members of the sheet.
TEST_F(XlsxReadTest, ReadsPrintSettingsMarginsHeadersAndBreaks) {
  std::string pr = "<sheetPr><outlinePr summaryBelow=\"0\" summaryRight=\"false\" applyStyles=\"1\"/>"
                   "<pageSetUpPr fitToPage=\"1\"/></sheetPr>";
  // Values past the model's limits are mixed in on purpose: a negative footer margin, a break at
  // row 2000000, and break ends at 16383 and 1048575, which are the last column and row of the
  // package's larger grid.
  std::string after =
      "<printOptions horizontalCentered=\"1\" verticalCentered=\"true\" headings=\"1\" gridLines=\"1\"/>"
      "<pageMargins left=\"0.5\" right=\"1\" top=\"0.25\" bottom=\"2\" header=\"0\" footer=\"-3\"/>"
      "<pageSetup paperSize=\"8\" scale=\"55\" firstPageNumber=\"7\" fitToWidth=\"2\" fitToHeight=\"0\" "
      "pageOrder=\"overThenDown\" orientation=\"landscape\" blackAndWhite=\"1\" draft=\"1\" cellComments=\"atEnd\" "
      "useFirstPageNumber=\"1\" horizontalDpi=\"300\" verticalDpi=\"1200\" copies=\"3\"/>"
      "<headerFooter><oddHeader>&amp;LLeft &amp;&amp; more&amp;CMiddle&amp;RRight</oddHeader>"
      "<oddFooter>&amp;CPage &amp;P</oddFooter></headerFooter>"
      "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"10\" max=\"16383\" man=\"1\"/><brk id=\"2000000\" man=\"1\"/>"
      "<brk id=\"20\" min=\"3\" max=\"7\" man=\"1\"/></rowBreaks>"
      "<colBreaks count=\"1\"><brk id=\"4\" max=\"1048575\" man=\"1\"/></colBreaks>";
  XlsxReadResult result = read(minimalPackage(sheetAround(pr, after)));
  ASSERT_TRUE(result.ok) << result.problem;
  const model::CWorksheet& s = book.Worksheets.at(0);
  const model::CPageSetup& p = s.PageSetup;
  // fitToPage in sheetPr decides this, not pageSetup. The scale of 55 is still kept in
  // ScalingFactor, so both ways of sizing survive the read.
  EXPECT_EQ(p.PrintZoom, model::xlFitToPages);
  EXPECT_EQ(s.OutlineSettings.SummaryRow, model::xlOutlineAbove);
  EXPECT_EQ(s.OutlineSettings.SummaryColumn, model::xlOutlineLeft);
  EXPECT_EQ(s.OutlineSettings.AutomaticStyles, 1);
  EXPECT_EQ(std::vector<std::int32_t>({p.CenterHorizontally, p.CenterVertically, p.PrintHeadings, p.PrintGridlines}),
            std::vector<std::int32_t>({1, 1, 1, 1}));
  // One inch is 72 points, so 0.5 gives 36 and 0.25 gives 18.
  EXPECT_DOUBLE_EQ(p.LeftMargin, 36);  // inches as points
  EXPECT_DOUBLE_EQ(p.RightMargin, 72);
  EXPECT_DOUBLE_EQ(p.TopMargin, 18);
  EXPECT_DOUBLE_EQ(p.BottomMargin, 144);
  // Zero is a margin like any other and must not be mistaken for a missing one; only the negative
  // footer falls back.
  EXPECT_DOUBLE_EQ(p.HeaderMargin, 0);
  EXPECT_DOUBLE_EQ(p.FooterMargin, model::CPageSetup{}.FooterMargin);  // a negative margin kept as the default
  EXPECT_EQ(p.PageSize, 8);
  EXPECT_EQ(p.ScalingFactor, 55);
  EXPECT_EQ(p.FirstPageNumber, 7);
  // useFirstPageNumber="1" turns automatic numbering off, which is what makes the 7 above count.
  EXPECT_EQ(p.AutoPageNumber, 0);
  EXPECT_EQ(p.FitToPagesWide, 2);
  EXPECT_EQ(p.FitToPagesTall, 0);
  EXPECT_EQ(p.PrintOrder, model::xlOverThenDown);
  EXPECT_EQ(p.PrintOrientation, model::xlLandscape);
  EXPECT_EQ(p.BlackAndWhite, 1);
  EXPECT_EQ(p.DraftQuality, 1);
  EXPECT_EQ(p.PrintComments, model::xlPrintWorksheetEnd);
  EXPECT_EQ(p.PrintResolution, 300);
  EXPECT_EQ(p.PrintVResolution, 1200);
  EXPECT_EQ(p.PrintCopies, 3);
  // The package holds one string for all three sections, cut at &L, &C and &R. XML escapes are
  // undone first, so "&amp;&amp;" arrives as "&&" and stays doubled, just as the page code &P
  // stays a code in the footer.
  EXPECT_EQ(p.LeftHeader, "Left && more");
  EXPECT_EQ(p.CenterHeader, "Middle");
  EXPECT_EQ(p.RightHeader, "Right");
  EXPECT_EQ(p.CenterFooter, "Page &P");
  ASSERT_EQ(s.HPageBreaks.size(), 2u);  // the one past the grid is left out, and counted
  // The end at 16383 is cut to 255, the model's last column, and an absent min means 0. The next
  // break already fits and keeps its 3 to 7.
  EXPECT_EQ(s.HPageBreaks.at(0), (model::CHPageBreak{10, {}, 0, 255}));
  EXPECT_EQ(s.HPageBreaks.at(1), (model::CHPageBreak{20, {}, 3, 7}));
  ASSERT_EQ(s.VPageBreaks.size(), 1u);
  // Cut the same way along the other axis, from 1048575 to the last row, 65535.
  EXPECT_EQ(s.VPageBreaks.at(0), (model::CVPageBreak{4, {}, 0, 65535}));
  // Only the dropped break is reported; shortening the ends of the others gives no warning.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0], "page breaks past the model's grid left out");
}

// Reads two workbooks in turn. The first sets the window and calculation settings away from the
// usual, the second leaves nearly all of them unsaid.
TEST_F(XlsxReadTest, ReadsTheWorkbookWindowAndCalculationSettings) {
  std::string book_ = workbookWith(
      "<workbookPr saveExternalLinkValues=\"0\"/><bookViews><workbookView visibility=\"hidden\" minimized=\"1\" "
      "showHorizontalScroll=\"0\" showVerticalScroll=\"false\" showSheetTabs=\"0\" xWindow=\"240\" yWindow=\"-60\" "
      "windowWidth=\"20000\" windowHeight=\"8000\" tabRatio=\"250\"/><workbookView xWindow=\"0\"/></bookViews>",
      "<calcPr calcId=\"0\" calcMode=\"manual\" refMode=\"R1C1\" iterate=\"1\" iterateCount=\"7\" iterateDelta=\"0.5\" "
      "fullPrecision=\"0\" calcOnSave=\"0\"/>");
  ASSERT_TRUE(read(minimalPackage(sheetAround({}, {}), {}, book_)).ok);
  const model::CWorkbookWindow& w = book.WorkbookWindow;
  EXPECT_EQ(w.Visible, 0);
  EXPECT_EQ(w.WindowState, model::xlMinimized);
  EXPECT_EQ(std::vector<std::int32_t>({w.DisplayHorizontalScrollBar, w.DisplayVerticalScrollBar, w.DisplayWorkbookTabs}),
            std::vector<std::int32_t>({0, 0, 0}));
  // Twips become points by dividing by 20: 240 gives 12, and -60 gives -3, so the sign is kept.
  // The second workbookView, with xWindow 0, does not replace the first.
  EXPECT_EQ(std::vector<std::int32_t>({w.Left, w.Top, w.Width, w.Height}), std::vector<std::int32_t>({12, -3, 1000, 400}));
  // tabRatio counts in thousandths, so 250 is a quarter.
  EXPECT_DOUBLE_EQ(w.TabRatio, 0.25);
  EXPECT_EQ(book.SaveLinkValues, 0);
  EXPECT_EQ(book.Calculation, 0);
  EXPECT_EQ(book.ReferenceStyle, 0);
  EXPECT_EQ(book.Iteration, 1);
  EXPECT_EQ(book.MaxIterations, 7);
  EXPECT_DOUBLE_EQ(book.MaxChange, 0.5);
  // The model keeps the opposite of the attribute: fullPrecision="0" sets this to 1.
  EXPECT_EQ(book.PrecisionAsDisplayed, 1);
  EXPECT_EQ(book.CalculateBeforeSave, 0);

  // A calcPr with nothing said is automatic, full precision, computed before saving.
  ASSERT_TRUE(read(minimalPackage(sheetAround({}, {}), {}, workbookWith({}, "<calcPr calcId=\"1\" calcMode=\"auto\"/>"))).ok);
  // Each of these six values is the reverse of what the first workbook left, so a setting that
  // outlived the reset would show here.
  EXPECT_EQ(std::vector<std::int32_t>({book.Calculation, book.ReferenceStyle, book.Iteration, book.PrecisionAsDisplayed,
                                       book.CalculateBeforeSave, book.SaveLinkValues}),
            std::vector<std::int32_t>({1, 1, 0, 0, 1, 1}));
}

// The comments part sits in an unusual folder and uses a namespace prefix, so it is found only by
// following the sheet's relationship and matched only by namespace. The target
// "../notes/Notes1.xml" is resolved from xl/worksheets, which gives xl/notes/Notes1.xml.
TEST_F(XlsxReadTest, ReadsCommentsThroughTheSheetsRelationships) {
  PackageExtras extras;
  extras.parts = {
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId7\" Type=\"" + kOffice + "comments\" Target=\"../notes/Notes1.xml\"/></Relationships>"},
      {"xl/notes/Notes1.xml",
       std::string("<x:comments xmlns:x=\"") + kMain + "\"><x:authors><x:author>Ann</x:author></x:authors><x:commentList>"
       "<x:comment ref=\"B3\" authorId=\"0\"><x:text><x:r><x:rPr><x:b/></x:rPr><x:t>Ann:</x:t></x:r><x:r>"
       "<x:t xml:space=\"preserve\">\nsee _x0041_ here</x:t></x:r><x:rPh sb=\"0\" eb=\"1\"><x:t>yomi</x:t></x:rPh>"
       "</x:text></x:comment>"
       "<x:comment ref=\"A1\" authorId=\"0\"><x:text><x:t>plain</x:t></x:text></x:comment>"
       "<x:comment ref=\"IW1\" authorId=\"0\"><x:text><x:t>past the grid</x:t></x:text></x:comment>"
       "<x:comment ref=\"nowhere\"><x:text><x:t>no cell</x:t></x:text></x:comment>"
       "</x:commentList></x:comments>"}};
  XlsxReadResult result = read(packageWith(sheetAround({}, {}), extras));
  ASSERT_TRUE(result.ok) << result.problem;
  const model::CComments& comments = book.Worksheets.at(0).Comments;
  // Two of the four remain: IW1 is one column past IV, the model's last, and "nowhere" names no
  // cell.
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments.at(0).Row, 2);
  EXPECT_EQ(comments.at(0).Col, 1);
  // The text runs are joined in order, the escape _x0041_ becomes the letter A, and the phonetic
  // run "yomi" is left out because it is a reading aid and not part of the text.
  EXPECT_EQ(comments.at(0).Text, "Ann:\nsee A here");
  EXPECT_EQ(comments.at(1).Text, "plain");
  EXPECT_EQ(result.warnings, std::vector<std::string>{"comments past the model's grid left out"});
}

TEST_F(XlsxReadTest, KeepsTheLastUserAndCountsAVbaProject) {
  PackageExtras extras;
  extras.workbookRelationships =
      "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
      "Target=\"vbaProject.bin\"/>";
  // The project's bytes are deliberately not a compound file, and the read must succeed all the
  // same.
  extras.parts = {{"xl/vbaProject.bin", "not a compound file"},
                  {"docProps/core.xml",
                   "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>First</dc:creator>"
                   "<cp:lastModifiedBy>Last _x00E9_</cp:lastModifiedBy></cp:coreProperties>"}};
  ASSERT_TRUE(read(packageWith(sheetAround({}, {}), extras)).ok);
  // Taken from lastModifiedBy and not from the creator. The escape _x00E9_ stands for one
  // character, which is the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(book.UserName, "Last \xC3\xA9");
  EXPECT_EQ(book.passedOver.count(model::ContentKind::VisualBasic), 1u);
}

}  // namespace
}  // namespace qvorn::xlsx

namespace qvorn::xlsx {
namespace {

// Follows a numbered reference the whole way: [1] is the first externalReference, its rId8 leads
// to the link part, and that part's own relationships give the path of the book.
TEST_F(XlsxReadTest, ReadsExternalLinksWithTheirCachesAndCompilesNumberedReferences) {
  PackageExtras extras;
  extras.workbookRelationships = "<Relationship Id=\"rId8\" Type=\"" + kOffice +
                                 "externalLink\" Target=\"externalLinks/externalLink1.xml\"/>";
  extras.parts = {
      {"xl/externalLinks/externalLink1.xml",
       std::string("<externalLink xmlns=\"") + kMain + "\" xmlns:r=\"" + kOffice.substr(0, kOffice.size() - 1) +
           "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/><sheetName val=\"Other Sheet\"/>"
           "</sheetNames><definedNames><definedName name=\"Rate\" refersTo=\"Data!$A$1\"/></definedNames><sheetDataSet>"
           "<sheetData sheetId=\"1\"><row r=\"2\"><cell r=\"B2\" t=\"str\"><v>two</v></cell><cell r=\"A2\"><v>1.5</v>"
           "</cell></row></sheetData><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"b\"><v>1</v></cell>"
           "<cell r=\"C1\" t=\"e\"><v>#DIV/0!</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>"},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"" + kOffice + "externalLinkPath\" Target=\"file:///C:/My%20Books/rates.xls\" TargetMode=\"External\"/>"
       "</Relationships>"}};
  std::string book_ = workbookWith({}, "<externalReferences><externalReference r:id=\"rId8\"/></externalReferences>");
  // This string hides the fixture's cells() within the test. C1 uses [2] although the workbook
  // lists a single external reference.
  std::string cells = sheet("<row r=\"1\"><c r=\"A1\"><f>[1]Data!A1*2</f><v>3</v></c>"
                            "<c r=\"B1\"><f>SUM('[1]Other Sheet'!A1:B2)</f><v>4</v></c><c r=\"C1\"><f>[2]Data!A1</f><v>5</v></c></row>");
  XlsxReadResult result = read(packageWith(cells, extras, book_));
  ASSERT_TRUE(result.ok) << result.problem;
  const model::FormulaLinks& links = *book.formulaLinks;
  const model::ExternalBook* external = nullptr;
  // Looked up by kind, so the test does not depend on where the reader places the external book
  // among the others.
  for (const model::ExternalBook& b : links.books) {
    if (b.kind == model::ExternalBook::Kind::External) external = &b;
  }
  ASSERT_NE(external, nullptr);
  // The path is held in an encoded form: the drive letter follows the two 0x01 bytes, 0x03 stands
  // between folder and file, and %20 has become a space. The literal is split because C is a hex
  // digit and would otherwise be read as part of the second escape.
  EXPECT_EQ(external->fileName, "\x01\x01" "CMy Books\x03rates.xls");
  EXPECT_EQ(external->sheets, (std::vector<std::string>{"Data", "Other Sheet"}));
  EXPECT_EQ(external->names, std::vector<std::string>{"Rate"});
  ASSERT_EQ(external->cache.size(), 2u);
  // The cached sheets stay in the order of the part, where sheetId 1 comes before 0.
  EXPECT_EQ(external->cache[0].sheet, 1);
  ASSERT_EQ(external->cache[0].cells.size(), 2u);  // in row then column order
  EXPECT_EQ(external->cache[0].cells[0].col, 0);
  EXPECT_EQ(external->cache[0].cells[0].number, 1.5);
  EXPECT_EQ(external->cache[0].cells[1].text, "two");
  EXPECT_EQ(external->cache[1].cells[0].kind, model::CachedCell::Kind::Boolean);
  // C1 of the first sheet held #DIV/0!, whose code is 7.
  EXPECT_EQ(external->cache[1].cells[1].errorCode(), 0x07);
  // The number is replaced by the book's full path, and the quotes enclose path, book and sheet
  // together, even though the name Data needs none by itself.
  EXPECT_EQ(formula(0, 0), "='C:\\My Books\\[rates.xls]Data'!A1*2");
  EXPECT_EQ(formula(0, 1), "=SUM('C:\\My Books\\[rates.xls]Other Sheet'!A1:B2)");
  EXPECT_EQ(cell(0, 2), "n:5");  // a link the package does not have: the cached value
  EXPECT_EQ(formula(0, 2), "");
}

}  // namespace
}  // namespace qvorn::xlsx
