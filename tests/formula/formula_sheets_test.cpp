// Formulas given through the object model in any workbook (a new one too), and kept
// right while its sheets are renamed, added and removed: a rename shows in the texts
// and the file written, a reference follows its sheet to its new position, and one to a
// removed sheet becomes #REF!.

#include <gtest/gtest.h>

#include "../cfb/test_tools.h"
#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {
namespace {

using namespace qvorn::testing;

struct Book {
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant sheets() { return get(get(automation::dispatchOf(control), "Worksheets"), "Item", {}); }
  Variant worksheets() { return get(automation::dispatchOf(control), "Worksheets"); }
  Variant sheet(const char16_t* name) { return get(worksheets(), "Item", {bstr(name)}); }
  model::CWorksheet& model(std::size_t i) { return control->workbook.Worksheets.at(i); }
  // Puts `text` into a new cell (row, col) of the named sheet through the cell object.
  HRESULT putFormula(const char16_t* sheetName, std::uint16_t row, std::uint8_t col, const char16_t* text,
                     std::string* message = nullptr) {
    Variant cells = get(sheet(sheetName), "Cells");
    get(cells, "Item", {i4(row), i4(col)});
    for (std::size_t i = 0; i < control->workbook.Worksheets.size(); ++i) {
      model::CWorksheet& s = model(i);
      if (text::ansiToUtf16(s.Name) == sheetName && !s.Cells.store.contains(row, col)) {
        s.Cells.store.insertNumber(row, col, 3, 0, 0.0);
      }
    }
    return put(get(cells, "Item", {i4(row), i4(col)}), "Formula", bstr(text), message);
  }
  std::u16string formula(const char16_t* sheetName, std::uint16_t row, std::uint8_t col) {
    return get(get(get(sheet(sheetName), "Cells"), "Item", {i4(row), i4(col)}), "Formula").bstr();
  }
};

// A new workbook of three sheets, none with a formula, and names: a workbook one and
// one of "Report"'s own with the same name as another workbook name.
Book newBook() {
  text::setAnsiCodePage(65001);
  Book b;
  for (const char* name : {"Data", "Report", "Notes"}) {
    model::CWorksheet sheet;
    sheet.Name = name;
    b.control->workbook.Worksheets.append(std::move(sheet));
  }
  model::FormulaLinks& links = *b.control->workbook.formulaLinks;
  b.control->workbook.Worksheets.followFormulaLinks();
  auto name = [&](const char* text, std::uint16_t sheet, std::string_view formula) {
    CompileContext context;
    context.links = &links;
    context.kind = FormulaKind::Name;
    CompileResult r = compileFormula(formula, context);
    EXPECT_TRUE(r.ok()) << formula << ": " << r.error;
    model::DefinedName n;
    n.name = text;
    n.sheet = sheet;
    n.tokens = r.tokens;
    n.expression = static_cast<std::uint16_t>(r.expression);
    links.names.push_back(std::move(n));
  };
  name("Rate", 0, "=Data!$B$1");
  name("Total", 0, "=Data!$C$1");
  name("Total", 2, "=Report!$A$9");  // Report's own
  return b;
}

TEST(FormulaSheets, ANewWorkbookTakesSheetsAndNames) {
  Book b = newBook();
  const char16_t* texts[] = {
      u"=Data!A1*Rate",
      u"=SUM(Data:Notes!B2)",
      u"='Notes'!C3&\"x\"",
  };
  for (const char16_t* text : texts) {
    std::string message;
    EXPECT_EQ(b.putFormula(u"Report", 1, 1, text, &message), S_OK) << message;
  }
  EXPECT_EQ(b.formula(u"Report", 1, 1), u"=Notes!C3&\"x\"");
  // Each sheet prefers its own name: Report's Total is not the workbook's.
  ASSERT_EQ(b.putFormula(u"Report", 2, 0, u"=Total"), S_OK);
  ASSERT_EQ(b.putFormula(u"Data", 2, 0, u"=Total"), S_OK);
  auto nameIndex = [&](std::size_t sheet) {
    auto tokens = b.model(sheet).Cells.store.formulas().cell(2, 0);
    EXPECT_TRUE(tokens && tokens->expression == 5 && (tokens->bytes[0] & 0x1F) == 0x03);  // a name, of any class
    return tokens ? tokens->bytes[1] : 0;
  };
  EXPECT_EQ(nameIndex(1), 3);  // the sheet's own, third in the table
  EXPECT_EQ(nameIndex(0), 2);  // the workbook's
  // A sheet that is not there is still refused.
  std::string message;
  EXPECT_EQ(b.putFormula(u"Report", 3, 0, u"=Gone!A1", &message), E_INVALIDARG);
  EXPECT_NE(message.find("unknown sheet Gone"), std::string::npos) << message;
}

// Puts formulas naming each sheet from "Report", changes the sheets, writes the
// workbook and reads it again: the texts before and after writing.
struct Change {
  const char* what;
  void (*apply)(Book&);
  std::vector<std::u16string> expected;  // B1, B2, B3, B4 of Report afterwards
};

TEST(FormulaSheets, ReferencesFollowTheirSheetsThroughChanges) {
  const Change changes[] = {
      {"rename", [](Book& b) { EXPECT_EQ(put(b.sheet(u"Data"), "Name", bstr(u"Prices 2026")), S_OK); },
       {u"='Prices 2026'!A1*Rate", u"=SUM('Prices 2026:Notes'!B2)", u"=Notes!C3", u"=Rate+Total"}},
      {"a sheet added in front by removing and adding",
       [](Book& b) {
         // Data goes last; Report and Notes move forward one place.
         Variant data = b.sheet(u"Data");
         EXPECT_EQ(call(b.worksheets(), "Remove", {i4(0)}), S_OK);
         EXPECT_EQ(call(b.worksheets(), "Add", {data}), S_OK);
       },
       // Data is a new sheet object (the copy Add makes): the old one was removed.
       {u"=#REF!A1*Rate", u"=SUM(Report:Notes!B2)", u"=Notes!C3", u"=Rate+Total"}},
      {"removed",
       [](Book& b) { EXPECT_EQ(call(b.worksheets(), "Remove", {bstr(u"Notes")}), S_OK); },
       {u"=Data!A1*Rate", u"=SUM(Data:Report!B2)", u"=#REF!C3", u"=Rate+Total"}},
      {"added after, then the first removed",
       [](Book& b) {
         model::CWorksheet extra;
         extra.Name = "Extra";
         b.control->workbook.Worksheets.append(std::move(extra));
         EXPECT_EQ(put(b.sheet(u"Notes"), "Name", bstr(u"Memo")), S_OK);
         EXPECT_EQ(call(b.worksheets(), "Remove", {i4(0)}), S_OK);
       },
       {u"=#REF!A1*Rate", u"=SUM(Report:Memo!B2)", u"=Memo!C3", u"=Rate+Total"}},
  };
  std::filesystem::path folder = scratchDir() / "formula_sheets";
  std::filesystem::create_directories(folder);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Book b = newBook();
    const char16_t* texts[] = {u"=Data!A1*Rate", u"=SUM(Data:Notes!B2)", u"=Notes!C3", u"=Rate+Total"};
    for (std::uint16_t r = 0; r < 4; ++r) ASSERT_EQ(b.putFormula(u"Report", r, 1, texts[r]), S_OK);
    change.apply(b);
    for (std::uint16_t r = 0; r < 4; ++r) EXPECT_EQ(b.formula(u"Report", r, 1), change.expected[r]) << r;
    // The file written holds the same formulas, through the tables as they now are.
    std::filesystem::path file = folder / (std::string(change.what).substr(0, 6) + ".xls");
    ASSERT_TRUE(b.control->Write(Variant::bstr(text::utf8ToUtf16(file.string()))));
    Book again;
    ASSERT_TRUE(again.control->Read(Variant::bstr(text::utf8ToUtf16(file.string()))).ok());
    ASSERT_EQ(again.control->workbook.Worksheets.size(), b.control->workbook.Worksheets.size());
    for (std::size_t i = 0; i < again.control->workbook.Worksheets.size(); ++i) {
      EXPECT_EQ(again.model(i).Name, b.model(i).Name);
    }
    for (std::uint16_t r = 0; r < 4; ++r) EXPECT_EQ(again.formula(u"Report", r, 1), change.expected[r]) << r;
    // Report's own name went with Report, in the tables and in the file.
    for (Book* book : {&b, &again}) {
      std::size_t report = 0;
      while (book->model(report).Name != "Report" && book->model(report).Name != "Summary") ++report;
      std::vector<std::uint16_t> scopes;
      for (const model::DefinedName& n : book->control->workbook.formulaLinks->names) {
        if (n.name == "Total") scopes.push_back(n.sheet);
      }
      EXPECT_EQ(scopes, (std::vector<std::uint16_t>{0, static_cast<std::uint16_t>(report + 1)}));
    }
  }
}

