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
#include "hex_text.h"

namespace qvorn::formula {
namespace {

namespace fs = std::filesystem;

using qvorn::testing::hexOf;

// A token stream put in a form where the differences that change nothing a spreadsheet
// program computes are gone, so what remains is a real difference:
// - bytes a token does not use (the data of one-argument SUM, a constant array's
//   reserved bytes, the position a deleted reference kept) are not compared;
// - the memory tokens Excel adds around some references only save work;
// - other programs write IF and CHOOSE without their jump attributes, SUM of one
//   argument as a plain call, a negative constant as one number, and "#REF!" as an
//   error constant: each is put in one form.
struct Canonical {
  std::vector<std::string> tokens;
  bool memoryArea = false;  // a memory area, whose ranges sit in the extra data
};

Canonical canonical(std::span<const std::uint8_t> bytes, std::size_t expression, const model::FormulaLinks& links) {
  Canonical out;
  std::size_t i = 0;
  // An external-sheet entry by what it points to: files repeat entries.
  auto sheets = [&]() {
    std::size_t index = i + 1 < expression ? bytes[i] | (bytes[i + 1] << 8) : 0;
    i += 2;
    if (index >= links.sheetSpans.size()) return std::string("S?");
    const model::SheetSpan& s = links.sheetSpans[index];
    if (s.firstSheet == -1 || s.lastSheet == -1) return std::string("S#REF");
    return "S" + std::to_string(s.book) + ":" + std::to_string(s.firstSheet) + ":" + std::to_string(s.lastSheet);
  };
  auto payload = [&](std::size_t n) {
    std::string text = hexOf(bytes.subspan(i, std::min(n, expression - i)));
    i += std::min(n, expression - i);
    return text;
  };
  auto number = [&](double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "N %.17g", v);
    return std::string(buffer);
  };
  while (i < expression) {
    std::uint8_t t = bytes[i++];
    std::uint8_t base = t < 0x20 ? t : static_cast<std::uint8_t>((t & 0x1F) | 0x20);
    std::string cls = t < 0x20 ? "" : std::to_string(t >> 5);
    switch (base) {
      case 0x13: {
        // "-" of a number is that negative number (the white space before the "-" then
        // stands before the number)
        std::size_t n = out.tokens.size();
        if (n >= 1 && out.tokens[n - 1].rfind("N ", 0) == 0) {
          out.tokens[n - 1] = number(-std::stod(out.tokens[n - 1].substr(2)));
          continue;
        }
        if (n >= 2 && out.tokens[n - 1].rfind("SPACE", 0) == 0 && out.tokens[n - 2].rfind("N ", 0) == 0) {
          std::string space = out.tokens[n - 1];
          out.tokens[n - 1] = number(-std::stod(out.tokens[n - 2].substr(2)));
          out.tokens[n - 2] = space;
          continue;
        }
        out.tokens.push_back("13");
        continue;
      }
      case 0x17: {
        std::size_t count = i < expression ? bytes[i] : 0;
        bool wide = i + 1 < expression && (bytes[i + 1] & 1);
        out.tokens.push_back("17 " + payload(2 + count * (wide ? 2 : 1)));
        continue;
      }
      case 0x19: {
        std::uint8_t flags = i < expression ? bytes[i] : 0;
        std::size_t data = i + 2 < expression ? bytes[i + 1] | (bytes[i + 2] << 8) : 0;
        i += 3;
        if (flags & 0x04) i += 2 * (data + 1);
        if (flags & 0x10) out.tokens.push_back("SUM1");
        if (flags & 0x40) out.tokens.push_back("SPACE " + std::to_string(data));
        if (flags & 0x01) out.tokens.push_back("VOLATILE");
        continue;
      }
      case 0x1C:
        if (i < expression && bytes[i] == 23) {
          ++i;
          out.tokens.push_back("REFERR");
          continue;
        }
        out.tokens.push_back("1C " + payload(1));
        continue;
      case 0x1E: out.tokens.push_back(number(i + 1 < expression ? bytes[i] | (bytes[i + 1] << 8) : 0)); i += 2; continue;
      case 0x1F: {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 8 && i + k < expression; ++k) v |= std::uint64_t{bytes[i + k]} << (8 * k);
        i += 8;
        out.tokens.push_back(number(std::bit_cast<double>(v)));
        continue;
      }
      case 0x20: i += 7; out.tokens.push_back("20 " + cls + " "); continue;
      case 0x21: out.tokens.push_back("21 " + cls + " " + payload(2)); continue;
      case 0x22: {
        std::string call = payload(3);
        out.tokens.push_back(call == "01 04 00" ? "SUM1" : "22 " + cls + " " + call);
        continue;
      }
      case 0x26: out.memoryArea = true; i += 6; continue;
      case 0x27: case 0x28: i += 6; continue;
      case 0x29: case 0x2E: case 0x2F: i += 2; continue;
      case 0x2A: i += 4; out.tokens.push_back("REFERR"); continue;  // as ptgErr: no class
      case 0x2B: i += 8; out.tokens.push_back("REFERR"); continue;
      // A deleted reference gives #REF! whatever its class.
      case 0x3C: out.tokens.push_back("3C " + sheets()); i += 4; continue;
      case 0x3D: out.tokens.push_back("3C " + sheets()); i += 8; continue;
      case 0x39: case 0x3A: case 0x3B: {
        std::string where = sheets();
        out.tokens.push_back(hexOf(std::span<const std::uint8_t>(&base, 1)) + " " + cls + " " + where + " " +
                             payload(base == 0x3B ? 8 : 4));
        continue;
      }
      default: break;
    }
    std::size_t size = base < 0x20 ? (base == 0x1D ? 1 : base == 0x01 || base == 0x02 ? 4 : 0)
                       : base == 0x23 || base == 0x24 || base == 0x2C ? 4
                       : base == 0x25 || base == 0x2D                  ? 8
                                                                       : 0;
    out.tokens.push_back(hexOf(std::span<const std::uint8_t>(&base, 1)) + " " + cls + " " + payload(size));
  }
  return out;
}

