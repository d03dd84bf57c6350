// The .xlsx reader on the parts beside the cells, from packages built here: sheet and
// workbook protection, RGB tab colours, AutoFilters with their _FilterDatabase name, data
// validations and conditional formats compiled at their first cell, and rich-text runs
// with their fonts.

#include <gtest/gtest.h>

#include <string>

#include "formula/cell_formula.h"
#include "xlsx_read_fixture.h"

namespace qvorn::xlsx {
namespace {

using qvorn::testing::minimalPackage;

// Builds small packages as XML strings, reads them through the fixture and compares the model left
// in its book with values worked out by hand. The two helpers wrap a test's fragment in a
// one-sheet workbook or in a worksheet with no cells, and minimalPackage packs the parts. A read
// reports ok, a problem text and warnings; several tests pin the exact warning count, so a new
// warning in the reader shows up here. Tests that read more than once reuse the same book and look
// their objects up again after the later read.
std::string workbookXml(const std::string& inside, const std::string& names = {}) {
  return std::string("<workbook xmlns=\"") + kMain +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + inside +
         "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + names + "</workbook>";
}

// The sheetData element stays empty, so whatever a test finds on the sheet comes from the two
// fragments. The order matters: sheetPr belongs before the cells, while protection, filters,
// conditional formats and validations follow them.
std::string sheetWithPr(const std::string& pr, const std::string& after) {
  return std::string("<worksheet xmlns=\"") + kMain + "\">" + pr + "<sheetData/>" + after + "</worksheet>";
}

// In the XML a permission attribute is a lock, so "1" forbids and "0" allows, while the model
// stores the rights that remain. The expected masks are therefore the reverse of the attributes.
TEST_F(XlsxReadTest, ReadsProtectionAndAnRgbTabColour) {
  std::string book_ = workbookXml("<workbookProtection workbookPassword=\"CC1A\" lockStructure=\"1\"/>");
  std::string part = sheetWithPr("<sheetPr><tabColor rgb=\"FF00B0F0\"/></sheetPr>",
                                 "<sheetProtection password=\"83AF\" sheet=\"1\" objects=\"1\" formatCells=\"0\" "
                                 "selectLockedCells=\"1\"/>");
  ASSERT_TRUE(read(minimalPackage(part, {}, book_)).ok);
  // The password attribute is hexadecimal text for a 16-bit hash, so "CC1A" becomes 0xCC1A. The
  // middle member stays 0 because the element gives nothing but the structure lock and the
  // password.
  EXPECT_EQ(book.Protection, (model::CWorkbookProtection{1, 0, 0xCC1A}));
  const model::CWorksheet& s = book.Worksheets.at(0);
  // objects="1" removes the right to edit objects, and the missing scenarios attribute leaves the
  // right to edit scenarios. formatCells="0" grants formatting, and selectLockedCells="1" leaves
  // just the selection of unlocked cells.
  EXPECT_EQ(s.Protection, (model::CSheetProtection{1, 1, 0, 0x83AF, model::kAllowEditScenarios | model::kAllowFormatCells | model::kAllowSelectUnlockedCells}));
  // The leading FF is alpha and is dropped. The rest, 00B0F0 as red, green, blue, is stored with
  // red in the low byte, which gives 0xF0B000.
  EXPECT_EQ(s.Tab.ExactColor, 0xF0B000);  // kept exactly, not as the nearest palette colour
  EXPECT_EQ(s.Tab.ColorIndex, model::NearestColorIndex(0xF0B000));
}

// Protection that is incomplete or has an unusable password must not fail the read. The sheet
// keeps its locks and rights, and the password hash falls back to 0.
TEST_F(XlsxReadTest, ReadsOnlyTheProtectionAPackageGives) {
  struct Case {
    const char* element;
    model::CSheetProtection want;
  };
  constexpr std::int32_t kEditBoth = model::kAllowEditObjects | model::kAllowEditScenarios;
  // "XYZ" is not hexadecimal, "123456" does not fit 16 bits, and a SHA-512 hash has no 16-bit
  // form, so these three cases expect hash 0 with the sheet still protected. The last case also
  // spells its booleans both ways, "0" and "false", and both grant the right.
  const Case cases[] = {
      {"<sheetProtection objects=\"1\"/>", {}},  // without sheet="1": nothing protected
      {"<sheetProtection sheet=\"1\" password=\"XYZ\"/>", {1, 0, 0, 0, kEditBoth | model::CSheetProtection::kDefaultAllow}},
      {"<sheetProtection sheet=\"1\" password=\"123456\" scenarios=\"1\"/>",
       {1, 0, 1, 0, model::kAllowEditObjects | model::CSheetProtection::kDefaultAllow}},
      {"<sheetProtection sheet=\"1\" algorithmName=\"SHA-512\" hashValue=\"abc\" sort=\"0\" autoFilter=\"false\"/>",
       {1, 0, 0, 0, kEditBoth | model::CSheetProtection::kDefaultAllow | model::kAllowSort | model::kAllowAutoFilter}},
  };
  for (const Case& c : cases) {
    XlsxReadResult result = read(minimalPackage(sheetWithPr({}, c.element)));
    ASSERT_TRUE(result.ok) << c.element;
    EXPECT_EQ(book.Worksheets.at(0).Protection, c.want) << c.element;
  }
}

// A filter passes through two structures: the criteria go to the worksheet, and the filtered range
// becomes a hidden built-in name in the workbook's name table. Both are checked, first with the
// name made by the reader and then with one the package brings.
TEST_F(XlsxReadTest, ReadsAnAutoFilterAndDefinesItsRange) {
  // The range A1:C9 has columns 0 to 2, and colId counts from its left edge. The last autoFilter
  // sits inside a custom view, so its D1:D2 must not replace the sheet's own range.
  std::string filter =
      "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"0\"><filters><filter val=\"x\"/><filter val=\"3\"/>"
      "<filter val=\"TRUE\"/></filters></filterColumn><filterColumn colId=\"1\"><customFilters and=\"1\">"
      "<customFilter operator=\"greaterThan\" val=\"5\"/><customFilter operator=\"notEqual\" val=\" \"/>"
      "</customFilters></filterColumn><filterColumn colId=\"2\"><top10 top=\"0\" percent=\"1\" val=\"15\"/>"
      "</filterColumn><filterColumn colId=\"7\"><filters blank=\"1\"/></filterColumn></autoFilter>"
      "<customSheetViews><customSheetView guid=\"{0}\"><autoFilter ref=\"D1:D2\"/></customSheetView></customSheetViews>";
  XlsxReadResult result = read(minimalPackage(sheetWithPr("<sheetPr filterMode=\"1\"/>", filter), {}, workbookXml({})));
  ASSERT_TRUE(result.ok) << result.problem;
  const model::CAutoFilter& f = book.Worksheets.at(0).AutoFilter;
  EXPECT_TRUE(f.present);
  // This comes from filterMode="1" in sheetPr, not from the presence of criteria.
  EXPECT_TRUE(f.filtering);
  // One button for each column of A1:C9, whether or not the column has a criterion.
  EXPECT_EQ(f.buttons, 3);
  ASSERT_EQ(f.columns.size(), 3u);  // column 7 lies outside the range
  using Kind = model::CFilterCriterion::Kind;
  // A plain value list matches any of its values, so its two criteria are joined with or. The
  // custom filter below says and="1" and gives the opposite.
  EXPECT_TRUE(f.columns[0].joinWithOr);
  EXPECT_EQ(f.columns[0].first.kind, Kind::Text);
  EXPECT_EQ(f.columns[0].first.text, "x");
  // The value "3" is text in the XML but reads as a number, while "x" stays text. A column holds
  // two criteria, first and second.
  EXPECT_EQ(f.columns[0].second.kind, Kind::Number);  // the third value has no place in the binary format
  EXPECT_EQ(f.columns[0].second.number, 3);
  EXPECT_FALSE(f.columns[1].joinWithOr);
  EXPECT_EQ(f.columns[1].first.comparison, model::CFilterCriterion::kGreater);
  // Not equal to a single space is how the XML writes "non-blank", so it must become its own kind
  // and not a text comparison with a space.
  EXPECT_EQ(f.columns[1].second.kind, Kind::NonBlanks);
  // top="0" percent="1" val="15" means the bottom 15 percent: topN marks the kind of filter, and
  // top tells which end is taken.
  EXPECT_TRUE(f.columns[2].topN);
  EXPECT_FALSE(f.columns[2].top);
  EXPECT_TRUE(f.columns[2].percent);
  EXPECT_EQ(f.columns[2].count, 15);
  ASSERT_EQ(book.formulaLinks->names.size(), 1u);
  const model::DefinedName& name = book.formulaLinks->names[0];
  EXPECT_TRUE(name.builtIn && name.hidden());
  EXPECT_EQ(name.name, "_FilterDatabase");
  // Sheets are counted from 1 here, whereas localSheetId in the XML counts from 0. Sheet index 0
  // therefore appears as 1.
  EXPECT_EQ(name.sheet, 1);
  EXPECT_EQ(formula::nameFormula(book, 0), "=Data!$A$1:$C$9");
  EXPECT_EQ(result.warnings.size(), 1u);  // the third value of column 0

  // A package that defines the name keeps its own.
  std::string names = "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                      "Data!$A$1:$C$5</definedName></definedNames>";
  // The filter still says C9 while the package's name says C5, so the formula shows which of the
  // two won. The count of one shows that no second name was added beside it.
  ASSERT_TRUE(read(minimalPackage(sheetWithPr({}, filter), {}, workbookXml({}, names))).ok);
  ASSERT_EQ(book.formulaLinks->names.size(), 1u);
  EXPECT_EQ(formula::nameFormula(book, 0), "=Data!$A$1:$C$5");
}

// Formulas in a rule are relative to the first cell of its sqref. A rule that cannot be kept costs
// a warning and leaves the rest of the group and the read intact.
TEST_F(XlsxReadTest, CompilesDataValidationsAtTheirFirstCell) {
  // Of the five rules, the third has an unfinished formula and the fourth lies in column XFD,
  // beyond the 256 columns kept. The other three move together in the result, so the last one is
  // found at index 2.
  std::string rules =
      "<dataValidations count=\"5\" disablePrompts=\"1\">"
      "<dataValidation type=\"list\" allowBlank=\"1\" showErrorMessage=\"1\" sqref=\"C2:C9 E1\">"
      "<formula1>\"a,b,c\"</formula1></dataValidation>"
      "<dataValidation type=\"whole\" operator=\"notBetween\" errorStyle=\"warning\" showDropDown=\"1\" "
      "promptTitle=\"T\" prompt=\"say &amp;\" sqref=\"B2:B5\"><formula1>A2*2</formula1><formula2>$A$1</formula2>"
      "</dataValidation>"
      "<dataValidation type=\"custom\" sqref=\"D4\"><formula1>SUM(</formula1></dataValidation>"
      "<dataValidation type=\"decimal\" sqref=\"XFD1\"><formula1>1</formula1></dataValidation>"
      "<dataValidation type=\"list\" sqref=\"F1\"><formula1>Data!$A$1:$A$3</formula1></dataValidation>"
      "</dataValidations>";
  XlsxReadResult result = read(minimalPackage(sheetWithPr({}, rules), {}, workbookXml({})));
  ASSERT_TRUE(result.ok) << result.problem;
  const model::CDataValidations& group = book.Worksheets.at(0).DataValidations;
  EXPECT_TRUE(group.present);
  // The flag comes from disablePrompts="1" on the group element, not from a rule.
  EXPECT_EQ(group.flags, 1);
  ASSERT_EQ(group.rules.size(), 3u);  // the one that does not compile and the one past the grid left out
  const model::CDataValidation& list = group.rules[0];
  EXPECT_EQ(list.type(), model::CDataValidation::kList);
  EXPECT_TRUE(list.explicitList() && list.allowBlank() && list.showError());
  // The commas of a typed list are stored as NUL characters. The length 8 counts =, two quotes,
  // three letters and two NULs; without it the string constructor would stop at the first NUL and
  // compare just the first three characters.
  EXPECT_EQ(formula::validationFormula(book, list, false), std::string("=\"a\0b\0c\"", 8));
  ASSERT_EQ(list.ranges.size(), 2u);
  // The members run first row, last row, first column, last column, counted from 0, so E1 is row 0
  // and column 4.
  EXPECT_EQ(list.ranges[1], (model::CValidationRange{0, 0, 4, 4}));
  const model::CDataValidation& whole = group.rules[1];
  EXPECT_EQ(whole.comparison(), model::CDataValidation::kNotBetween);
  EXPECT_EQ(whole.errorStyle(), model::CDataValidation::kWarning);
  // The XML attribute means the reverse of its name: showDropDown="1" hides the arrow.
  EXPECT_TRUE(whole.suppressDropDown());
  EXPECT_FALSE(whole.explicitList());
  EXPECT_EQ(whole.prompt, "say &");
  // Relative to B2: the reference reads A2 there.
  EXPECT_EQ(formula::validationFormula(book, whole, false), "=A2*2");
  // The last argument picks the rule's second formula, the upper bound that a between or
  // notBetween comparison needs.
  EXPECT_EQ(formula::validationFormula(book, whole, true), "=$A$1");
  EXPECT_EQ(formula::validationFormula(book, group.rules[2], false), "=Data!$A$1:$A$3");
  EXPECT_EQ(result.warnings.size(), 2u);
}

// A run is stored as a start position and a font index. Leading text in the cell's own font needs
// no run, so a string without other fonts has no run list at all.
TEST_F(XlsxReadTest, KeepsRichTextRunsWithTheirFonts) {
  std::string styles = std::string("<styleSheet xmlns=\"") + kMain +
                       "\"><fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
                       "<name val=\"Calibri\"/></font><font><sz val=\"8\"/><name val=\"A\"/></font><font><sz val=\"9\"/>"
                       "<name val=\"B\"/></font></fonts><cellXfs><xf fontId=\"0\"/></cellXfs></styleSheet>";
  // The first string returns to plain text after the bold part, the third has a character outside
  // the 16-bit range and a phonetic reading, and the fourth has bold applied to no text. Strings
  // that no cell uses are kept in the table too, and the fourth is such a one.
  std::string strings = std::string("<sst xmlns=\"") + kMain +
                        "\"><si><r><t>plain </t></r><r><rPr><b/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>bold</t>"
                        "</r><r><t> tail</t></r></si><si><t>no runs</t></si><si><r><t>\xF0\x9F\x98\x80_x0041_</t></r>"
                        "<r><rPr><i/><sz val=\"9.5\"/><color rgb=\"FFFF0000\"/><rFont val=\"Arial\"/></rPr><t>it</t></r>"
                        "<rPh><t>X</t></rPh></si><si><r><rPr><b/></rPr><t></t></r><r><t>empty run</t></r></si></sst>";
  std::string data = "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>";
  XlsxReadResult result = read(minimalPackage(sheet(data), strings, {}, styles));
  ASSERT_TRUE(result.ok) << result.problem;
  const SharedStringTable& table = book.strings();
  EXPECT_EQ(table.textAt(0), "plain bold tail");
  ASSERT_NE(table.runsAt(0), nullptr);
  // "plain " has 6 characters, so bold starts at 6 with font 1. "bold" ends at 10, where a run
  // with font 0 is needed to switch back.
  EXPECT_EQ(*table.runsAt(0), (std::vector<TextRun>{{6, 1}, {10, 0}}));  // the bold font the styles part has
  EXPECT_EQ(table.runsAt(1), nullptr);
  // The literal is split after \x80 because a hex escape takes in as many hex digits as follow,
  // and the A would become part of it. The phonetic X must not appear in the text.
  EXPECT_EQ(table.textAt(2), "\xF0\x9F\x98\x80" "Ait");
  ASSERT_NE(table.runsAt(2), nullptr);
  // After three UTF-16 units; a new font appended past the placeholder at 4.
  ASSERT_EQ(book.XFonts.size(), 6u);
  // The emoji takes two UTF-16 units and the decoded _x0041_ one more, so the italic run starts at
  // 3, not at the byte offset 5. The styles part fills fonts 0 to 3 and has no such font, which
  // makes the new one 5.
  EXPECT_EQ(*table.runsAt(2), (std::vector<TextRun>{{3, 5}}));
  const model::CXFont& italic = book.XFonts.at(5);
  EXPECT_EQ(italic.Name, "Arial");
  // Heights are in twentieths of a point: 9.5 times 20 is 190.
  EXPECT_EQ(italic.Height, 190);
  EXPECT_EQ(italic.Style, model::xlFontStyleItalic);
  EXPECT_EQ(italic.ColorIndex, model::NearestColorIndex(0x0000FF));
  EXPECT_EQ(table.runsAt(3), nullptr);  // an empty run formats nothing
}

// A rule's formatting comes from the dxf that its dxfId names in the styles part. It is partial by
// nature, so the model must tell a property that is absent from one that is switched off.
TEST_F(XlsxReadTest, ReadsConditionalFormatsWithTheirDifferentialFormats) {
  std::string styles = std::string("<styleSheet xmlns=\"") + kMain +
                       "\"><cellXfs><xf/></cellXfs><dxfs count=\"2\"><dxf><font><b/><i val=\"0\"/><u val=\"double\"/>"
                       "<color auto=\"1\"/></font><numFmt numFmtId=\"170\" formatCode=\"0.0\"/><fill><patternFill "
                       "patternType=\"solid\"><bgColor indexed=\"10\"/></patternFill></fill><border><left style=\"thin\">"
                       "<color indexed=\"12\"/></left><diagonal style=\"thick\"/></border></dxf>"
                       "<dxf><fill><patternFill><fgColor rgb=\"FFFF0000\"/></patternFill></fill></dxf></dxfs></styleSheet>";
  // The rules are written with priority 2 before priority 1, so keeping file order would fail the
  // checks below. The later formats each break in a different way: formula, range and dxfId.
  std::string formats =
      "<conditionalFormatting sqref=\"C3:C9 A2\"><cfRule type=\"expression\" dxfId=\"1\" priority=\"2\">"
      "<formula>C3&gt;$A$1</formula></cfRule><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"between\">"
      "<formula>1</formula><formula>B3</formula></cfRule><cfRule type=\"noSuchKind\" priority=\"3\"/></conditionalFormatting>"
      "<conditionalFormatting sqref=\"D1\"><cfRule type=\"expression\" dxfId=\"9\" priority=\"4\"><formula>SUM(</formula>"
      "</cfRule></conditionalFormatting><conditionalFormatting sqref=\"XFD1\"><cfRule type=\"cellIs\" operator=\"equal\" "
      "priority=\"5\"><formula>1</formula></cfRule></conditionalFormatting><conditionalFormatting sqref=\"E1:E2\">"
      "<cfRule type=\"cellIs\" operator=\"equal\" dxfId=\"7\" priority=\"6\"><formula>E2</formula></cfRule>"
      "</conditionalFormatting>";
  XlsxReadResult result = read(minimalPackage(sheetWithPr({}, formats), {}, workbookXml({}), styles));
  ASSERT_TRUE(result.ok) << result.problem;
  const std::vector<model::CConditionalFormat>& all = book.Worksheets.at(0).ConditionalFormats;
  // D1's rule does not compile and XFD1 lies past the grid: both formats left out.
  ASSERT_EQ(all.size(), 2u);
  const model::CConditionalFormat& f = all[0];
  ASSERT_EQ(f.ranges.size(), 2u);
  // The smallest box around C3:C9 and A2 covers rows 2 to 9 and columns A to C, which counted from
  // 0 gives {1, 8, 0, 2}.
  EXPECT_EQ(f.bound, (model::CValidationRange{1, 8, 0, 2}));
  ASSERT_EQ(f.rules.size(), 2u);  // a kind no format has is counted
  // In priority order: the cell-value rule first.
  const model::CConditionalRule& between = f.rules[0];
  EXPECT_EQ(between.type, model::CConditionalRule::kCellValue);
  EXPECT_EQ(between.comparison, model::CConditionalRule::kBetween);
  // Row 2 and column 2 counted from 0 are C3, the cell the formulas were written for, so B3 comes
  // back as written. The true asks for the second formula.
  EXPECT_EQ(formula::conditionFormulaAt(book, between, true, 2, 2), "=B3");
  const model::CConditionalStyle& s = between.style;
  EXPECT_TRUE(s.hasFont && s.hasFill && s.hasBorders);
  EXPECT_EQ(s.bold, 1);
  EXPECT_EQ(s.italic, 0);
  // The font properties have three states: 1 for bold is on, 0 for italic is explicitly off, and
  // -1 means the dxf does not mention strike and the cell keeps its own.
  EXPECT_EQ(s.strike, -1);
  EXPECT_EQ(s.underline, 2);
  EXPECT_EQ(s.fontColor, static_cast<std::uint32_t>(model::ColorPalette::kAutomaticFont));
  // In this dxf the solid fill gives its colour as bgColor, so the back colour is set and the fore
  // colour stays unset.
  EXPECT_TRUE(s.patternSet && s.backSet && !s.foreSet);
  EXPECT_EQ(s.pattern, 1);
  EXPECT_EQ(s.back, 10);
  EXPECT_EQ(s.borders[model::CConditionalStyle::kLeft], (model::CConditionalBorder{true, 1, 12}));
  EXPECT_FALSE(s.borders[model::CConditionalStyle::kTop].set);
  const model::CConditionalRule& expression = f.rules[1];
  EXPECT_EQ(expression.type, model::CConditionalRule::kFormula);
  EXPECT_EQ(formula::conditionFormulaAt(book, expression, false, 2, 2), "=C3>$A$1");
  // Relative to the first range's first cell: seen from the bounding range's it moves.
  EXPECT_EQ(formula::conditionFormula(book, f, expression, false), "=A2>$A$1");
  // The second dxf names a foreground colour without a patternType. The colour must be kept
  // without inventing a pattern for it.
  EXPECT_TRUE(expression.style.foreSet && !expression.style.patternSet && !expression.style.hasFont);
  EXPECT_EQ(expression.style.fore, model::NearestColorIndex(0x0000FF));
  // A dxfId the styles part lacks: the rule stays, without a format.
  ASSERT_EQ(all[1].rules.size(), 1u);
  EXPECT_EQ(all[1].rules[0].style, model::CConditionalStyle());
  // The unknown kind, the formula, the range past the grid and the format left without one, the dxf.
  EXPECT_EQ(result.warnings.size(), 5u);
}

// These rules carry thresholds and extended colours in place of a dxf. A threshold is either a
// number or a compiled formula.
TEST_F(XlsxReadTest, ReadsColourScalesDataBarsAndIconSets) {
  std::string formats =
      "<conditionalFormatting sqref=\"B2:B9\"><cfRule type=\"colorScale\" priority=\"1\"><colorScale>"
      "<cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/><cfvo type=\"num\" val=\"$A$1\"/>"
      "<color rgb=\"FFF8696B\"/><color theme=\"4\" tint=\"-0.25\"/><color indexed=\"10\"/></colorScale></cfRule>"
      "<cfRule type=\"dataBar\" priority=\"2\"><dataBar minLength=\"0\" showValue=\"0\"><cfvo type=\"min\"/>"
      "<cfvo type=\"formula\" val=\"MAX(B2:B9)*2\"/><color rgb=\"FF638EC6\"/></dataBar>"
      "<extLst><ext><x14:id xmlns:x14=\"x\">{1}</x14:id></ext></extLst></cfRule>"
      "<cfRule type=\"iconSet\" priority=\"3\"><iconSet iconSet=\"5Quarters\" reverse=\"1\"><cfvo type=\"percent\" val=\"0\"/>"
      "<cfvo type=\"percent\" val=\"20\" gte=\"0\"/></iconSet></cfRule>"
      "<cfRule type=\"iconSet\" priority=\"4\"><iconSet iconSet=\"3Stars\"><cfvo type=\"formula\" val=\"SUM(\"/>"
      "</iconSet></cfRule></conditionalFormatting>";
  XlsxReadResult result = read(minimalPackage(sheetWithPr({}, formats), {}, workbookXml({})));
  ASSERT_TRUE(result.ok) << result.problem;
  const std::vector<model::CConditionalFormat>& all = book.Worksheets.at(0).ConditionalFormats;
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].rules.size(), 3u);  // the icon set whose threshold does not compile left out
  using Value = model::CConditionValue;
  using Color = model::CExtendedColor;
  // Values and colours are parallel lists, paired by position, so their order in the file has to
  // survive.
  const model::CColorScale& scale = all[0].rules[0].colorScale;
  EXPECT_EQ(all[0].rules[0].type, model::CConditionalRule::kColorScale);
  ASSERT_EQ(scale.values.size(), 3u);
  EXPECT_EQ(scale.values[1].kind, Value::kPercentile);
  EXPECT_EQ(scale.values[1].number, 50);
  // A number given as a formula keeps its formula.
  model::CConditionalRule holder;
  // The formula reader takes a rule, not a threshold, so a scratch rule carries the threshold's
  // formula to it. The position 1, 1 is B2, the first cell of the range, from which relative
  // references such as B2:B9 are read.
  holder.formula1 = scale.values[2].formula;
  EXPECT_EQ(formula::conditionFormulaAt(book, holder, false, 1, 1), "=$A$1");
  // Colours keep the form they were written in: RGB with its alpha byte, a theme index with its
  // tint, or a palette index. None is resolved to another form here.
  EXPECT_EQ(scale.colors, (std::vector<Color>{{Color::kRgb, 0xFFF8696B, 0}, {Color::kTheme, 4, -0.25}, {Color::kIndexed, 10, 0}}));
  const model::CDataBar& bar = all[0].rules[1].dataBar;
  // The written minLength of 0 must be kept as a real value. maxLength is not in the XML, so it
  // takes the default 90.
  EXPECT_EQ(bar.minLength, 0);
  EXPECT_EQ(bar.maxLength, 90);
  EXPECT_FALSE(bar.showValue);
  EXPECT_EQ(bar.low.kind, Value::kMin);
  holder.formula1 = bar.high.formula;
  EXPECT_EQ(formula::conditionFormulaAt(book, holder, false, 1, 1), "=MAX(B2:B9)*2");
  EXPECT_EQ(bar.color, (Color{Color::kRgb, 0xFF638EC6, 0}));
  const model::CIconSet& icons = all[0].rules[2].iconSet;
  // The set name is stored as a number, 16 for 5Quarters. The two thresholds given are kept as
  // they are and not filled up to five.
  EXPECT_EQ(icons.set, 16);
  EXPECT_TRUE(icons.reverse);
  ASSERT_EQ(icons.values.size(), 2u);
  // gte="0" makes the threshold strict, so a value of exactly 20 percent does not reach this icon.
  EXPECT_FALSE(icons.values[1].greaterOrEqual);
  EXPECT_EQ(icons.values[1].number, 20);
  EXPECT_EQ(result.warnings.size(), 2u);  // the stars kept as traffic lights; the rule that does not compile
}