// A real file's formulas (3-D references and names) after a sheet of it is renamed and
// another removed: the texts show the change, and the file written reads back the same.
TEST(FormulaSheets, ARealWorkbooksFormulasFollowARenameAndARemoval) {
  text::setAnsiCodePage(65001);
  Book b;
  std::filesystem::path file = corpusDir() / "biff8" / "deb-python3-xlrd__namesdemo.xls";
  ASSERT_TRUE(b.control->Read(Variant::bstr(text::utf8ToUtf16(file.string()))).ok()) << file;
  auto texts = [](Book& book) {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < book.control->workbook.Worksheets.size(); ++i) {
      model::CCellStore& store = book.model(i).Cells.store;
      store.forEachCell([&](const model::CellView& c) {
        if (c.hasFormula()) all.push_back(book.model(i).Name + "/" + cellFormula(store, c.row(), c.col()));
      });
    }
    for (std::size_t n = 0; n < book.control->workbook.formulaLinks->names.size(); ++n) {
      all.push_back("name/" + nameFormula(book.control->workbook, n));
    }
    return all;
  };
  std::vector<std::string> before = texts(b);
  ASSERT_FALSE(before.empty());
  std::string renamedFrom = b.model(1).Name;
  ASSERT_EQ(put(get(b.worksheets(), "Item", {i4(1)}), "Name", bstr(u"Renamed")), S_OK);
  std::vector<std::string> renamed = texts(b);
  ASSERT_EQ(renamed.size(), before.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::string expected = before[i];
    for (std::size_t at; (at = expected.find(renamedFrom + "!")) != std::string::npos;) {
      expected.replace(at, renamedFrom.size(), "Renamed");
    }
    if (expected.rfind(renamedFrom + "/", 0) == 0) expected.replace(0, renamedFrom.size(), "Renamed");
    changed += expected != before[i] ? 1 : 0;
    EXPECT_EQ(renamed[i], expected);
  }
  EXPECT_GT(changed, 0u);
  std::filesystem::path out = scratchDir() / "formula_sheets_real.xls";
  ASSERT_TRUE(b.control->Write(Variant::bstr(text::utf8ToUtf16(out.string()))));
  Book again;
  ASSERT_TRUE(again.control->Read(Variant::bstr(text::utf8ToUtf16(out.string()))).ok());
  EXPECT_EQ(texts(again), renamed);
}

