// Formulas and defined names in the .xlsx package: the text as this format spells it,
// the cell forms (own, shared, array, data table) with their cached results, the
// defined names with their scopes, and the calculation a missing result asks for.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formula/formula_compiler.h"
#include "formula_package_test.h"
#include "xlsx/formula_spelling.h"

namespace qvorn::xlsx::testing {
namespace {

using qvorn::testing::PackageContents;

TEST(FormulaSpelling, SpellsWhatThePackageCanHoldAndRefusesTheRest) {
  FormulaSpelling spelling(
      std::vector<std::string>{"Data", "My Sheet", "It's", "Last", "A sheet name longer than the package allows"});
  struct Case {
    const char* decoded;
    std::optional<std::string> spelled;
  };
  const Case cases[] = {
      {"=SUM(A1:B2)*2", "SUM(A1:B2)*2"},
      {"=_xlfn.IFERROR(A1,0)+_xlfn.SUMIFS(A:A,B:B,1)", "IFERROR(A1,0)+SUMIFS(A:A,B:B,1)"},
      {"=_xlfn.AVERAGEIFS(A:A,B:B,1)", "AVERAGEIFS(A:A,B:B,1)"},
      {"=_xlfn.STDEV.S(A1:A3)", "_xlfn.STDEV.S(A1:A3)"},  // no built-in of this format's first edition
      {"=Data!A1+'My Sheet'!$B$2", "Data!A1+'My Sheet'!$B$2"},
      {"=data!A1", "data!A1"},  // sheet names match without regard to case
      {"='It''s'!A1", "'It''s'!A1"},
      {"=SUM(Data:Last!A1)", "SUM(Data:Last!A1)"},
      {"=SUM('Data:My Sheet'!A1)", "SUM('Data:My Sheet'!A1)"},
      // the package cuts a long sheet name to 31 characters, and its references with it
      {"='A sheet name longer than the package allows'!A1", "'A sheet name longer than the pa'!A1"},
      {"=SUM('Data:A sheet name longer than the package allows'!A1)", "SUM('Data:A sheet name longer than the pa'!A1)"},
      {"=\"[no book]\"&\"Gone!A1\"&A1", "\"[no book]\"&\"Gone!A1\"&A1"},
      {"=IF(ISERROR(#REF!A1),#N/A,#DIV/0!)", "IF(ISERROR(#REF!A1),#N/A,#DIV/0!)"},
      {"={1,2;3,4}", "{1,2;3,4}"},
      {"=Gone!A1", std::nullopt},
      {"=SUM(Data:Gone!A1)", std::nullopt},
      {"=[Book.xls]Data!A1", std::nullopt},
      {"='C:\\dir\\[Book.xls]Data'!A1", std::nullopt},
      {"='Book.xls'!Name", std::nullopt},
      {"#UNDECODED: unknown token", std::nullopt},
      {"=", std::nullopt},
      {"", std::nullopt},
      {"=\"unterminated", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling.spell(c.decoded), c.spelled) << c.decoded;
}

TEST(FormulaSpelling, GivesSheetlessReferencesTheSheetAsked) {
  FormulaSpelling spelling(std::vector<std::string>{"Data", "My Sheet", "A1", "Sheet_name_longer_than_the_package_allows"});
  struct Case {
    const char* decoded;
    std::size_t sheet;
    const char* spelled;
  };
  const Case cases[] = {
      {"=$D$4", 1, "'My Sheet'!$D$4"},
      {"=$A$1:$B$2", 0, "Data!$A$1:$B$2"},
      {"=$A:$A,$1:$1", 0, "Data!$A:$A,Data!$1:$1"},
      {"=LOG10(A1)+TRUE+name1", 0, "LOG10(Data!A1)+TRUE+name1"},
      {"=Data!A1+'My Sheet'!B2", 0, "Data!A1+'My Sheet'!B2"},
      {"=\"A1\"&B1", 0, "\"A1\"&Data!B1"},
      {"=B2", 2, "'A1'!B2"},  // a sheet name that reads as a reference is quoted
      {"=B2+Sheet_name_longer_than_the_package_allows!A1", 3,
       "Sheet_name_longer_than_the_pack!B2+Sheet_name_longer_than_the_pack!A1"},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling.spell(c.decoded, c.sheet), c.spelled) << c.decoded;
}

class XlsxFormulasTest : public FormulaPackageTest {
 protected:
  void SetUp() override {
    FormulaPackageTest::SetUp();
    book.Worksheets.setCount(2);
    book.Worksheets.at(0).Name = "Data";
    book.Worksheets.at(1).Name = "My Sheet";
    book.formulaLinks->sheetNames = {"Data", "Chart", "My Sheet"};  // a chart sheet the model does not keep
    book.formulaLinks->books = {model::ExternalBook{model::ExternalBook::Kind::Self, {}, {}, {}}};
    book.formulaLinks->sheetSpans = {{0, 0, 0}, {0, 2, 2}};  // Data, My Sheet
    cells().formulas().setLinks(book.formulaLinks);
  }

  static std::vector<std::uint8_t> compiled(std::string_view text) {
    formula::CompileResult result = formula::compileFormula(text);
    EXPECT_TRUE(result.ok()) << text << ": " << result.error;
    return result.tokens;
  }

  void scalar(std::uint16_t row, std::uint8_t col, const std::vector<std::uint8_t>& tokens, std::uint8_t type,
              automation::VarType vt, std::uint64_t bits) {
    cells().insertScalar(row, col, type, 15, vt, bits);
    mark(row, col, tokens);
  }
  // The pointer a cell of a shared formula (0x01) or a data table (0x02) holds.
  static std::vector<std::uint8_t> pointer(std::uint8_t token, std::uint16_t row, std::uint8_t col) {
    return {token, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8), col, 0};
  }
};

TEST_F(XlsxFormulasTest, CellsKeepTheirFormsAndCachedResults) {
  std::uint32_t text = book.strings().findOrAdd("a & b");
  number(0, 0, compiled("=1+2"), 3);
  scalar(0, 1, compiled("=\"a \"&\"& b\""), model::xlCellTypeStringFormula, automation::VT_UI4, text);
  scalar(0, 2, compiled("=1<2"), model::xlCellTypeBooleanFormula, automation::VT_BOOL, 0xFFFF);
  scalar(0, 3, compiled("=1/0"), model::xlCellTypeErrorFormula, automation::VT_UI1, 7);
  scalar(0, 4, compiled("=\"\""), model::xlCellTypeBlank, automation::VT_EMPTY, 0);  // an empty text result
  number(0, 5, {0xFF, 0x00}, 9);  // tokens that do not decode: the value alone
  // A shared formula over B2:B3, "=A2*2" relative to each cell (tRefN one column left).
  std::vector<std::uint8_t> shared = {0x2C, 0x00, 0x00, 0xFF, 0xC0, 0x1E, 0x02, 0x00, 0x05};
  cells().formulas().addGroup(model::SheetFormulas::GroupKind::Shared, {1, 2, 1, 1}, shared,
                              static_cast<std::uint16_t>(shared.size()));
  number(1, 1, pointer(0x01, 1, 1), 4);
  number(2, 1, pointer(0x01, 1, 1), 6);
  // An array formula over C2:D2.
  std::vector<std::uint8_t> array = compiled("=A2:B2*10");
  cells().formulas().addGroup(model::SheetFormulas::GroupKind::Array, {1, 1, 2, 3}, array,
                              static_cast<std::uint16_t>(array.size()));
  number(1, 2, pointer(0x01, 1, 2), 10);
  number(1, 3, pointer(0x01, 1, 2), 20);
  // A data table over B6:C7 with the row input A1 and the column input A2.
  model::DataTable table;
  table.range = {5, 6, 1, 2};
  table.flags = 0x08;
  table.rowInputRow = 0;
  table.colInputRow = 1;
  cells().formulas().addTable(table);
  number(5, 1, pointer(0x02, 5, 1), 1);
  number(6, 2, pointer(0x02, 5, 1), 2);
  // One-input tables: a row input, then a column input.
  table.range = {9, 9, 1, 2};
  table.flags = 0x04;
  table.rowInputRow = 3;
  cells().formulas().addTable(table);
  number(9, 1, pointer(0x02, 9, 1), 5);
  table.range = {11, 11, 1, 1};
  table.flags = 0x10;  // its input cell deleted
  cells().formulas().addTable(table);
  number(11, 1, pointer(0x02, 11, 1), 6);
  // A cell pointing at a shared formula the file lacks: the value alone.
  number(13, 0, pointer(0x01, 40, 0), 7);

  PackageContents package = write();
  const std::string& sheet = package.parts["xl/worksheets/sheet1.xml"];
  const char* expected[] = {
      "<c r=\"A1\" s=\"15\"><f>1+2</f><v>3</v></c>",
      "<c r=\"B1\" s=\"15\" t=\"str\"><f>\"a \"&amp;\"&amp; b\"</f><v>a &amp; b</v></c>",
      "<c r=\"C1\" s=\"15\" t=\"b\"><f>1&lt;2</f><v>1</v></c>",
      "<c r=\"D1\" s=\"15\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>",
      "<c r=\"E1\" s=\"15\" t=\"str\"><f>\"\"</f><v></v></c>",
      "<c r=\"F1\" s=\"15\"><v>9</v></c>",
      "<c r=\"B2\" s=\"15\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f><v>4</v></c>",
      "<c r=\"B3\" s=\"15\"><f t=\"shared\" si=\"0\"/><v>6</v></c>",
      "<c r=\"C2\" s=\"15\"><f t=\"array\" ref=\"C2:D2\">A2:B2*10</f><v>10</v></c>",
      "<c r=\"D2\" s=\"15\"><v>20</v></c>",
      "<c r=\"B6\" s=\"15\"><f t=\"dataTable\" ref=\"B6:C7\" dt2D=\"1\" r1=\"A1\" r2=\"A2\"/><v>1</v></c>",
      "<c r=\"C7\" s=\"15\"><v>2</v></c>",
      "<c r=\"B10\" s=\"15\"><f t=\"dataTable\" ref=\"B10:C10\" dtr=\"1\" r1=\"A4\"/><v>5</v></c>",
      "<c r=\"B12\" s=\"15\"><f t=\"dataTable\" ref=\"B12\" r1=\"A4\" del1=\"1\"/><v>6</v></c>",
      "<c r=\"A14\" s=\"15\"><v>7</v></c>",
  };
  for (const char* cell : expected) EXPECT_NE(sheet.find(cell), std::string::npos) << cell << "\n" << sheet;
  // Every result is cached: readers need not calculate on opening.
  EXPECT_EQ(package.parts["xl/workbook.xml"].find("fullCalcOnLoad"), std::string::npos);
}

TEST_F(XlsxFormulasTest, AMissingResultMakesReadersCalculate) {
  cells().insertScalar(0, 0, model::xlCellTypeNone, 15, automation::VT_EMPTY, 0);
  mark(0, 0, compiled("=1+2"));
  PackageContents package = write();
  EXPECT_NE(package.parts["xl/worksheets/sheet1.xml"].find("<c r=\"A1\" s=\"15\"><f>1+2</f></c>"), std::string::npos)
      << package.parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(package.parts["xl/workbook.xml"].find("fullCalcOnLoad=\"1\""), std::string::npos);
}

TEST_F(XlsxFormulasTest, DefinedNamesKeepTheirScopesAndLeaveOutWhatThePackageCannotHold) {
  // tArea3d (0x3B) over rows 1-10, columns A-C of an EXTERNSHEET entry, absolute.
  auto area = [](std::uint16_t span) {
    return std::vector<std::uint8_t>{0x3B, static_cast<std::uint8_t>(span), 0, 0, 0, 9, 0, 0, 0, 2, 0};
  };
  auto name = [](std::string text, std::uint16_t sheet, bool builtIn, std::vector<std::uint8_t> tokens) {
    model::DefinedName n;
    n.name = std::move(text);
    n.sheet = sheet;
    n.builtIn = builtIn;
    n.expression = static_cast<std::uint16_t>(tokens.size());
    n.tokens = std::move(tokens);
    return n;
  };
  auto& names = book.formulaLinks->names;
  names.push_back(name("Sales", 0, false, area(0)));
  names.push_back(name("Print_Area", 3, true, area(1)));       // My Sheet: position 1 in the package
  names.push_back(name("_FilterDatabase", 1, true, area(0)));
  names.push_back(name("Local", 3, false, compiled("=1+1")));
  names.push_back(name("Lost", 0, false, {0xFF}));              // does not decode
  names.push_back(name("OnChart", 2, false, area(0)));          // the chart sheet is not in the package
  names.push_back(name("sales", 0, false, area(1)));            // repeats Sales in the same scope
  names.push_back(name("Auto_Open", 0, true, area(0)));
  model::DefinedName hidden = name("Secret", 0, false, compiled("=\"x<y\""));
  hidden.options = 0x0001;  // hidden
  names.push_back(hidden);
  std::size_t leftOut = 0;
  PackageContents package = write(&leftOut);
  const std::string& workbook = package.parts["xl/workbook.xml"];
  EXPECT_NE(workbook.find("<definedNames>"
                          "<definedName name=\"Sales\">Data!$A$1:$C$10</definedName>"
                          "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">'My Sheet'!$A$1:$C$10</definedName>"
                          "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                          "Data!$A$1:$C$10</definedName>"
                          "<definedName name=\"Local\" localSheetId=\"1\">1+1</definedName>"
                          "<definedName name=\"Auto_Open\">Data!$A$1:$C$10</definedName>"
                          "<definedName name=\"Secret\" hidden=\"1\">\"x&lt;y\"</definedName>"
                          "</definedNames><calcPr"),
            std::string::npos)
      << workbook;
  EXPECT_EQ(leftOut, 3u);
}

}  // namespace
}  // namespace qvorn::xlsx::testing
