// Token streams to formula text: one table of cases over every token kind, argument
// shape and BIFF version, each with its A1 and R1C1 text.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "formula/function_table.h"
#include "formula/token_decoder.h"
#include "platform/text/codepage.h"
#include "hex_text.h"

namespace qvorn::formula {
namespace {

std::vector<std::uint8_t> hex(std::string_view text) { return qvorn::testing::hexBytes(text); }

model::FormulaLinks sampleLinks(int version) {
  model::FormulaLinks l;
  l.biffVersion = version;
  l.sheetNames = {"Sheet1", "My Sheet", "Sheet3", "2019", "VIS0.6", "Sheet.2"};
  model::DefinedName rate;
  rate.name = "Rate";
  model::DefinedName iferror;
  iferror.name = "_xlfn.IFERROR";
  model::DefinedName local;
  local.name = "Local";
  local.sheet = 2;  // My Sheet's own name
  l.names = {rate, iferror, local};
  model::ExternalBook self;
  self.kind = model::ExternalBook::Kind::Self;
  model::ExternalBook other;
  other.kind = model::ExternalBook::Kind::External;
  other.fileName = "\x01" "Budget.xls";
  other.sheets = {"Data", "Q 2"};
  other.names = {"Total"};
  model::ExternalBook addIn;
  addIn.kind = model::ExternalBook::Kind::AddIn;
  addIn.names = {"EOMONTH"};
  model::ExternalBook quoted;  // a file name with a quote in it
  quoted.kind = model::ExternalBook::Kind::External;
  quoted.fileName = "\x01" "O'Brien.xls";
  quoted.sheets = {"Data"};
  quoted.names = {"Sum"};
  if (version >= 8) {
    l.books = {self, other, addIn, quoted};
    l.sheetSpans = {{0, 0, 0}, {0, 1, 1}, {0, 0, 2}, {1, 0, 0}, {1, 1, 1}, {0, -1, -1}, {2, -2, -2}, {0, 3, 3},
                    {0, 4, 4}, {0, 5, 5}, {3, 0, 0}};
  } else {
    self.names = {"Rate"};
    l.books = {self, other};
  }
  return l;
}

struct Case {
  const char* what;
  int version;
  const char* expression;
  const char* extra;
  std::uint32_t row, col;  // the formula's cell
  const char* a1;
  const char* r1c1;
};

// Row 4, column 2 (C5) is the cell of most cases.
const Case kCases[] = {
    // constants
    {"integer", 8, "1E 2A 00", "", 4, 2, "=42", "=42"},
    {"number", 8, "1F 00 00 00 00 00 00 F8 3F", "", 4, 2, "=1.5", "=1.5"},
    {"large number", 8, "1F 7D C3 94 25 AD 49 B2 54", "", 4, 2, "=1E+100", "=1E+100"},
    {"small number", 8, "1F 8D ED B5 A0 F7 C6 B0 3E", "", 4, 2, "=1E-06", "=1E-06"},
    {"boolean", 8, "1D 01", "", 4, 2, "=TRUE", "=TRUE"},
    {"error", 8, "1C 07", "", 4, 2, "=#DIV/0!", "=#DIV/0!"},
    {"8-bit string in BIFF8", 8, "17 03 00 61 22 62", "", 4, 2, "=\"a\"\"b\"", "=\"a\"\"b\""},
    {"16-bit string", 8, "17 02 01 3B 04 34 04", "", 4, 2, "=\"\xD0\xBB\xD0\xB4\"", "=\"\xD0\xBB\xD0\xB4\""},
    {"string before BIFF8", 5, "17 02 68 69", "", 4, 2, "=\"hi\"", "=\"hi\""},
    {"missing argument", 8, "1E 01 00 16 42 02 01 00", "", 4, 2, "=IF(1,)", "=IF(1,)"},
    {"constant array", 8, "20 00 00 00 00 00 00 00",
     "01 01 00 01 00 00 00 00 00 00 F0 3F 02 01 00 00 78 04 01 00 00 00 00 00 00 00 10 2A 00 00 00 00 00 00 00",
     4, 2, "={1,\"x\";TRUE,#N/A}", "={1,\"x\";TRUE,#N/A}"},
    {"constant array before BIFF8", 5, "60 00 00 00 00 00 00 00", "01 01 00 02 01 61", 4, 2, "={\"a\"}", "={\"a\"}"},
    // macro sheets' commands: a function token with the command flag on its index
    {"command without arguments", 8, "42 00 00 80", "", 4, 2, "=BEEP()", "=BEEP()"},
    {"command with an argument", 8, "1E 01 00 42 01 00 80", "", 4, 2, "=BEEP(1)", "=BEEP(1)"},
    {"command of a fixed count", 8, "21 04 80", "", 4, 2, "=SAVE()", "=SAVE()"},
    {"command showing its dialog box", 8, "42 80 01 80", "", 4, 2, "=OPEN?()", "=OPEN?()"},
    {"command given a reference", 8, "24 00 00 00 C0 42 01 6D 80", "", 4, 2, "=SELECT(A1)", "=SELECT(R[-4]C[-2])"},
    {"command with a missing argument", 8, "16 16 16 1E 03 00 42 04 2F 80", "", 4, 2, "=COLUMN.WIDTH(,,,3)",
     "=COLUMN.WIDTH(,,,3)"},
    {"command inside a function", 8, "17 04 00 4D 79 57 42 42 01 23 81 41 03 00", "", 4, 2,
     "=ISERROR(WORKBOOK.SELECT(\"MyWB\"))", "=ISERROR(WORKBOOK.SELECT(\"MyWB\"))"},
    {"BIFF5 command", 5, "1E 52 00 1E 2A 00 42 02 0D 80", "", 4, 2, "=WINDOW.SIZE(82,42)", "=WINDOW.SIZE(82,42)"},
    {"BIFF5 command of a fixed count", 5, "21 0A 80", "", 4, 2, "=QUIT()", "=QUIT()"},
    {"BIFF5 command showing its dialog box", 5, "42 80 05 80", "", 4, 2, "=SAVE.AS?()", "=SAVE.AS?()"},
    {"BIFF3 command token", 3, "17 06 4D 61 63 72 6F 31 38 01 11", "", 4, 2, "=RUN(\"Macro1\")", "=RUN(\"Macro1\")"},
    // operators and precedence
    {"addition", 8, "1E 01 00 1E 02 00 03", "", 4, 2, "=1+2", "=1+2"},
    {"all binary operators", 8,
     "1E 01 00 1E 02 00 04 1E 03 00 05 1E 04 00 06 1E 05 00 07 1E 06 00 08 1E 07 00 09 1E 08 00 0A 1E 09 00 0B", "", 4,
     2, "=((1-2)*3/4)^5&6<7<=8=9", "=((1-2)*3/4)^5&6<7<=8=9"},
    {"comparisons", 8, "1E 01 00 1E 02 00 0C 1E 03 00 0D 1E 04 00 0E", "", 4, 2, "=1>=2>3<>4", "=1>=2>3<>4"},
    {"kept parentheses", 8, "1E 01 00 1E 02 00 03 15 1E 03 00 05", "", 4, 2, "=(1+2)*3", "=(1+2)*3"},
    {"parentheses the file left out", 8, "1E 01 00 1E 02 00 03 1E 03 00 05", "", 4, 2, "=(1+2)*3", "=(1+2)*3"},
    {"right operand of equal strength", 8, "1E 01 00 1E 02 00 1E 03 00 04 04", "", 4, 2, "=1-(2-3)", "=1-(2-3)"},
    {"unary minus and power", 8, "1E 02 00 13 1E 02 00 07", "", 4, 2, "=-2^2", "=-2^2"},
    {"unary plus and percent", 8, "1E 05 00 12 14", "", 4, 2, "=+5%", "=+5%"},
    {"minus of a sum", 8, "1E 01 00 1E 02 00 03 13", "", 4, 2, "=-(1+2)", "=-(1+2)"},
    {"range, intersection and union", 8,
     "25 00 00 01 00 00 C0 01 C0 25 01 00 02 00 01 C0 02 C0 0F 24 03 00 00 C0 10 15", "", 4, 2, "=(A1:B2 B2:C3,A4)",
     "=(R[-4]C[-2]:R[-3]C[-1] R[-3]C[-1]:R[-2]C,R[-1]C[-2])"},
    {"union as an argument", 8, "24 00 00 00 C0 24 01 00 00 C0 10 42 01 04 00", "", 4, 2, "=SUM((A1,A2))",
     "=SUM((R[-4]C[-2],R[-3]C[-2]))"},
    {"range operator", 8, "24 00 00 00 C0 24 01 00 01 C0 11", "", 4, 2, "=A1:B2", "=R[-4]C[-2]:R[-3]C[-1]"},
    {"spaces and line breaks", 8, "24 00 00 00 C0 19 40 00 01 24 01 00 00 C0 19 40 01 02 03", "", 4, 2, "=A1\n\n+ A2",
     "=R[-4]C[-2]\n\n+ R[-3]C[-2]"},
    {"space before an operator", 8, "1E 01 00 1E 02 00 19 40 00 02 03", "", 4, 2, "=1  +2", "=1  +2"},
    {"spaces inside parentheses", 8, "1E 01 00 19 40 04 01 15", "", 4, 2, "=(1 )", "=(1 )"},
    // references
    {"relative and absolute cells", 8, "24 00 00 00 00 24 01 00 01 80 03 24 02 00 02 40 03 24 03 00 03 C0 03", "", 4,
     2, "=$A$1+$B2+C$3+D4", "=R1C1+R[-3]C2+R3C+R[-1]C[1]"},
    {"value and array classes", 8, "44 00 00 00 C0 64 00 00 00 C0 03", "", 4, 2, "=A1+A1",
     "=R[-4]C[-2]+R[-4]C[-2]"},
    {"same cell in R1C1", 8, "24 04 00 02 C0", "", 4, 2, "=C5", "=RC"},
    {"whole columns", 8, "25 00 00 FF FF 00 00 01 40", "", 4, 2, "=$A:B", "=C1:C[-1]"},
    {"whole rows", 8, "25 00 00 02 00 00 00 FF 00", "", 4, 2, "=$1:$3", "=R1:R3"},
    {"last cell", 8, "24 FF FF FF 00", "", 4, 2, "=$IV$65536", "=R65536C256"},
    {"BIFF5 cell", 5, "24 00 C0 00 24 05 00 01 03", "", 4, 2, "=A1+$B$6", "=R[-4]C[-2]+R6C2"},
    {"BIFF5 whole columns", 5, "25 00 00 FF 3F 00 00", "", 4, 2, "=$A:$A", "=C1"},
    {"deleted cell and area", 8, "2A 00 00 00 00 2B 00 00 00 00 00 00 00 00 03", "", 4, 2, "=#REF!+#REF!",
     "=#REF!+#REF!"},
    {"relative cell of a shared formula", 8, "2C FF FF FF C0", "", 4, 2, "=B4", "=R[-1]C[-1]"},
    {"relative area of a shared formula", 8, "2D 00 00 02 00 00 C0 01 00", "", 4, 2, "=C5:$B$3", "=RC:R3C2"},
    {"shared offsets wrap around the sheet", 8, "2C FE FF FE C0", "", 0, 0, "=IU65535", "=R[-2]C[-2]"},
    {"BIFF5 relative cell", 5, "4C FF FF FF", "", 4, 2, "=B4", "=R[-1]C[-1]"},
    {"BIFF5 14-bit row offset", 5, "2C FE FF 00", "", 4, 2, "=C3", "=R[-2]C"},
    // 3-D and external
    {"other sheet", 8, "3A 00 00 00 00 00 00", "", 4, 2, "=Sheet1!$A$1", "=Sheet1!R1C1"},
    {"quoted sheet", 8, "3A 01 00 01 00 01 C0", "", 4, 2, "='My Sheet'!B2", "='My Sheet'!R[-3]C[-1]"},
    {"sheet named like a number", 8, "3A 07 00 00 00 00 00", "", 4, 2, "='2019'!$A$1", "='2019'!R1C1"},
    {"sheet named like a cell before a period", 8, "3A 08 00 00 00 00 00", "", 4, 2, "='VIS0.6'!$A$1",
     "='VIS0.6'!R1C1"},
    {"sheet with a period", 8, "3A 09 00 00 00 00 00", "", 4, 2, "=Sheet.2!$A$1", "=Sheet.2!R1C1"},
    {"sheet range", 8, "3B 02 00 00 00 01 00 00 00 00 00", "", 4, 2, "=Sheet1:Sheet3!$A$1:$A$2",
     "=Sheet1:Sheet3!R1C1:R2C1"},
    {"other book", 8, "3A 03 00 00 00 00 00", "", 4, 2, "=[Budget.xls]Data!$A$1", "=[Budget.xls]Data!R1C1"},
    {"other book, quoted sheet", 8, "3A 04 00 00 00 00 00", "", 4, 2, "='[Budget.xls]Q 2'!$A$1",
     "='[Budget.xls]Q 2'!R1C1"},
    {"deleted sheet", 8, "3A 05 00 00 00 00 00", "", 4, 2, "=#REF!$A$1", "=#REF!R1C1"},
    {"deleted 3-D cell", 8, "3C 00 00 00 00 00 00", "", 4, 2, "=Sheet1!#REF!", "=Sheet1!#REF!"},
    {"BIFF5 3-D reference", 5, "3A FF FF 00 00 00 00 00 00 00 00 01 00 02 00 00 00 00", "", 4, 2,
     "='My Sheet:Sheet3'!$A$1", "='My Sheet:Sheet3'!R1C1"},
    {"BIFF5 3-D area", 5, "3B FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 01", "", 4, 2,
     "=Sheet1!$A$1:$B$2", "=Sheet1!R1C1:R2C2"},
    // functions
    {"fixed arguments", 8, "1E 02 00 21 14 00", "", 4, 2, "=SQRT(2)", "=SQRT(2)"},
    {"no arguments", 8, "21 13 00", "", 4, 2, "=PI()", "=PI()"},
    {"variable arguments", 8, "1E 01 00 1E 02 00 1E 03 00 42 03 04 00", "", 4, 2, "=SUM(1,2,3)", "=SUM(1,2,3)"},
    {"BIFF3 function", 3, "1E 02 00 21 14", "", 4, 2, "=SQRT(2)", "=SQRT(2)"},
    {"BIFF3 variable function", 3, "1E 01 00 1E 02 00 22 02 04", "", 4, 2, "=SUM(1,2)", "=SUM(1,2)"},
    {"nested functions", 8, "1E 01 00 1E 02 00 21 27 00 19 02 06 00 1E 03 00 19 08 04 00 1E 04 00 19 08 00 00 42 03 01 00",
     "", 4, 2, "=IF(MOD(1,2),3,4)", "=IF(MOD(1,2),3,4)"},
    {"sum attribute", 8, "25 00 00 09 00 00 C0 00 C0 19 10 00 00", "", 4, 2, "=SUM(A1:A10)",
     "=SUM(R[-4]C[-2]:R[5]C[-2])"},
    {"volatile attribute", 8, "19 01 00 00 21 3F 00", "", 4, 2, "=RAND()", "=RAND()"},
    {"choose with its jump table", 8, "1E 02 00 19 04 02 00 08 00 0C 00 10 00 1E 0A 00 19 08 08 00 1E 14 00 19 08 00 00 42 03 64 00",
     "", 4, 2, "=CHOOSE(2,10,20)", "=CHOOSE(2,10,20)"},
    {"function made variable later, in its fixed form", 8, "24 00 00 00 C0 17 01 00 78 21 66 01", "", 4, 2,
     "=GETPIVOTDATA(A1,\"x\")", "=GETPIVOTDATA(R[-4]C[-2],\"x\")"},
    {"later function through a name", 8, "23 02 00 00 00 24 00 00 00 C0 1E 00 00 42 03 FF 00", "", 4, 2,
     "=_xlfn.IFERROR(A1,0)", "=_xlfn.IFERROR(R[-4]C[-2],0)"},
    {"add-in function through an external name", 8, "39 06 00 01 00 00 00 24 00 00 00 C0 42 02 FF 00", "", 4, 2,
     "=EOMONTH(A1)", "=EOMONTH(R[-4]C[-2])"},
    // names
    {"defined name", 8, "23 01 00 00 00 1E 02 00 05", "", 4, 2, "=Rate*2", "=Rate*2"},
    {"BIFF5 name", 5, "43 01 00 00 00 00 00 00 00 00 00 00 00 00 00", "", 4, 2, "=Rate", "=Rate"},
    {"BIFF4 name", 4, "43 01 00 00 00 00 00 00 00 08 00", "", 4, 2, "=Rate", "=Rate"},
    {"a sheet's own name through its sheet", 8, "39 01 00 03 00 00 00", "", 4, 2, "='My Sheet'!Local",
     "='My Sheet'!Local"},
    {"name in another book", 8, "39 03 00 01 00 00 00", "", 4, 2, "=Budget.xls!Total", "=Budget.xls!Total"},
    {"name in a book whose name has a quote", 8, "39 0A 00 01 00 00 00", "", 4, 2, "='O''Brien.xls'!Sum",
     "='O''Brien.xls'!Sum"},
    {"sheet of a book whose name has a quote", 8, "3A 0A 00 00 00 00 00", "", 4, 2, "='[O''Brien.xls]Data'!$A$1",
     "='[O''Brien.xls]Data'!R1C1"},
    {"BIFF5 name of this book", 5, "39 FF FF 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00", "",
     4, 2, "=Rate", "=Rate"},
    {"memory area before its reference", 8, "26 00 00 00 00 07 00 25 00 00 01 00 00 00 01 00 42 01 04 00",
     "01 00 00 00 01 00 00 00 01 00", 4, 2, "=SUM($A$1:$B$2)", "=SUM(R1C1:R2C2)"},
};

class TokenDecoderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_TRUE(text::setAnsiCodePage(65001)); }
};

