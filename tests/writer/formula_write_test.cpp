// Formula cells as written: FORMULA with every kind of cached result (STRING after a
// text, across CONTINUE when long), the recalculation mark for a formula without one,
// shared formulas kept as a group or spread over their cells when the group's first cell
// is gone, tokens never kept when the sheets no longer match the link tables, and the
// link tables themselves (NAME, SUPBOOK, EXTERNSHEET across CONTINUE).

#include <gtest/gtest.h>

#include "biff/biff_writer.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

constexpr std::uint16_t kFormula = 0x0006, kString = 0x0207, kContinue = 0x003C, kShrFmla = 0x04BC,
                        kRecalcId = 0x01C1, kName = 0x0018, kExternSheet = 0x0017, kSupBook = 0x01AE;

Records cellRecords(const Records& sheet, std::uint16_t row, std::uint16_t col) {
  // The cell's FORMULA and the records up to the next cell record.
  Records out;
  bool in = false;
  for (const Record& r : sheet) {
    bool cellRecord = r.id == kFormula || r.id == 0x0203 || r.id == 0x027E || r.id == 0x00FD || r.id == 0x0205 ||
                      r.id == 0x0201 || r.id == 0x023E;
    if (cellRecord) in = r.body.size() >= 4 && r.u16(0) == row && r.u16(2) == col;
    if (in) out.push_back(r);
  }
  return out;
}

std::vector<std::uint8_t> compiled(const char* text) {
  formula::CompileResult r = formula::compileFormula(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error;
  return r.tokens;
}

class FormulaWriteTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    text::setAnsiCodePage(text::kUtf8CodePage);
    formula::installFormulaText();
  }
  void TearDown() override { text::setAnsiCodePage(text::kDefaultAnsiCodePage); }

  // A formula cell with the tokens given and the cached result as type and value.
  void addFormula(model::CWorksheet& sheet, std::uint16_t row, std::uint8_t col, const std::vector<std::uint8_t>& tokens,
                  std::uint8_t type, const Variant& value) {
    addCell(sheet, row, col, type, value);
    model::CCellStore& store = sheet.Cells.store;
    if (store.formulas().links() != book.formulaLinks) store.formulas().setLinks(book.formulaLinks);
    store.formulas().addCell(row, col, tokens, static_cast<std::uint16_t>(tokens.size()));
    store.markFormula(row, col);
  }

  std::shared_ptr<CQvornCtrl> readBack() {
    auto read = std::make_shared<CQvornCtrl>();
    EXPECT_TRUE(read->Read(Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
    return read;
  }
};

TEST_F(FormulaWriteTest, EveryKindOfCachedResult) {
  std::string longText(9000, 'x');
  longText += "\xC3\xA9";  // a character past ASCII makes the whole text 16-bit
  struct Case {
    const char* what;
    std::uint8_t type;
    Variant value;
    std::uint8_t resultKind;  // byte 0 of a result that is not a number; 0xFF: a number
    std::uint8_t resultValue;
    std::uint16_t stringRecords;  // STRING and its CONTINUE records after the FORMULA
  };
  std::uint32_t abc = book.strings().findOrAdd("abc");
  std::uint32_t longIndex = book.strings().findOrAdd(longText);
  std::uint32_t empty = book.strings().findOrAdd("");
  const Case cases[] = {
      {"number", model::xlCellTypeNumberFormula, Variant::r8(2.5), 0xFF, 0, 0},
      {"text", model::xlCellTypeStringFormula, Variant::ui4(abc), 0, 0, 1},
      {"long text", model::xlCellTypeStringFormula, Variant::ui4(longIndex), 0, 0, 3},
      {"boolean", model::xlCellTypeBooleanFormula, Variant::boolean(true), 1, 1, 0},
      {"error", model::xlCellTypeErrorFormula, Variant::ui1(7), 2, 7, 0},
      {"empty text", model::xlCellTypeStringFormula, Variant::ui4(empty), 3, 0, 0},  // read back as text
  };
  model::CWorksheet& sheet = addSheet();
  book.formulaLinks->sheetNames = {"Sheet"};
  std::uint16_t row = 0;
  for (const Case& c : cases) addFormula(sheet, row++, 0, compiled("=1+2"), c.type, c.value);
  WrittenFile file = write();

  row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records = cellRecords(file.sheet(0), row++, 0);
    ASSERT_FALSE(records.empty());
    const Record& f = records.front();
    ASSERT_EQ(f.id, kFormula);
    if (c.resultKind == 0xFF) {
      EXPECT_EQ(f.f64(6), 2.5);
    } else {
      EXPECT_EQ(f.u8(6), c.resultKind);
      EXPECT_EQ(f.u8(8), c.resultValue);
      EXPECT_EQ(f.u16(12), 0xFFFF);
    }
    EXPECT_EQ(f.u16(14) & 0x0002, 0) << "a cached result needs no recalculation";
    EXPECT_EQ(f.u16(20), 7u);  // =1+2: two 3-byte integers and the operator
    EXPECT_EQ(records.size(), 1u + c.stringRecords);
    if (c.stringRecords > 0) {
      EXPECT_EQ(records[1].id, kString);
      for (std::size_t i = 2; i < records.size(); ++i) EXPECT_EQ(records[i].id, kContinue);
    }
  }
  EXPECT_EQ(single(file.globals(), kRecalcId).u32(4), 0x00016960u);

  auto read = readBack();
  const model::CWorksheet& again = read->workbook.Worksheets.at(0);
  row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(formula::cellFormula(again.Cells.store, row, 0), "=1+2");
    std::optional<model::CellView> cell = again.Cells.store.lookup(row, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->type(), c.type);
    if (c.type == model::xlCellTypeStringFormula) {
      EXPECT_EQ(read->workbook.strings().textAt(cell->value().ui4()), book.strings().textAt(c.value.ui4()));
    } else if (c.type == model::xlCellTypeBooleanFormula) {
      EXPECT_NE(cell->value().ui2(), 0);
    } else if (c.type != model::xlCellTypeBlank) {
      EXPECT_EQ(cell->valueBits(), sheet.Cells.store.lookup(row, 0)->valueBits());
    }
    ++row;
  }
}

