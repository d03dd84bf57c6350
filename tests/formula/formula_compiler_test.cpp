// Formula text to tokens: a table of texts and the exact tokens for each construct,
// texts refused with their position, and every formula of the real files compiled and
// decoded back to its own text.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "formula/token_decoder.h"
#include "platform/text/codepage.h"
#include "hex_text.h"

namespace qvorn::formula {
namespace {

namespace fs = std::filesystem;

using qvorn::testing::hexOf;

struct Case {
  const char* text;
  const char* tokens;
};

TEST(FormulaCompiler, CompilesEachConstructToItsTokens) {
  text::setAnsiCodePage(65001);
  const Case cases[] = {
      {"=1", "1E 01 00"},
      {"=65535", "1E FF FF"},
      {"=65536", "1F 00 00 00 00 00 00 F0 40"},
      {"=1.5", "1F 00 00 00 00 00 00 F8 3F"},
      {"=1E+100", "1F 7D C3 94 25 AD 49 B2 54"},
      {"=\"ab\"", "17 02 00 61 62"},
      {"=\"a\"\"b\"", "17 03 00 61 22 62"},
      {"=\"\xC3\xA9\"", "17 01 00 E9"},         // é fits one byte: compressed
      {"=\"\xE2\x82\xAC\"", "17 01 01 AC 20"},  // € does not: 16-bit
      {"=TRUE", "1D 01"},
      {"=false", "1D 00"},
      {"=#DIV/0!", "1C 07"},
      {"=#N/A", "1C 2A"},
      {"=A1", "44 00 00 00 C0"},
      {"=$B$3", "44 02 00 01 00"},
      {"=B$3", "44 02 00 01 40"},
      {"=$B3", "44 02 00 01 80"},
      {"=IV65536", "44 FF FF FF C0"},
      {"=A1:B2", "45 00 00 01 00 00 C0 01 C0"},
      {"=A:B", "45 00 00 FF FF 00 40 01 40"},
      {"=$2:3", "45 01 00 02 00 00 00 FF 80"},
      {"=1+2*3", "1E 01 00 1E 02 00 1E 03 00 05 03"},
      {"=1-2-3", "1E 01 00 1E 02 00 04 1E 03 00 04"},
      {"=2^3^2", "1E 02 00 1E 03 00 07 1E 02 00 07"},
      {"=(1+2)*3", "1E 01 00 1E 02 00 03 15 1E 03 00 05"},
      {"=-A1^2", "44 00 00 00 C0 13 1E 02 00 07"},
      {"=+1%", "1E 01 00 12 14"},
      {"=\"a\"&\"b\"", "17 01 00 61 17 01 00 62 08"},
      {"=A1=1", "44 00 00 00 C0 1E 01 00 0B"},
      {"=A1<>1", "44 00 00 00 C0 1E 01 00 0E"},
      {"=A1<=1", "44 00 00 00 C0 1E 01 00 0A"},
      {"=A1>=1", "44 00 00 00 C0 1E 01 00 0C"},
      {"=A1<1", "44 00 00 00 C0 1E 01 00 09"},
      {"=A1>1", "44 00 00 00 C0 1E 01 00 0D"},
      {"=1<2=TRUE", "1E 01 00 1E 02 00 09 1D 01 0B"},
      // SUM of one argument: the attribute form Excel writes
      {"=SUM(A1:B2 B1:C3)", "25 00 00 01 00 00 C0 01 C0 25 00 00 02 00 01 C0 02 C0 0F 19 10 00 00"},
      {"=SUM((A1,B2))", "24 00 00 00 C0 24 01 00 01 C0 10 15 19 10 00 00"},
      {"=SUM(A1,B2)", "24 00 00 00 C0 24 01 00 01 C0 42 02 04 00"},
      {"=A1:B2:C3", "25 00 00 01 00 00 C0 01 C0 24 02 00 02 C0 11"},
      {"=ABS(-1)", "1E 01 00 13 41 18 00"},
      {"=sum(1,,2)", "1E 01 00 16 1E 02 00 42 03 04 00"},
      {"=PI()", "41 13 00"},
      {"=TRUE()", "41 22 00"},
      // IF and CHOOSE with their jumps: to the second branch, then past the function
      // (less one, as Excel counts); IF's branches are references (IF gives one back)
      {"=IF(A1,1)", "44 00 00 00 C0 19 02 07 00 1E 01 00 19 08 03 00 42 02 01 00"},
      {"=IF(A1,B1,2)",
       "44 00 00 00 C0 19 02 09 00 24 00 00 01 C0 19 08 0A 00 1E 02 00 19 08 03 00 42 03 01 00"},
      {"=CHOOSE(A1,1,2)", "44 00 00 00 C0 19 04 02 00 06 00 0D 00 14 00 1E 01 00 19 08 0A 00 1E 02 00 19 08 03 00 "
                          "42 03 64 00"},
      // argument classes: SUM takes references, ABS a value, SUMPRODUCT arrays (down to
      // the operands inside), ROWS a reference or else an array, INDEX gives a reference
      {"=ABS(A1)", "44 00 00 00 C0 41 18 00"},
      {"=SUMPRODUCT(ABS(A1:A2))", "65 00 00 01 00 00 C0 00 C0 61 18 00 42 01 E4 00"},
      {"=SUMPRODUCT((A1:A2>1)*B1:B2)",
       "65 00 00 01 00 00 C0 00 C0 1E 01 00 0D 15 65 00 00 01 00 01 C0 01 C0 05 42 01 E4 00"},
      {"=ROWS(ROW(A1:A2))", "25 00 00 01 00 00 C0 00 C0 62 01 08 00 41 4C 00"},
      {"=ROWS(A1:A2)", "25 00 00 01 00 00 C0 00 C0 41 4C 00"},
      {"=SUM(INDEX(A1:B2,1,2))", "25 00 00 01 00 00 C0 01 C0 1E 01 00 1E 02 00 22 03 1D 00 19 10 00 00"},
      {"=INDEX(A1:B2,1)+1", "25 00 00 01 00 00 C0 01 C0 1E 01 00 42 02 1D 00 1E 01 00 03"},
      // volatile functions mark the formula at its start
      {"=NOW()+1", "19 01 00 00 41 4A 00 1E 01 00 03"},
      {"=SUM(OFFSET(A1,1,1))", "19 01 00 00 24 00 00 00 C0 1E 01 00 1E 01 00 22 03 4E 00 19 10 00 00"},
      // constant arrays: the token, then the values after the expression
      {"={1,\"a\";TRUE,#N/A}", "40 00 00 00 00 00 00 00 01 01 00 01 00 00 00 00 00 00 F0 3F 02 01 00 00 61 04 01 00 "
                                "00 00 00 00 00 00 10 2A 00 00 00 00 00 00 00"},
      {"={-1.5}", "40 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 F8 BF"},
      {"=#REF!", "4A 00 00 00 00"},
      {"=ROUND(A1*2,0)+1", "44 00 00 00 C0 1E 02 00 05 1E 00 00 41 1B 00 1E 01 00 03"},
      // white space as the attributes the decoder reads back: before a token, before "("
      // and ")"; none before the "=" or after the formula
      {" = 1 + 2 ", "19 40 00 01 1E 01 00 19 40 00 01 1E 02 00 19 40 00 01 03"},
      {"=( 1 )", "19 40 00 01 1E 01 00 19 40 04 01 15"},
      {"=1+ (2)", "1E 01 00 1E 02 00 19 40 02 01 15 03"},
      {"=A1\n+1", "44 00 00 00 C0 1E 01 00 19 40 01 01 03"},
      {"=SUM(1 )", "1E 01 00 19 40 04 01 19 10 00 00"},
      {"=A1  B1", "24 00 00 00 C0 19 40 00 01 24 00 00 01 C0 0F"},
  };
  for (const Case& c : cases) {
    CompileResult r = compileFormula(c.text);
    EXPECT_TRUE(r.ok()) << c.text << ": " << r.error << " at " << r.errorAt;
    EXPECT_EQ(hexOf(r.tokens), c.tokens) << c.text;
  }
}

TEST(FormulaCompiler, CompilesAMacroSheetsCommands) {
  text::setAnsiCodePage(65001);
  // Commands are called with their count and the command flag on the index, whatever
  // their count; "?" sets the dialog box flag. The text decodes back to itself.
  struct Command {
    const char* text;
    const char* tokens;
    const char* back;  // the decoded text: the command's name as the table spells it
  };
  const Command cases[] = {
      {"=BEEP()", "42 00 00 80", "=BEEP()"},
      {"=beep(1)", "1E 01 00 42 01 00 80", "=BEEP(1)"},
      {"=SAVE()", "42 00 04 80", "=SAVE()"},
      {"=Open?()", "42 80 01 80", "=OPEN?()"},
      {"=SELECT(A1)", "24 00 00 00 C0 42 01 6D 80", "=SELECT(A1)"},
      {"=COLUMN.WIDTH(,,,3)", "16 16 16 1E 03 00 42 04 2F 80", "=COLUMN.WIDTH(,,,3)"},
      {"=ISERROR(WORKBOOK.SELECT(\"MyWB\"))", "17 04 00 4D 79 57 42 42 01 23 81 41 03 00",
       "=ISERROR(WORKBOOK.SELECT(\"MyWB\"))"},
      {"=RUN(\"Macro1\")", "17 06 00 4D 61 63 72 6F 31 42 01 11 80", "=RUN(\"Macro1\")"},
  };
  for (const Command& c : cases) {
    CompileContext context;
    context.macroSheet = true;
    CompileResult r = compileFormula(c.text, context);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error << " at " << r.errorAt;
    EXPECT_EQ(hexOf(r.tokens), c.tokens) << c.text;
    std::span<const std::uint8_t> bytes(r.tokens);
    EXPECT_EQ(decodeFormula(bytes.first(r.expression), bytes.subspan(r.expression), DecodeContext{}), c.back) << c.text;
  }
  struct Refused {
    const char* text;
    bool macroSheet;
    const char* error;
  };
  const Refused refused[] = {
      {"=BEEP()", false, "unknown function BEEP"},
      {"=BEEP(1,2)", true, "BEEP takes 0 to 1 arguments, not 2"},
      {"=SAVE(1)", true, "SAVE takes 0 arguments, not 1"},
      {"=SUM?(1)", true, "unknown function SUM?"},
  };
  for (const Refused& c : refused) {
    CompileContext context;
    context.macroSheet = c.macroSheet;
    EXPECT_EQ(compileFormula(c.text, context).error, c.error) << c.text;
  }
}

// Workbook tables: three sheets, a workbook name, a sheet's own name, a later version's
// function defined as a name, another book with a sheet and a name, an add-in.
model::FormulaLinks tables() {
  model::FormulaLinks l;
  l.sheetNames = {"Sheet1", "Other sheet", "3"};
  l.names.resize(3);
  l.names[0].name = "Rate";
  l.names[1].name = "_xlfn.IFERROR";
  l.names[1].function = true;
  l.names[2].name = "Local";
  l.names[2].sheet = 2;  // "Other sheet"'s
  model::ExternalBook self, other, addIn;
  self.kind = model::ExternalBook::Kind::Self;
  other.kind = model::ExternalBook::Kind::External;
  other.fileName = "\x01\x01" "Cdir\x03" "Book.xls";  // C:\dir\Book.xls
  other.sheets = {"Data"};
  other.names = {"Total"};
  addIn.kind = model::ExternalBook::Kind::AddIn;
  addIn.names = {"EOMONTH"};
  l.books = {self, other, addIn};
  l.sheetSpans = {{0, 0, 0}, {1, 0, 0}, {2, -2, -2}};
  return l;
}

TEST(FormulaCompiler, ResolvesSheetsNamesAndBooksInTheWorkbooksTables) {
  text::setAnsiCodePage(65001);
  struct Linked {
    const char* text;
    const char* tokens;
    std::size_t spans;  // external-sheet entries afterwards (3 before)
  };
  const Linked cases[] = {
      {"=Sheet1!A1", "5A 00 00 00 00 00 C0", 3},
      {"='Other sheet'!$B$2:C3", "5B 03 00 01 00 02 00 01 00 02 C0", 4},  // a new entry
      {"=SUM('Sheet1:3'!A1)", "3A 03 00 00 00 00 C0 19 10 00 00", 4},
      {"='C:\\dir\\[Book.xls]Data'!A1", "5A 01 00 00 00 00 C0", 3},
      {"=#REF!A1", "5A 03 00 00 00 00 C0", 4},
      {"=Sheet1!#REF!", "5C 00 00 00 00 00 00", 3},
      {"=Rate", "43 01 00 00 00", 3},
      {"=Local", "43 03 00 00 00", 3},  // the formula's sheet's own name
      // another sheet's name: through the whole workbook's entry, not the sheet's
      {"='Other sheet'!Local", "59 03 00 03 00 00 00", 4},
      {"='C:\\dir\\Book.xls'!Total", "59 01 00 01 00 00 00", 3},
      {"=EOMONTH(A1,1)", "39 02 00 01 00 00 00 24 00 00 00 C0 1E 01 00 42 03 FF 00", 3},
      {"=NETWORKDAYS(A1,B1)", "39 02 00 02 00 00 00 24 00 00 00 C0 24 00 00 01 C0 42 03 FF 00", 3},
      {"=_xlfn.IFERROR(A1,0)", "23 02 00 00 00 24 00 00 00 C0 1E 00 00 42 03 FF 00", 3},
  };
  for (const Linked& c : cases) {
    model::FormulaLinks links = tables();
    CompileContext context;
    context.links = &links;
    context.sheet = 1;
    CompileResult r = compileFormula(c.text, context);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error;
    EXPECT_EQ(hexOf(r.tokens), c.tokens) << c.text;
    EXPECT_EQ(links.sheetSpans.size(), c.spans) << c.text;
    DecodeContext back;
    back.links = &links;
    EXPECT_EQ(decodeFormula(r.tokens, {}, back), c.text);
  }
  // A new add-in function is named in the add-in's book.
  model::FormulaLinks links = tables();
  CompileContext context;
  context.links = &links;
  ASSERT_TRUE(compileFormula("=NETWORKDAYS(A1,B1)", context).ok());
  EXPECT_EQ(links.books[2].names, (std::vector<std::string>{"EOMONTH", "NETWORKDAYS"}));
  // A text that fails adds nothing.
  for (const char* bad : {"='Other sheet'!A1+Nope", "=NETWORKDAYS(A1,B1)+Nope", "=#REF!A1+", "=WORKDAY(A1,1"}) {
    model::FormulaLinks fresh = tables();
    CompileContext failing;
    failing.links = &fresh;
    EXPECT_FALSE(compileFormula(bad, failing).ok()) << bad;
    EXPECT_EQ(fresh.sheetSpans.size(), 3u) << bad;
    EXPECT_EQ(fresh.books[2].names.size(), 1u) << bad;
  }
  // A name or a sheet the tables do not hold.
  EXPECT_EQ(compileFormula("=Nope", context).error, "unknown name Nope");
  EXPECT_EQ(compileFormula("=Four!A1", context).error, "unknown sheet Four");
  EXPECT_EQ(compileFormula("='[Other.xls]Data'!A1", context).error, "unknown book Other.xls");
  EXPECT_EQ(compileFormula("=NOTANADDIN(1)", context).error, "unknown function NOTANADDIN");
}

TEST(FormulaCompiler, SharedFormulaFormKeepsRelativePartsAsOffsets) {
  model::FormulaLinks links = tables();
  CompileContext context;
  context.links = &links;
  context.relative = true;
  context.row = 2;
  context.col = 3;
  CompileResult r = compileFormula("=A1+$B$2+C$3+SUM(B1:D2)+Sheet1!A1", context);
  ASSERT_TRUE(r.ok()) << r.error;
  // A1 is two rows up and three columns left; $B$2 has no relative part, so it stays a
  // plain reference; a 3-D reference keeps its position.
  EXPECT_EQ(hexOf(r.tokens),
            "4C FE FF FD C0 44 01 00 01 00 03 4C 02 00 FF 40 03 2D FE FF FF FF FE C0 00 C0 19 10 00 00 03 "
            "5A 00 00 00 00 00 C0 03");
  DecodeContext back;
  back.links = &links;
  back.row = 2;
  back.col = 3;
  EXPECT_EQ(decodeFormula(r.tokens, {}, back), "=A1+$B$2+C$3+SUM(B1:D2)+Sheet1!A1");
}

TEST(FormulaCompiler, RefusesBadTextsWithPositionAndReason) {
  struct Bad {
    const char* text;
    std::size_t at;
    const char* reason;
  };
  const Bad cases[] = {
      {"=", 1, "empty formula"},
      {"=1+", 3, "operand missing at the end"},
      {"=(1", 3, "expected \")\""},
      {"=1)", 2, "closing parenthesis without its opening one"},
      {"=\"ab", 1, "string without its closing quote"},
      {"=NOSUCH(1)", 1, "unknown function NOSUCH"},
      {"=ABS(1,2)", 1, "ABS takes 1 arguments, not 2"},
      {"=ABS()", 1, "ABS takes 1 arguments, not 0"},
      {"=IF()", 1, "IF takes 1 to 3 arguments, not 0"},
      {"=#BAD!", 1, "unknown error value"},
      {"=Rate*2", 1, "unknown name Rate"},
      {"=Sheet1!A1", 1, "sheet references need the workbook's tables"},
      {"={1,2;3}", 1, "the rows of a constant array differ in length"},
      {"={1,A1}", 4, "a constant array holds only constants"},
      {"={1,2", 1, "constant array without its closing brace"},
      {"=1E", 2, "number with an incomplete exponent"},
      {"=TABLE(A1,B1)", 1, "TABLE is a data table, not a function"},
      {"=1E999", 1, "number out of range"},
      {"=IW1", 1, "unknown name IW1"},
      {"=A65537", 1, "unknown name A65537"},
      {"=(1+A1,B1)", 6, "an operand of \",\" (union) needs parentheses"},
      {"=SUM(1;2)", 6, "expected \",\" or \")\" in the arguments"},
      {"=1 2 +", 6, "operand missing at the end"},
      {"=11: 1", 3, "an operand of \":\" must be a reference"},
      {"=A1:\"x\"", 7, "an operand of \":\" must be a reference"},
  };
  for (const Bad& c : cases) {
    CompileResult r = compileFormula(c.text);
    EXPECT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.tokens.empty()) << c.text;
    EXPECT_EQ(r.error, c.reason) << c.text;
    EXPECT_EQ(r.errorAt, c.at) << c.text;
  }
  EXPECT_EQ(compileFormula("=\"" + std::string(256, 'x') + "\"").error, "string longer than 255 characters");
  EXPECT_TRUE(compileFormula("=\"" + std::string(255, 'x') + "\"").ok());
}

TEST(FormulaCompiler, DeepNestingIsRefusedNotACrash) {
  std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(compileFormula(deep).error, "formula nested too deeply");
  EXPECT_EQ(compileFormula("=" + std::string(100000, '-') + "1").error, "formula nested too deeply");
  std::string calls = "=";
  for (int i = 0; i < 5000; ++i) calls += "ABS(";
  EXPECT_EQ(compileFormula(calls).error, "formula nested too deeply");
  // A long flat chain is no nesting.
  std::string chain = "=1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  EXPECT_TRUE(compileFormula(chain).ok());
  EXPECT_TRUE(compileFormula("=" + std::string(60, '(') + "1" + std::string(60, ')')).ok());
}

// Every decoded formula of the real files, of every version, compiled to BIFF8 tokens in
// its workbook's tables (as a writer of BIFF8 does for any source) and decoded back to
// its own text. A workbook read from an earlier version keeps its sheets and names; its
// external-sheet records are no BIFF8 tables, so its links start without them.
TEST(FormulaCompiler, EveryCorpusFormulaItReadsRoundTrips) {
  text::setAnsiCodePage(65001);
  fs::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  std::size_t total = 0, undecoded = 0, roundTrips = 0, dataTables = 0, names = 0;
  std::vector<std::string> failures;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".xls") continue;
    CQvornCtrl control;
    if (!control.Read(automation::Variant::bstr(text::utf8ToUtf16(entry.path().string()))).ok()) continue;
    const CWorkbook& book = control.workbook;
    model::FormulaLinks links = *book.formulaLinks;
    if (links.biffVersion != 8) {
      links.books.clear();
      links.sheetSpans.clear();
      links.biffVersion = 8;
    }
    // The defined names' formulas, as references.
    for (std::size_t n = 0; n < links.names.size(); ++n) {
      std::string text = nameFormula(book, n);
      if (text.empty() || isUndecoded(text) || links.names[n].tokens.empty()) continue;
      CompileContext context;
      context.links = &links;
      context.kind = FormulaKind::Name;
      context.sheet = static_cast<std::int32_t>(links.names[n].sheet) - 1;
      CompileResult r = compileFormula(text, context);
      std::string again = r.error;
      if (r.ok()) {
        DecodeContext back;
        back.links = &links;
        std::span<const std::uint8_t> bytes(r.tokens);
        again = decodeFormula(bytes.first(r.expression), bytes.subspan(r.expression), back);
      }
      if (again == text) {
        ++names;
      } else {
        failures.push_back(entry.path().filename().string() + ": name " + links.names[n].name + " " + text + " -> " + again);
      }
    }
    for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
      const model::CWorksheet& sheet = book.Worksheets.at(s);
      sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
        if (!cell.hasFormula()) return;
        auto row = static_cast<std::uint16_t>(cell.row());
        auto col = static_cast<std::uint8_t>(cell.col());
        std::string text = cellFormula(book, sheet, row, col);
        if (text.empty()) return;
        ++total;
        if (isUndecoded(text)) {
          ++undecoded;
          return;
        }
        CompileContext context;
        context.links = &links;
        context.sheet = static_cast<std::int32_t>(s);
        context.row = row;
        context.col = col;
        // The model keeps no sheet's kind; a command's name only decodes from a macro sheet.
        context.macroSheet = true;
        CompileResult r = compileFormula(text, context);
        // A data table's cells are written as its table record, not as tokens.
        if (r.error == "TABLE is a data table, not a function") {
          ++dataTables;
          return;
        }
        if (!r.ok()) {
          failures.push_back(entry.path().filename().string() + ": " + text + " -> " + r.error);
          return;
        }
        DecodeContext back;
        back.links = &links;
        back.row = row;
        back.col = col;
        std::span<const std::uint8_t> bytes(r.tokens);
        std::string again = decodeFormula(bytes.first(r.expression), bytes.subspan(r.expression), back);
        if (again == text) {
          ++roundTrips;
          return;
        }
        failures.push_back(entry.path().filename().string() + ": " + text + " -> " + again);
      });
    }
  }
  std::printf("%zu of %zu formulas round-trip; %zu undecoded, %zu cells of data tables; %zu names' formulas\n",
              roundTrips, total, undecoded, dataTables, names);
  EXPECT_GT(roundTrips, 0u);
  for (std::size_t i = 0; i < failures.size() && i < 400; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " formulas fail";
}

}  // namespace
}  // namespace qvorn::formula