// Each colour has a nearest palette index, and RGB and theme colours also keep their exact form.
// The exact form must stay a theme reference rather than the RGB it resolves to, or the link to
// the theme would be lost.
TEST_F(XlsxReadTest, KeepsRgbAndThemeColoursBesideTheirPaletteIndexes) {
  using Color = model::CExtendedColor;
  // A theme whose first accent is pure red and whose dark 1 is a system colour.
  std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme name=\"t\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>";
  // Theme indexes do not follow the order of the elements in the scheme: the light and dark pairs
  // are swapped, so theme="1" is dk1, the black one, although it is written first. Index 4 is the
  // first accent.
  std::string styles = std::string("<styleSheet xmlns=\"") + kMain +
                       "\"><fonts><font><sz val=\"11\"/><color theme=\"4\"/><name val=\"A\"/></font><font><sz val=\"11\"/>"
                       "<color rgb=\"FF00B0F0\"/><name val=\"A\"/></font><font><sz val=\"11\"/><color indexed=\"12\"/>"
                       "<name val=\"A\"/></font></fonts><fills><fill><patternFill patternType=\"none\"/></fill><fill>"
                       "<patternFill patternType=\"solid\"><fgColor theme=\"1\" tint=\"0.5\"/><bgColor indexed=\"64\"/>"
                       "</patternFill></fill></fills><borders><border><left style=\"thin\"><color rgb=\"FF123456\"/></left>"
                       "</border></borders><cellXfs><xf fontId=\"0\" fillId=\"1\" borderId=\"0\"/></cellXfs></styleSheet>";
  XlsxReadResult result = read(minimalPackage(sheet("<row><c s=\"0\"><v>1</v></c></row>"), {}, {}, styles, true, theme));
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(book.XFonts.at(0).ExactColor, (Color{Color::kTheme, 4, 0}));
  EXPECT_EQ(book.XFonts.at(0).ColorIndex, model::NearestColorIndex(0x0000FF));  // the theme's red
  EXPECT_EQ(book.XFonts.at(1).ExactColor, (Color{Color::kRgb, 0xFF00B0F0, 0}));
  EXPECT_FALSE(book.XFonts.at(2).ExactColor.present());  // an indexed colour is the index alone
  EXPECT_EQ(book.XFonts.at(2).ColorIndex, 12);
  const model::CXFormat& x = book.CellFormats.at(0);
  EXPECT_EQ(x.ExactColors[model::CXFormat::kExactPatternColor], (Color{Color::kTheme, 1, 0.5}));
  // Black lightened by half: the middle grey's nearest entry.
  EXPECT_EQ(x.Interior.PatternColorIndex, model::NearestColorIndex(0x808080));
  // The background is given as indexed="64", so there is no exact colour to keep.
  EXPECT_FALSE(x.ExactColors[model::CXFormat::kExactBackColor].present());
  EXPECT_EQ(x.ExactColors[model::xlEdgeLeft], (Color{Color::kRgb, 0xFF123456, 0}));
}

}  // namespace
}  // namespace qvorn::xlsx
