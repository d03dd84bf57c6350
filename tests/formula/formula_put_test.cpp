// A formula text given to a cell through the object model: compiled in the workbook's
// tables (its sheets, names, add-in functions), kept as the cell's tokens with no result
// yet; a text that does not compile is refused and leaves the cell and the tables as
// they were; a plain value ends the formula.

#include <gtest/gtest.h>

#include "../cfb/test_tools.h"
#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_put.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {
namespace {

using namespace qvorn::testing;

struct Book {
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant cells;
  model::CCellStore& store(std::size_t sheet = 0) { return control->workbook.Worksheets.at(sheet).Cells.store; }
  const model::FormulaLinks& links() { return *control->workbook.formulaLinks; }
};

// A workbook of names (global and sheet-local), four sheets (one named with a quote) and
// formulas using them.
Book namesDemo() {
  text::setAnsiCodePage(65001);
  Book b;
  std::filesystem::path file = corpusDir() / "biff8" / "deb-python3-xlrd__namesdemo.xls";
  EXPECT_TRUE(b.control->Read(Variant::bstr(text::utf8ToUtf16(file.string()))).ok()) << file;
  b.cells = get(get(get(automation::dispatchOf(b.control), "Worksheets"), "Item", {i4(0)}), "Cells");
  return b;
}

TEST(FormulaPut, CompilesTheTextInTheWorkbooksTables) {
  Book b = namesDemo();
  Variant cell = get(b.cells, "Item", {i4(11), i4(0)});  // =SUM(Apostrophe)
  ASSERT_EQ(get(cell, "Formula"), bstr(u"=SUM(Apostrophe)"));
  std::size_t spans = b.links().sheetSpans.size();
  const char16_t* texts[] = {
      u"=Profit*2",                        // a workbook name
      u"=LocalRange+1",                    // a sheet's own name
      u"=Sheet2!localRange",               // another sheet's name through its sheet
      u"='Seamus O''Reilly'!A1+Sheet3!B2", // other sheets
      u"=SUM(Sheet1:Sheet3!B2)",           // a range of sheets: a new external-sheet entry
      u"=EOMONTH(B1,1)",                   // an add-in function the workbook did not call yet
      u"=IF(B1>0,NOW(),{1,2;3,4})",
      u"=\"\u00e9t\u00e9 \u20ac\"&B1",
  };
  for (const char16_t* text : texts) {
    std::string message;
    EXPECT_EQ(put(cell, "Formula", bstr(text), &message), S_OK) << message;
    EXPECT_EQ(get(cell, "Formula"), bstr(text));
    // No result yet: the cell is to be calculated.
    EXPECT_FALSE(b.store().formulas().hasCachedValue(11, 0));
    EXPECT_TRUE(b.store().lookup(11, 0)->value().isEmpty());
    EXPECT_EQ(b.store().lookup(11, 0)->type(), model::xlCellTypeNumberFormula);
  }
  EXPECT_EQ(b.links().sheetSpans.size(), spans + 1);
  EXPECT_EQ(get(cell, "FormulaR1C1"), bstr(u"=\"\u00e9t\u00e9 \u20ac\"&R[-11]C[1]"));
  // The other formulas of the sheet are untouched.
  EXPECT_EQ(cellFormula(b.store(), 12, 0), "");
  EXPECT_EQ(cellFormula(b.control->workbook.Worksheets.at(2).Cells.store, 12, 0), "=SUM(rectangle1:rectangle2)");
}

TEST(FormulaPut, ATextThatDoesNotCompileLeavesEverythingAsItWas) {
  Book b = namesDemo();
  Variant cell = get(b.cells, "Item", {i4(11), i4(0)});
  model::FormulaLinks before = b.links();
  struct Bad {
    const char16_t* text;
    const char* reason;
  };
  const Bad cases[] = {
      {u"=SUM(1", "function without its closing parenthesis (at character 2)"},
      {u"=NoSuchName*2", "unknown name NoSuchName (at character 2)"},
      {u"=NoSheet!A1", "unknown sheet NoSheet (at character 2)"},
      {u"=ABS(1,2)", "ABS takes 1 arguments, not 2 (at character 2)"},
      // the sheet is known, the name after it is not: nothing is added for the sheet
      {u"=Sheet1:Sheet2!A1+NoSuchName", "unknown name NoSuchName (at character 19)"},
      {u"=NOSUCHFUNCTION(1)", "unknown function NOSUCHFUNCTION (at character 2)"},
  };
  for (const Bad& c : cases) {
    std::string message;
    EXPECT_EQ(put(cell, "Formula", bstr(c.text), &message), E_INVALIDARG) << c.reason;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(get(cell, "Formula"), bstr(u"=SUM(Apostrophe)"));
    EXPECT_EQ(get(cell, "Value"), Variant::r8(42));
    EXPECT_TRUE(b.store().formulas().hasCachedValue(11, 0));
  }
  EXPECT_EQ(b.links().sheetSpans.size(), before.sheetSpans.size());
  EXPECT_EQ(b.links().books.size(), before.books.size());
  EXPECT_EQ(b.links().books.back().names.size(), before.books.back().names.size());
}

TEST(FormulaPut, APlainValueEndsTheFormula) {
  Book b = namesDemo();
  Variant cell = get(b.cells, "Item", {i4(11), i4(0)});
  // A text without "=" is a value, as a spreadsheet program takes it.
  EXPECT_EQ(put(cell, "Formula", bstr(u"12.5")), S_OK);
  EXPECT_EQ(get(cell, "Formula"), bstr(u""));
  EXPECT_EQ(get(cell, "Value"), Variant::r8(12.5));
  EXPECT_FALSE(b.store().formulas().cell(11, 0).has_value());
  EXPECT_EQ(put(cell, "Formula", bstr(u"=B1*2")), S_OK);
  EXPECT_EQ(put(cell, "Formula", bstr(u"text")), S_OK);
  EXPECT_EQ(get(cell, "Value"), bstr(u"text"));
  EXPECT_EQ(get(cell, "Formula"), bstr(u""));
  EXPECT_EQ(put(cell, "Formula", bstr(u"=B1*2")), S_OK);
  EXPECT_EQ(put(cell, "Value", Variant::r8(3)), S_OK);
  EXPECT_EQ(get(cell, "Formula"), bstr(u""));
  EXPECT_FALSE(b.store().formulas().cell(11, 0).has_value());
  EXPECT_TRUE(b.store().formulas().hasCachedValue(11, 0));
  // A cell outside a worksheet takes a value but no formula.
  Variant loose = Variant::dispatch(model::makeStandaloneCell());
  EXPECT_EQ(put(loose, "Formula", bstr(u"7")), S_OK);
  EXPECT_EQ(get(loose, "Value"), Variant::r8(7));
  EXPECT_EQ(put(loose, "Formula", bstr(u"=1")), E_FAIL);
}

// The first cell of `file` (any sheet) that passes `wanted`, given to `check`.
template <class Wanted, class Check>
void firstCell(const char* file, Wanted wanted, Check check) {
  CQvornCtrl control;
  ASSERT_TRUE(control.Read(Variant::bstr(text::utf8ToUtf16((corpusDir() / file).string()))).ok()) << file;
  for (std::size_t s = 0; s < control.workbook.Worksheets.size(); ++s) {
    model::CCellStore& store = control.workbook.Worksheets.at(s).Cells.store;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> at;
    store.forEachCell([&](const model::CellView& c) {
      if (!at && wanted(store, c.row(), c.col())) at = std::pair{c.row(), c.col()};
    });
    if (at) return check(store, at->first, at->second);
  }
  ADD_FAILURE() << "no such cell in " << file;
}

TEST(FormulaPut, ArrayFormulasAndOlderVersionsAreRefused) {
  text::setAnsiCodePage(65001);
  // A cell of an array formula is changed only with the whole array.
  firstCell(
      "biff8/gnumeric__arrays.xls",
      [](model::CCellStore& s, std::uint16_t r, std::uint8_t c) { return formulaShape(s, r, c) == model::FormulaShape::ArrayMember; },
      [](model::CCellStore& s, std::uint16_t r, std::uint8_t c) {
        std::string before = cellFormula(s, r, c);
        EXPECT_EQ(putCellFormula(s, r, c, "=1"), "the cell is part of an array formula");
        EXPECT_EQ(cellFormula(s, r, c), before);
      });
  // A sheet read from BIFF5 keeps BIFF5 tokens, which BIFF8 ones cannot join.
  firstCell(
      "biff5/deb-libspreadsheet-parseexcel-perl__Test95.xls",
      [](model::CCellStore& s, std::uint16_t r, std::uint8_t c) { return s.hasFormula(r, c); },
      [](model::CCellStore& s, std::uint16_t r, std::uint8_t c) {
        std::string before = cellFormula(s, r, c);
        EXPECT_EQ(putCellFormula(s, r, c, "=1"), "the workbook's formulas are of an earlier file version");
        EXPECT_EQ(cellFormula(s, r, c), before);
      });
}

}  // namespace
}  // namespace qvorn::formula