// A formula put in without a result: written with the recalculate-on-load flag, and the
// workbook's engine id low enough that the application recalculates everything.
TEST_F(FormulaWriteTest, WithoutCachedResultMarksRecalculation) {
  model::CWorksheet& sheet = addSheet();
  addFormula(sheet, 0, 0, compiled("=SUM(B1:B3)"), model::xlCellTypeNone, Variant());
  WrittenFile file = write();
  Records records = cellRecords(file.sheet(0), 0, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].u16(14) & 0x0002, 0x0002);
  EXPECT_EQ(records[0].u8(6), 3);  // an empty result until then
  EXPECT_EQ(single(file.globals(), kRecalcId).u32(4), 1u);
  EXPECT_EQ(formula::cellFormula(readBack()->workbook.Worksheets.at(0).Cells.store, 0, 0), "=SUM(B1:B3)");
}

// B1:B3 share =A1+1 (relative): kept as one SHRFMLA after B1 while B1 is its first cell
// (sheet Kept); when B1 no longer holds the formula (sheet Replaced), B2 and B3 get
// formulas of their own.
TEST_F(FormulaWriteTest, SharedFormulaKeptOrSpreadOverItsCells) {
  const std::vector<std::uint8_t> pointer{0x01, 0x00, 0x00, 0x01, 0x00};
  const std::vector<std::uint8_t> shared{0x2C, 0x00, 0x00, 0xFF, 0xC0, 0x1E, 0x01, 0x00, 0x03};  // refN(0,-1) 1 +
  book.formulaLinks->sheetNames = {"Kept", "Replaced"};
  for (const char* name : {"Kept", "Replaced"}) {
    model::CWorksheet& sheet = addSheet(name);
    for (std::uint16_t row = 0; row < 3; ++row) {
      addFormula(sheet, row, 1, pointer, model::xlCellTypeNumberFormula, Variant::r8(row));
    }
    sheet.Cells.store.formulas().addGroup(model::SheetFormulas::GroupKind::Shared, {0, 2, 1, 1}, shared,
                                          static_cast<std::uint16_t>(shared.size()));
  }
  addCell(book.Worksheets.at(1), 0, 1, model::xlCellTypeFloat, Variant::r8(9));
  WrittenFile file = write();
  auto read = readBack();
  for (std::size_t s = 0; s < 2; ++s) {
    bool kept = s == 0;
    SCOPED_TRACE(book.Worksheets.at(s).Name);
    EXPECT_EQ(withId(file.sheet(s), kShrFmla).size(), kept ? 1u : 0u);
    Records second = cellRecords(file.sheet(s), 1, 1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].u16(14) & 0x0008, kept ? 0x0008 : 0);
    const model::CCellStore& store = read->workbook.Worksheets.at(s).Cells.store;
    EXPECT_EQ(formula::cellFormula(store, 0, 1), kept ? "=A1+1" : "");
    EXPECT_EQ(formula::cellFormula(store, 1, 1), "=A2+1");
    EXPECT_EQ(formula::cellFormula(store, 2, 1), "=A3+1");
  }
}