TEST_P(TokenDecoderTest, GivesTheTextInBothStyles) {
  const Case& c = GetParam();
  model::FormulaLinks links = sampleLinks(c.version);
  std::vector<std::uint8_t> expression = hex(c.expression);
  std::vector<std::uint8_t> extra = hex(c.extra);
  DecodeContext context{c.version, ReferenceStyle::A1, c.row, c.col, &links};
  EXPECT_EQ(decodeFormula(expression, extra, context), c.a1) << c.what;
  context.style = ReferenceStyle::R1C1;
  EXPECT_EQ(decodeFormula(expression, extra, context), c.r1c1) << c.what;
}

// Each case named by its description, so a failure says which one.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Tokens, TokenDecoderTest, ::testing::ValuesIn(kCases), caseName);

struct Bad {
  const char* what;
  int version;
  const char* expression;
  const char* extra;
  const char* reason;  // what the marker says
};

// Each of these is refused with a marker, never given a text.
const Bad kBad[] = {
    {"empty", 8, "", "", "leave 0 values"},
    {"two values", 8, "1E 01 00 1E 02 00", "", "leave 2 values"},
    {"operator without operands", 8, "1E 01 00 03", "", "without its operand"},
    {"cut short number", 8, "1F 00 00", "", "cut short"},
    {"cut short reference", 8, "24 00 00 00", "", "cut short"},
    {"string longer than the bytes", 8, "17 09 00 61", "", "cut short"},
    {"unknown token", 8, "1E 01 00 18 00", "", "unknown token"},
    {"token above the classes", 8, "80", "", "unknown token"},
    {"unknown function", 8, "21 FE 01", "", "unknown function"},
    {"variable function given as fixed", 8, "21 04 00", "", "variable argument count"},
    {"function without its arguments", 8, "1E 01 00 42 03 04 00", "", "without its arguments"},
    {"macro command", 8, "42 00 12 80", "", "macro command"},
    {"command of a variable count given a fixed one", 8, "21 00 80", "", "variable argument count"},
    {"command without its arguments", 8, "1E 01 00 42 02 00 80", "", "without its arguments"},
    {"early command token in BIFF8", 8, "38 00 00", "", "unknown token"},
    {"macro command names its number", 8, "1E 01 00 42 01 2A 80", "", "macro command 42"},
    {"natural-language label", 8, "18 0A 00 00 0C 80 1E 01 00", "", "natural-language"},
    {"external sheet scope of BIFF3", 3, "1A 00 00 00 00 01 00 01 00 00 00", "", "external sheet scope"},
    {"name not in the file", 8, "23 09 00 00 00", "", "name not in the file"},
    {"sheet entry not in the file", 8, "3A 20 00 00 00 00 00", "", "external sheet entry"},
    {"BIFF5 reference into another file", 5, "3A 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "",
     "another file"},
    {"array without its data", 8, "20 00 00 00 00 00 00 00", "", "without its values"},
    {"array larger than its data", 8, "20 00 00 00 00 00 00 00", "FF FF FF 01", "larger than its data"},
    {"unknown array value", 8, "20 00 00 00 00 00 00 00", "00 00 00 07 00 00 00 00 00 00 00 00", "unknown value"},
    {"unknown error", 8, "1C 63", "", "unknown error"},
    {"shared formula pointer inside tokens", 8, "01 00 00 00 00", "", "shared or array"},
    {"name in BIFF2", 2, "23 01 00", "", "early version"},
};