// The constant arrays' values after the expression, without the bytes a value does not
// use (the padding after a boolean or an error).
std::string canonicalExtra(std::span<const std::uint8_t> extra) {
  std::string out;
  std::size_t i = 0;
  while (i + 3 <= extra.size()) {
    std::size_t cols = extra[i] + 1u, rows = (extra[i + 1] | (extra[i + 2] << 8)) + 1u;
    i += 3;
    out += "{" + std::to_string(cols) + "x" + std::to_string(rows);
    for (std::size_t v = 0; v < cols * rows && i < extra.size(); ++v) {
      std::uint8_t kind = extra[i++];
      std::size_t size = kind == 0x02 && i + 2 < extra.size()
                             ? 3 + (extra[i] | (extra[i + 1] << 8)) * ((extra[i + 2] & 1) ? 2 : 1)
                             : 8;
      std::size_t used = kind == 0x04 || kind == 0x10 ? 1 : kind == 0x00 ? 0 : size;
      out += " " + std::to_string(kind) + ":" + hexOf(extra.subspan(i, std::min(used, extra.size() - i)));
      i += std::min(size, extra.size() - i);
    }
    out += "}";
  }
  return out;
}

struct Tally {
  std::size_t total = 0, undecoded = 0, roundTrips = 0, sameTokens = 0;
  std::map<std::string, std::size_t> refused;
  std::vector<std::string> failures;
  std::vector<std::string> tokenDifferences;
  std::size_t addInClasses = 0;
  std::size_t otherWriters = 0;
  std::size_t arrays = 0;
  std::size_t names = 0;
};

// Whether the tokens were written by a program other than Excel: one that calls IF
// without its jump attribute.
bool withoutJumps(const std::string& text, std::span<const std::uint8_t> bytes) {
  if (text.find("IF(") == std::string::npos) return false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0x19 && bytes[i + 1] == 0x02) return false;
  }
  return true;
}

// Whether the two streams differ only in the class of some tokens, and each of those
// tokens passes `allowed` (given the file's token).
template <class Allowed>
bool onlyClassesDiffer(const Canonical& file, const Canonical& ours, Allowed allowed) {
  if (file.tokens.size() != ours.tokens.size()) return false;
  for (std::size_t i = 0; i < file.tokens.size(); ++i) {
    const std::string& a = file.tokens[i];
    const std::string& b = ours.tokens[i];
    if (a == b) continue;
    // "<token> <class> <payload>": the same but for the class
    if (a.size() != b.size() || a.size() < 4 || a.substr(0, 3) != b.substr(0, 3) || a.substr(4) != b.substr(4)) return false;
    if (!allowed(a)) return false;
  }
  return true;
}

// The formulas whose tokens differ from the file's for a reason of the file's writer.
const std::map<std::string, const char*> kExpectedDifferences = {
    // a constant array given to a value argument: this file's writer gives it the array
    // class, Excel the value class (ERROR.TYPE({1,2,3}) elsewhere in the corpus)
    {"=TYPE({1,2;3,4})", "array class"},
    {"=TYPE({1,2,3})", "array class"},
    // a workbook name Excel reached through the entry for the whole workbook (as for a
    // sheet's name): the text cannot tell
    {"=Profit Year_Tot", "name through the workbook's entry"},
};