// Tokens point at sheets by their place in the link tables: once the sheets no longer
// match those tables the tokens are not copied but compiled again from the text, so the
// reference finds sheet B where it is now.
TEST_F(FormulaWriteTest, NoTokensPointingAtAnotherSheet) {
  model::CWorksheet& a = addSheet("A");
  addSheet("B");
  model::FormulaLinks& links = *book.formulaLinks;
  links.sheetNames = {"A", "Gone", "B"};
  links.books.push_back({model::ExternalBook::Kind::Self, "", {}, {}});
  links.sheetSpans.push_back({0, 2, 2});
  const std::vector<std::uint8_t> toB{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};  // B!A1
  addFormula(a, 0, 0, toB, model::xlCellTypeNumberFormula, Variant::r8(4));
  addFormula(a, 1, 0, compiled("=A1*2"), model::xlCellTypeNumberFormula, Variant::r8(8));
  ASSERT_EQ(formula::cellFormula(a.Cells.store, 0, 0), "=B!A1");
  book.FileName = text::utf8ToAnsi(path.string());
  book.FileFormat = xlExcel2000;
  BiffWriter writer(book);
  ASSERT_TRUE(writer.WriteWorkbook());
  EXPECT_EQ(writer.formulaCounts().kept, 0u);
  EXPECT_EQ(writer.formulaCounts().compiled, 2u);
  EXPECT_EQ(writer.formulaCounts().asValues, 0u);
  auto read = readBack();
  const model::CCellStore& store = read->workbook.Worksheets.at(0).Cells.store;
  EXPECT_EQ(formula::cellFormula(store, 0, 0), "=B!A1");
  EXPECT_EQ(read->workbook.formulaLinks->sheetNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(store.lookup(0, 0)->value().r8(), 4.0);
  EXPECT_EQ(formula::cellFormula(store, 1, 0), "=A1*2");
}

TEST_F(FormulaWriteTest, LinkTablesAsRead) {
  addSheet("A");
  addSheet("B");
  model::FormulaLinks& links = *book.formulaLinks;
  links.sheetNames = {"A", "B"};
  links.books.push_back({model::ExternalBook::Kind::Self, "", {}, {}});
  for (int i = 0; i < 2000; ++i) links.sheetSpans.push_back({0, static_cast<std::int16_t>(i % 2), 1});
  model::DefinedName area;
  area.name = "Print_Area";
  area.builtIn = true;
  area.sheet = 2;
  area.tokens = {0x3B, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00};  // B!$A$1:$C$10
  area.expression = static_cast<std::uint16_t>(area.tokens.size());
  model::DefinedName rate;
  rate.name = "Rate";
  rate.tokens = {0x1F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1
  rate.expression = static_cast<std::uint16_t>(rate.tokens.size());
  rate.options = 0x0001;  // hidden
  // A VBA function as the file has it (function, VB object, procedure, group 1), and one
  // read from a file that kept only that it is a function.
  model::DefinedName macro;
  macro.name = "NumFmt";
  macro.function = true;
  macro.options = 0x004E;
  model::DefinedName later;
  later.name = "_xlfn.IFERROR";
  later.function = true;
  later.options = 0x0002;
  links.names = {area, rate, macro, later};
  WrittenFile file = write();

  const Records& g = file.globals();
  std::vector<std::uint16_t> ids = idsOf(g);
  auto at = [&](std::uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at(0x008C), at(kSupBook));  // COUNTRY, SUPBOOK, EXTERNSHEET, NAME, RECALCID, SST
  EXPECT_LT(at(kSupBook), at(kExternSheet));
  EXPECT_LT(at(kExternSheet), at(kName));
  EXPECT_LT(at(kName), at(kRecalcId));
  EXPECT_LT(at(kRecalcId), at(0x00FC));
  Record externSheet = single(g, kExternSheet);
  EXPECT_EQ(externSheet.u16(0), 2000u);
  ASSERT_EQ(g.at(at(kExternSheet) + 1).id, kContinue);
  EXPECT_EQ((externSheet.body.size() - 2) / 6 + g.at(at(kExternSheet) + 1).body.size() / 6, 2000u);
  Record supBook = single(g, kSupBook);
  EXPECT_EQ(supBook.u16(0), 2u);
  EXPECT_EQ(supBook.u16(2), 0x0401u);
  Records names = withId(g, kName);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].u16(0), 0x0020u);  // built in
  EXPECT_EQ(names[1].u16(0), 0x0001u);  // hidden
  EXPECT_EQ(names[2].u16(0), 0x004Eu);  // the file's own function options
  EXPECT_EQ(names[3].u16(0), 0x038Bu);  // a later function's: hidden, procedure, group 14
  EXPECT_EQ(names[0].u16(8), 2u);       // B's own
  EXPECT_EQ(names[0].u8(15), 6u);       // Print_Area

  auto read = readBack();
  EXPECT_EQ(formula::nameFormula(read->workbook, 0), "=B!$A$1:$C$10");
  EXPECT_EQ(read->workbook.formulaLinks->names.at(0).name, "Print_Area");
  EXPECT_EQ(read->workbook.formulaLinks->names.at(0).sheet, 2u);
  EXPECT_EQ(formula::nameFormula(read->workbook, 1), "=1");
  EXPECT_TRUE(read->workbook.formulaLinks->names.at(1).hidden());
}

}  // namespace
}  // namespace qvorn::biff::testing