// A workbook read from BIFF5 keeps its tokens and tables as read: its sheets with
// formulas refuse new ones, a sheet without any takes formulas that need no tables.
TEST(FormulaSheets, AnEarlierVersionsWorkbookTakesFormulasOnlyWhereNoneAre) {
  text::setAnsiCodePage(65001);
  Book b;
  std::filesystem::path file = corpusDir() / "biff5" / "deb-libspreadsheet-parseexcel-perl__Test95.xls";
  ASSERT_TRUE(b.control->Read(Variant::bstr(text::utf8ToUtf16(file.string()))).ok()) << file;
  model::CWorksheet added;
  added.Name = "Added";
  b.control->workbook.Worksheets.append(std::move(added));
  std::string message;
  EXPECT_EQ(b.putFormula(u"Added", 0, 0, u"=SUM(1,2)*B1", &message), S_OK) << message;
  EXPECT_EQ(b.formula(u"Added", 0, 0), u"=SUM(1,2)*B1");
  EXPECT_EQ(b.putFormula(u"Added", 1, 0, u"=ROUND(A1,2)", &message), S_OK) << message;
  EXPECT_EQ(b.formula(u"Added", 0, 0), u"=SUM(1,2)*B1");  // still read as BIFF8 tokens
  EXPECT_EQ(b.formula(u"Added", 1, 0), u"=ROUND(A1,2)");
  EXPECT_EQ(b.putFormula(u"Added", 2, 0, u"=Added!A1", &message), E_INVALIDARG);
  // The written file holds them, beside the first sheet's formulas as read.
  std::filesystem::path out = scratchDir() / "formula_sheets_biff5.xls";
  ASSERT_TRUE(b.control->Write(Variant::bstr(text::utf8ToUtf16(out.string()))));
  Book again;
  ASSERT_TRUE(again.control->Read(Variant::bstr(text::utf8ToUtf16(out.string()))).ok());
  EXPECT_EQ(again.formula(u"Added", 0, 0), u"=SUM(1,2)*B1");
  EXPECT_EQ(again.formula(u"Added", 1, 0), u"=ROUND(A1,2)");
}

}  // namespace
}  // namespace qvorn::formula
