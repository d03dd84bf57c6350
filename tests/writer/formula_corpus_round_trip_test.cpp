// Every corpus file with formulas is read, written as BIFF8 and read again: each formula
// cell must come back with the same formula text and cached value, or (when it could
// not be written as a formula) with the same value and no formula. BIFF8 files whose
// sheets still match their link tables keep every formula and every name, with the same
// text; formulas compiled again from their text keep it but for its spaces. How many
// formulas stay formulas is reported per BIFF version.

#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "formula/cell_formula.h"
#include "round_trip_compare.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

automation::Variant nameOf(const std::filesystem::path& path) {
  return automation::Variant::bstr(text::utf8ToUtf16(path.string()));
}

struct CellState {
  std::string text;
  std::uint8_t kind = 0;  // the written kind of the cached value (round_trip_compare.h)
  std::string value;      // the value, as text
};

std::string valueText(const CWorkbook& book, const model::CellView& cell) {
  switch (writtenType(cell.type())) {
    case model::xlCellTypeFloat: return std::to_string(cell.valueBits());
    case model::xlCellTypeString: {
      std::uint32_t index = cell.value().ui4();
      return index < book.strings().size() ? std::string(book.strings().textAt(index)) : "";
    }
    case model::xlCellTypeBoolean: return cell.value().ui2() != 0 ? "TRUE" : "FALSE";
    case model::xlCellTypeError: return std::to_string(cell.value().ui1());
    default: return "";
  }
}

std::map<std::uint32_t, CellState> formulaCells(const CWorkbook& book, const model::CWorksheet& sheet) {
  std::map<std::uint32_t, CellState> cells;
  sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
    if (!cell.hasFormula()) return;
    CellState s;
    s.text = formula::cellFormula(sheet.Cells.store, cell.row(), cell.col());
    s.kind = writtenType(cell.type());
    s.value = valueText(book, cell);
    cells[(std::uint32_t{cell.row()} << 8) | cell.col()] = s;
  });
  return cells;
}

// The text without the spaces outside string constants and quoted sheet names: tokens
// made from text hold no layout, so a formula compiled again loses the spaces its
// original tokens kept.
std::string withoutLayout(const std::string& text) {
  std::string out;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == '\n' || c == '\r') {
      continue;
    }
    out += c;
  }
  return out;
}

bool sheetsMatchLinks(const CWorkbook& book) {
  const model::FormulaLinks& links = *book.formulaLinks;
  if (links.biffVersion != 8 || links.sheetNames.size() != book.Worksheets.size()) return false;
  for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
    if (links.sheetNames[i] != book.Worksheets.at(i).Name) return false;
  }
  return true;
}

struct Tally {
  std::size_t files = 0, formulas = 0, asFormulas = 0, names = 0, namesKept = 0;
};

TEST(FormulaCorpusRoundTrip, SameFormulaTextAndCachedValue) {
  std::filesystem::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  formula::installFormulaText();
  std::vector<std::filesystem::path> files;
  for (const auto& folder : std::filesystem::directory_iterator(corpus)) {
    if (!folder.is_directory() || !folder.path().filename().string().starts_with("biff")) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::map<std::string, Tally> tallies;  // by folder: biff2 ... biff8

  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    text::setAnsiCodePage(text::kUtf8CodePage);
    auto first = std::make_shared<CQvornCtrl>();
    if (!first->Read(nameOf(file)).ok()) continue;
    const CWorkbook& book = first->workbook;
    std::vector<std::map<std::uint32_t, CellState>> before;
    std::size_t count = 0;
    for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
      before.push_back(formulaCells(book, book.Worksheets.at(s)));
      count += before.back().size();
    }
    const auto& names = book.formulaLinks->names;
    if (count == 0 && names.empty()) continue;
    bool everyFormulaKept = sheetsMatchLinks(book);
    Tally& t = tallies[file.parent_path().filename().string()];
    ++t.files;

    std::filesystem::path copy = qvorn::testing::scratchDir() / (file.filename().string() + ".formulas.xls");
    ASSERT_TRUE(first->Write(nameOf(copy)));
    auto second = std::make_shared<CQvornCtrl>();
    ASSERT_TRUE(second->Read(nameOf(copy)).ok());
    const CWorkbook& again = second->workbook;
    ASSERT_EQ(again.Worksheets.size(), book.Worksheets.size());

    std::size_t reported = 0;
    for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
      const model::CCellStore& store = again.Worksheets.at(s).Cells.store;
      for (const auto& [key, was] : before[s]) {
        auto row = static_cast<std::uint16_t>(key >> 8);
        auto col = static_cast<std::uint8_t>(key & 0xFF);
        std::string where = "sheet " + std::to_string(s) + " (" + std::to_string(row) + ", " + std::to_string(col) + ")";
        std::optional<model::CellView> cell = store.lookup(row, col);
        ++t.formulas;
        if (!cell) {
          if (was.kind != model::xlCellTypeNone) ADD_FAILURE() << where << ": missing";
          continue;
        }
        if (cell->hasFormula()) {
          ++t.asFormulas;
          std::string text = formula::cellFormula(store, row, col);
          bool same = everyFormulaKept ? text == was.text : withoutLayout(text) == withoutLayout(was.text);
          if (!same && reported++ < 5) ADD_FAILURE() << where << ": " << was.text << " became " << text;
        } else if (everyFormulaKept && reported++ < 5) {
          ADD_FAILURE() << where << ": " << was.text << " was written as its value";
        }
        if ((writtenType(cell->type()) != was.kind || valueText(again, *cell) != was.value) && reported++ < 5) {
          ADD_FAILURE() << where << ": cached value " << was.value << " became " << valueText(again, *cell);
        }
      }
    }
    // Names: as read when the tables are kept; otherwise each written name keeps its text.
    const auto& namesAgain = again.formulaLinks->names;
    t.names += names.size();
    t.namesKept += namesAgain.size();
    if (everyFormulaKept) {
      EXPECT_EQ(namesAgain.size(), names.size());
    }
    for (std::size_t i = 0, j = 0; i < names.size() && j < namesAgain.size(); ++i) {
      if (names[i].name != namesAgain[j].name) continue;  // left out
      std::string text = formula::nameFormula(again, j);
      std::string was = formula::nameFormula(book, i);
      if (everyFormulaKept) {
        EXPECT_EQ(text, was) << names[i].name;
      } else {
        EXPECT_EQ(withoutLayout(text), withoutLayout(was)) << names[i].name;
      }
      ++j;
    }
  }
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);

  for (const auto& [folder, t] : tallies) {
    std::cout << folder << ": " << t.files << " files, " << t.asFormulas << " of " << t.formulas
              << " formulas written as formulas, " << t.namesKept << " of " << t.names << " names\n";
  }
  ASSERT_GT(tallies["biff8"].formulas, 1000u);
  EXPECT_EQ(tallies["biff8"].asFormulas, tallies["biff8"].formulas);
  EXPECT_GT(tallies["biff5"].asFormulas, 0u);
}

}  // namespace
}  // namespace qvorn::biff::testing