TEST(TokenDecoder, RefusesWhatItCannotRead) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  for (const Bad& b : kBad) {
    model::FormulaLinks links = sampleLinks(b.version);
    std::vector<std::uint8_t> expression = hex(b.expression);
    std::vector<std::uint8_t> extra = hex(b.extra);
    std::string text = decodeFormula(expression, extra, DecodeContext{b.version, ReferenceStyle::A1, 4, 2, &links});
    EXPECT_TRUE(isUndecoded(text)) << b.what << ": " << text;
    EXPECT_NE(text.find(b.reason), std::string::npos) << b.what << ": " << text;
  }
}

TEST(TokenDecoder, RefusesATextNoSpreadsheetWouldHold) {
  // 1 inside 30,000 parentheses: each would copy the whole text again.
  std::vector<std::uint8_t> expression = hex("1E 01 00");
  expression.insert(expression.end(), 30000, 0x15);
  std::string text = decodeFormula(expression, {}, DecodeContext{8, ReferenceStyle::A1, 0, 0, nullptr});
  EXPECT_TRUE(isUndecoded(text));
  EXPECT_NE(text.find("too long"), std::string::npos) << text;
}

TEST(TokenDecoder, NeedsTheTablesForNamesAndSheets) {
  std::vector<std::uint8_t> expression = hex("3A 00 00 00 00 00 00");
  std::string text = decodeFormula(expression, {}, DecodeContext{8, ReferenceStyle::A1, 0, 0, nullptr});
  EXPECT_TRUE(isUndecoded(text)) << text;
}