void compareFormula(Tally& t, const std::string& text, model::FormulaLinks& links, const model::FormulaTokens& original,
                    std::int32_t sheet, std::uint16_t row, std::uint8_t col, bool relative,
                    FormulaKind kind = FormulaKind::Cell) {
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
  context.kind = kind;
  // The model keeps no sheet's kind; a command's name only decodes from a macro sheet.
  context.macroSheet = true;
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
    return;
  }
  Canonical file = canonical(original.bytes, original.expression, links);
  Canonical ours = canonical(r.tokens, r.expression, links);
  bool sameExtra = file.memoryArea || canonicalExtra(original.extraBytes()) == canonicalExtra(all.subspan(r.expression));
  if (file.tokens == ours.tokens && sameExtra) {
    ++t.sameTokens;
    return;
  }
  // Later versions' functions called by name: the classes of their arguments are the
  // ones the newer program knows, which no table of the format gives.
  if (text.find("_xlfn.") != std::string::npos && onlyClassesDiffer(file, ours, [](const std::string&) { return true; })) {
    ++t.addInClasses;
    return;
  }
  // A program that writes IF without its jumps gives an IF inside IF's branch the value
  // class; Excel (in the files with jumps) the reference class, as here.
  auto isIf = [](const std::string& token) { return token.rfind("22 ", 0) == 0 && token.ends_with(" 01 00"); };
  if (withoutJumps(text, original.bytes) && onlyClassesDiffer(file, ours, isIf)) {
    ++t.otherWriters;
    return;
  }
  // No array formula of the corpus comes from Excel: their writers give the operands the
  // value class where an array formula's are arrays.
  if (kind == FormulaKind::Array && onlyClassesDiffer(file, ours, [](const std::string&) { return true; })) {
    ++t.otherWriters;
    return;
  }
  // GETPIVOTDATA in the fixed two-argument form of its first version, the pivot table
  // first as a reference (Gnumeric writes it so); we write the variable form Excel has
  // used since, whose first argument is a value.
  auto fixedGetPivotData = [&] {
    std::span<const std::uint8_t> e = original.expressionBytes();
    return text.starts_with("=GETPIVOTDATA(") && e.size() >= 3 && (e[e.size() - 3] & 0x1F) == 0x01 &&
           e[e.size() - 2] == 0x66 && e[e.size() - 1] == 0x01;
  };
  if (fixedGetPivotData()) {
    ++t.otherWriters;
    return;
  }
  if (kExpectedDifferences.count(text) != 0) {
    ++t.otherWriters;
    return;
  }
  auto joined = [](const Canonical& c) {
    std::string out;
    for (const std::string& token : c.tokens) out += "[" + token + "]";
    return out;
  };
  t.tokenDifferences.push_back(text + "\n   file " + hexOf(original.bytes) + "\n   ours " + hexOf(r.tokens) +
                               "\n   canonical file " + joined(file) + "\n   canonical ours " + joined(ours));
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
    for (std::size_t n = 0; n < links.names.size(); ++n) {
      const model::DefinedName& name = links.names[n];
      if (name.tokens.empty() || name.function) continue;
      model::FormulaTokens tokens;
      tokens.bytes = name.tokens;
      tokens.expression = std::min<std::uint16_t>(name.expression, static_cast<std::uint16_t>(name.tokens.size()));
      ++t.names;
      compareFormula(t, nameFormula(book, n), links, tokens, static_cast<std::int32_t>(name.sheet) - 1, 0, 0, false,
                     FormulaKind::Name);
    }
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
          if (auto group = store.formulas().group(model::SheetFormulas::GroupKind::Shared, row, col)) {
            compareFormula(t, text, links, group->tokens, static_cast<std::int32_t>(s), row, col, true);
          } else if (auto array = store.formulas().group(model::SheetFormulas::GroupKind::Array, row, col)) {
            ++t.arrays;
            compareFormula(t, text, links, array->tokens, static_cast<std::int32_t>(s), row, col, false,
                           FormulaKind::Array);
          }
          return;
        }
        compareFormula(t, text, links, *own, static_cast<std::int32_t>(s), row, col, false);
      });
    }
  }
  std::printf(
      "%zu formulas: %zu round-trip, %zu with the file's own tokens, %zu differ in later functions' argument classes, "
      "%zu in classes another writer chose, %zu undecoded, %zu refused, %zu other differences (%zu array formulas, %zu names)\n",
      t.total, t.roundTrips, t.sameTokens, t.addInClasses, t.otherWriters, t.undecoded, t.failures.size(),
      t.tokenDifferences.size(), t.arrays, t.names);
  EXPECT_GT(t.sameTokens, 19000u);
  for (std::size_t i = 0; i < t.failures.size() && i < 100; ++i) ADD_FAILURE() << t.failures[i];
  for (std::size_t i = 0; i < t.tokenDifferences.size() && i < 100; ++i) ADD_FAILURE() << t.tokenDifferences[i];
  EXPECT_EQ(t.roundTrips + t.undecoded, t.total);
  EXPECT_TRUE(t.tokenDifferences.empty()) << t.tokenDifferences.size() << " formulas with other tokens";
}

}  // namespace
}  // namespace qvorn::formula
