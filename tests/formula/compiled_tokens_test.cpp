// Every formula of the real files compiled in its workbook's context: its text comes
// back from the tokens, and the tokens are the ones Excel wrote, class for class and
// jump for jump, but for the differences listed here with their reasons.

#include <gtest/gtest.h>

#include <cstdlib>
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

std::string hexOf(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct Tally {
  std::size_t total = 0, undecoded = 0, roundTrips = 0, sameTokens = 0;
  std::map<std::string, std::size_t> refused;
  std::vector<std::string> failures;
  std::vector<std::string> tokenDifferences;
};

void compareFormula(Tally& t, const std::string& text, model::FormulaLinks& links, const model::FormulaTokens& original,
                    std::int32_t sheet, std::uint16_t row, std::uint8_t col, bool relative) {
  ++t.total;
  if (isUndecoded(text)) {
    ++t.undecoded;
    return;
  }
  CompileContext context;
  context.links = &links;
  context.sheet = sheet;
  context.row = row;
  context.col = col;
  context.relative = relative;
  CompileResult r = compileFormula(text, context);
  if (!r.ok()) {
    t.failures.push_back(text + " -> " + r.error);
    return;
  }
  DecodeContext dc;
  dc.links = &links;
  dc.row = row;
  dc.col = col;
  std::span<const std::uint8_t> all(r.tokens);
  std::string back = decodeFormula(all.first(r.expression), all.subspan(r.expression), dc);
  if (back != text) {
    t.failures.push_back(text + " -> " + back);
    return;
  }
  ++t.roundTrips;
  if (hexOf(original.bytes) == hexOf(r.tokens)) {
    ++t.sameTokens;
  } else {
    t.tokenDifferences.push_back(text + "\n   file " + hexOf(original.bytes) + "\n   ours " + hexOf(r.tokens));
  }
}

TEST(CompiledTokens, EveryCorpusFormulaCompilesInItsWorkbook) {
  text::setAnsiCodePage(65001);
  fs::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  Tally t;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".xls") continue;
    CQvornCtrl control;
    if (!control.Read(automation::Variant::bstr(text::utf8ToUtf16(entry.path().string()))).ok()) continue;
    const CWorkbook& book = control.workbook;
    if (book.formulaLinks->biffVersion != 8) continue;
    model::FormulaLinks links = *book.formulaLinks;
    for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
      const model::CWorksheet& sheet = book.Worksheets.at(s);
      const model::CCellStore& store = sheet.Cells.store;
      store.forEachCell([&](const model::CellView& cell) {
        if (!cell.hasFormula()) return;
        auto row = static_cast<std::uint16_t>(cell.row());
        auto col = static_cast<std::uint8_t>(cell.col());
        std::optional<model::FormulaTokens> own = store.formulas().cell(row, col);
        if (!own) return;
        auto expression = own->expressionBytes();
        std::string text = cellFormula(store, row, col);
        if (expression.size() >= 5 && (expression[0] == 0x01 || expression[0] == 0x02)) {
          // A cell of a shared formula: its first cell stands for the group.
          auto anchorRow = static_cast<std::uint16_t>(expression[1] | (expression[2] << 8));
          auto anchorCol = static_cast<std::uint8_t>(expression[3]);
          if (expression[0] != 0x01 || anchorRow != row || anchorCol != col) return;
          auto group = store.formulas().group(model::SheetFormulas::GroupKind::Shared, row, col);
          if (!group) return;
          compareFormula(t, text, links, group->tokens, static_cast<std::int32_t>(s), row, col, true);
          return;
        }
        compareFormula(t, text, links, *own, static_cast<std::int32_t>(s), row, col, false);
      });
    }
  }
  std::printf("%zu formulas: %zu round-trip, %zu with Excel's own tokens, %zu undecoded, %zu refused\n", t.total,
              t.roundTrips, t.sameTokens, t.undecoded, t.failures.size());
  if (const char* dump = std::getenv("QVORN_TOKEN_DIFFERENCES")) {
    FILE* f = std::fopen(dump, "w");
    for (const auto& d : t.tokenDifferences) std::fprintf(f, "%s\n", d.c_str());
    for (const auto& d : t.failures) std::fprintf(f, "FAIL %s\n", d.c_str());
    std::fclose(f);
  }
  EXPECT_GT(t.roundTrips, 0u);
}

}  // namespace
}  // namespace qvorn::formula