TEST(TokenDecoder, EightBitStringsGoThroughTheConverter) {
  model::FormulaLinks links = sampleLinks(5);
  links.eightBitText = [](std::string_view bytes) { return "<" + std::string(bytes) + ">"; };
  std::vector<std::uint8_t> expression = hex("17 02 68 69");
  EXPECT_EQ(decodeFormula(expression, {}, DecodeContext{5, ReferenceStyle::A1, 0, 0, &links}), "=\"<hi>\"");
}

TEST(FunctionTable, KnowsTheBuiltInsByIndex) {
  struct Known {
    std::uint16_t index;
    const char* name;
    int minArgs, maxArgs;
  };
  for (const Known& k : {Known{0, "COUNT", 0, 30}, Known{1, "IF", 1, 3}, Known{4, "SUM", 0, 30},
                         Known{100, "CHOOSE", 2, 30}, Known{102, "VLOOKUP", 3, 4}, Known{221, "TODAY", 0, 0},
                         Known{336, "CONCATENATE", 0, 30}, Known{344, "SUBTOTAL", 2, 30},
                         Known{379, "RTD", 3, 30}, Known{380, "CUBEVALUE", 1, 30},
                         Known{383, "CUBERANKEDMEMBER", 3, 4}}) {
    const BuiltinFunction* f = builtinFunction(k.index);
    ASSERT_NE(f, nullptr) << k.index;
    EXPECT_STREQ(f->name, k.name);
    EXPECT_EQ(f->minArgs, k.minArgs) << k.name;
    EXPECT_EQ(f->maxArgs, k.maxArgs) << k.name;
  }
  EXPECT_EQ(builtinFunction(kExternalFunction), nullptr);
  EXPECT_EQ(builtinFunction(384), nullptr);
  EXPECT_EQ(builtinFunction(0xFFFF), nullptr);
}

}  // namespace
}  // namespace qvorn::formula
