// Formula text to tokens: a table of texts and the exact tokens for each construct,
// texts refused with their position, and every formula of the real files compiled and
// decoded back to its own text.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "formula/token_decoder.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {
namespace {

namespace fs = std::filesystem;

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string decoded(const std::vector<std::uint8_t>& tokens) {
  DecodeContext context;
  return decodeFormula(tokens, {}, context);
}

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
      {"=SUM(A1:B2 B1:C3)", "25 00 00 01 00 00 C0 01 C0 25 00 00 02 00 01 C0 02 C0 0F 42 01 04 00"},
      {"=SUM((A1,B2))", "24 00 00 00 C0 24 01 00 01 C0 10 15 42 01 04 00"},
      {"=A1:B2:C3", "25 00 00 01 00 00 C0 01 C0 24 02 00 02 C0 11"},
      {"=ABS(-1)", "1E 01 00 13 41 18 00"},
      {"=sum(1,,2)", "1E 01 00 16 1E 02 00 42 03 04 00"},
      {"=PI()", "41 13 00"},
      {"=TRUE()", "41 22 00"},
      {"=IF(A1,1)", "24 00 00 00 C0 1E 01 00 42 02 01 00"},
      {"=ROUND(A1*2,0)+1", "44 00 00 00 C0 1E 02 00 05 1E 00 00 41 1B 00 1E 01 00 03"},
      {" = 1 + 2 ", "1E 01 00 1E 02 00 03"},
  };
  for (const Case& c : cases) {
    CompileResult r = compileFormula(c.text);
    EXPECT_TRUE(r.ok()) << c.text << ": " << r.error << " at " << r.errorAt;
    EXPECT_EQ(hexOf(r.tokens), c.tokens) << c.text;
  }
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
      {"=Rate*2", 1, "names are not supported"},
      {"=Sheet1!A1", 1, "sheet references are not supported"},
      {"={1,2}", 1, "constant arrays are not supported"},
      {"=1E", 2, "number with an incomplete exponent"},
      {"=1E999", 1, "number out of range"},
      {"=IW1", 1, "names are not supported"},
      {"=A65537", 1, "names are not supported"},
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

// Why a corpus formula is outside what the compiler reads, from its refusal.
std::string unsupportedKind(const std::string& error) {
  if (error.find("sheet references") != std::string::npos) return "sheet reference";
  if (error.find("names") != std::string::npos) return "defined or add-in name";
  if (error.find("constant arrays") != std::string::npos) return "constant array";
  if (error.find("unknown function _xlfn.") != std::string::npos) return "_xlfn. function";
  if (error.find("unknown function") != std::string::npos) return "add-in or macro function";
  return {};
}

TEST(FormulaCompiler, EveryCorpusFormulaItReadsRoundTrips) {
  text::setAnsiCodePage(65001);
  fs::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  std::size_t total = 0, undecoded = 0, roundTrips = 0, whiteSpace = 0;
  std::map<std::string, std::size_t> unsupported;
  std::vector<std::string> failures;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".xls") continue;
    CQvornCtrl control;
    if (!control.Read(automation::Variant::bstr(text::utf8ToUtf16(entry.path().string()))).ok()) continue;
    const CWorkbook& book = control.workbook;
    for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
      const model::CWorksheet& sheet = book.Worksheets.at(s);
      sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
        if (!cell.hasFormula()) return;
        std::string text = cellFormula(book, sheet, static_cast<std::uint16_t>(cell.row()), static_cast<std::uint8_t>(cell.col()));
        if (text.empty()) return;
        ++total;
        if (isUndecoded(text)) {
          ++undecoded;
          return;
        }
        CompileResult r = compileFormula(text);
        if (!r.ok()) {
          std::string kind = unsupportedKind(r.error);
          if (kind.empty()) {
            failures.push_back(text + " -> " + r.error);
          } else {
            ++unsupported[kind];
          }
          return;
        }
        std::string back = decoded(r.tokens);
        if (back == text) {
          ++roundTrips;
          return;
        }
        // White space the file keeps in attribute tokens is not compiled: the text
        // comes back without it.
        std::string squeezed;
        for (char c : text) {
          if (c != ' ' && c != '\n') squeezed += c;
        }
        std::string backSqueezed;
        for (char c : back) {
          if (c != ' ' && c != '\n') backSqueezed += c;
        }
        if (squeezed == backSqueezed) {
          ++whiteSpace;
          return;
        }
        failures.push_back(text + " -> " + back);
      });
    }
  }
  std::string summary = std::to_string(roundTrips) + " of " + std::to_string(total) + " formulas round-trip; " +
                        std::to_string(undecoded) + " undecoded, " + std::to_string(whiteSpace) +
                        " differ only in white space";
  for (const auto& [kind, count] : unsupported) summary += ", " + std::to_string(count) + " " + kind;
  std::printf("%s\n", summary.c_str());
  EXPECT_GT(roundTrips, 0u);
  for (std::size_t i = 0; i < failures.size() && i < 400; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " formulas fail; " << summary;
}

}  // namespace
}  // namespace qvorn::formula
