// The shared string table, through the control's AddSSTString and GetSSTString and
// directly.

#include <gtest/gtest.h>

#include <memory>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "platform/text/codepage.h"

namespace qvorn {
namespace {

using namespace qvorn::testing;
using automation::Variant;

class SharedStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
  std::int32_t add(const char16_t* s) { return get(ctrl, "AddSSTString", {bstr(s)}).i4(); }
  Variant at(std::int32_t i) { return get(ctrl, "GetSSTString", {i4(i)}); }

  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
};

TEST_F(SharedStringsTest, FindOrAddAnswersFirstPositions) {
  EXPECT_EQ(add(u"alpha"), 0);
  EXPECT_EQ(add(u"beta"), 1);
  EXPECT_EQ(add(u"alpha"), 0);
  EXPECT_EQ(add(u"Alpha"), 2);  // case-sensitive
  EXPECT_EQ(add(u""), 3);       // the empty text is a text like any other
  EXPECT_EQ(add(u""), 3);
  EXPECT_EQ(at(1), bstr(u"beta"));
  EXPECT_EQ(at(3), bstr(u""));
  EXPECT_EQ(control->workbook.strings().size(), 4u);
  EXPECT_EQ(control->workbook.strings().totalCount(), 6);
}

// Entries filled in place (the reader's chunks): their texts outlive the tables that
// stored them, lookups find them with the first-match rule, and a truncated table
// forgets them, its index included.
TEST_F(SharedStringsTest, EntriesFilledInPlaceFromKeptTables) {
  SharedStringTable table;
  table.findOrAdd("before");
  std::uint32_t base = table.extend(3);
  EXPECT_EQ(base, 1u);
  {
    auto part = std::make_unique<SharedStringTable>();
    table.setText(base + 2, part->storeText("dup"));
    table.setText(base, part->storeText("first"));
    table.setText(base + 1, part->storeText("dup"));
    table.keepTextsOf(std::move(part));
  }
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table.textAt(1), "first");
  EXPECT_EQ(table.findOrAdd("dup"), 2u);
  EXPECT_EQ(table.findOrAdd("before"), 0u);
  table.truncate(1);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.findOrAdd("dup"), 1u);  // added again, not found where it was
  EXPECT_EQ(table.textAt(1), "dup");
  table.extend(1);
  auto part = std::make_unique<SharedStringTable>();
  table.setText(2, part->storeText("kept"));
  table.keepTextsOf(std::move(part));
  SharedStringTable copy = table;
  table.clear();
  EXPECT_EQ(copy.textAt(2), "kept");  // a copy holds texts of its own
}

TEST_F(SharedStringsTest, OutOfRangePositionsAnswerEmptyText) {
  add(u"x");
  EXPECT_EQ(at(-1), bstr(u""));
  EXPECT_EQ(at(1), bstr(u""));
  EXPECT_EQ(at(INT32_MIN), bstr(u""));
}

TEST_F(SharedStringsTest, ThreeAddsOfOneTextLeaveOneEntry) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(u"same"), 0);
  EXPECT_EQ(control->workbook.strings().size(), 1u);
  EXPECT_EQ(control->workbook.strings().totalCount(), 3);
}

TEST_F(SharedStringsTest, ResetContentEmptiesTheTable) {
  add(u"a");
  add(u"b");
  get(ctrl, "ResetContent");
  EXPECT_EQ(at(0), bstr(u""));
  EXPECT_EQ(add(u"b"), 0);
}

TEST_F(SharedStringsTest, WorksheetsClearEmptiesTheTable) {
  add(u"a");
  get(get(ctrl, "Worksheets"), "Clear");
  EXPECT_EQ(at(0), bstr(u""));
}

TEST_F(SharedStringsTest, TextIsHeldInTheAnsiCodePage) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  EXPECT_EQ(add(u"宋体"), 0);
  EXPECT_EQ(control->workbook.strings().textAt(0), "\xCB\xCE\xCC\xE5");
  EXPECT_EQ(add(u"\u0E01"), 1);  // not in GBK: the default character
  EXPECT_EQ(at(1), bstr(u"?"));
  EXPECT_EQ(add(u"?"), 1);
}

TEST(SharedStringTable, AppendKeepsDuplicatesAndFindAnswersTheFirst) {
  SharedStringTable t;
  EXPECT_EQ(t.append("x"), 0u);
  EXPECT_EQ(t.append("x"), 1u);
  EXPECT_EQ(t.append("y"), 2u);
  EXPECT_EQ(t.totalCount(), 0);
  EXPECT_EQ(t.findOrAdd("x"), 0u);
  EXPECT_EQ(t.findOrAdd("y"), 2u);
  EXPECT_EQ(t.size(), 3u);
  t.setRecordBudget(100);
  t.clear();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.recordBudget(), 8224);
}

// Many texts, with the index growing many times: every position stays right and
// duplicates among appended texts keep answering their first position.
TEST(SharedStringTable, RichTextsKeepTheirRunsAndAreNeverFoundByText) {
  SharedStringTable table;
  table.append("bold");
  std::uint32_t rich = table.append("bold");
  table.setRuns(rich, {{0, 5}, {2, 6}});
  EXPECT_EQ(table.runsAt(0), nullptr);
  ASSERT_NE(table.runsAt(rich), nullptr);
  EXPECT_EQ(*table.runsAt(rich), (std::vector<TextRun>{{0, 5}, {2, 6}}));
  // A plain text, even one equal to a rich text only, is an entry of its own.
  std::uint32_t lone = table.append("italic");
  table.setRuns(lone, {{1, 7}});
  EXPECT_EQ(table.findOrAdd("bold"), 0u);
  EXPECT_NE(table.findOrAdd("italic"), lone);
  table.setRuns(0, {{0, 1}});  // out of order: refused
  EXPECT_EQ(table.runsAt(0), nullptr);
  SharedStringTable copy = table;
  EXPECT_EQ(*copy.runsAt(rich), *table.runsAt(rich));
  table.truncate(rich);
  EXPECT_FALSE(table.hasRichText());
}

TEST(SharedStringTable, ManyTextsKeepTheirPositions) {
  SharedStringTable t;
  const int n = 200000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(t.append("s" + std::to_string(i % (n / 2))), static_cast<std::uint32_t>(i));
  for (int i = 0; i < n; i += 997) {
    EXPECT_EQ(t.textAt(i), "s" + std::to_string(i % (n / 2)));
    EXPECT_EQ(t.findOrAdd("s" + std::to_string(i % (n / 2))), static_cast<std::uint32_t>(i % (n / 2)));
  }
  EXPECT_EQ(t.findOrAdd("new"), static_cast<std::uint32_t>(n));
  std::string bytes("\0\x01\xFF", 3);  // any bytes, zeros included
  EXPECT_EQ(t.findOrAdd(bytes), static_cast<std::uint32_t>(n + 1));
  EXPECT_EQ(t.textAt(n + 1), bytes);
}

// Texts of every length, a few larger than the arena's largest chunk, from empty up: a
// view taken early still shows its text after the table has grown over many chunks; a
// copy is a table of its own; a text of the table itself can be added again.
TEST(SharedStringTable, TextsStayWhereTheyAreAsTheTableGrows) {
  SharedStringTable t;
  auto textOf = [](int i) {
    std::size_t length = i % 5000 == 4999 ? (std::size_t{5} << 20) + i : static_cast<std::size_t>(i % 300);
    return std::string(length, static_cast<char>('a' + i % 26));
  };
  std::string_view first = t.textAt(t.append(textOf(1)));
  const int n = 20000;
  for (int i = 2; i < n; ++i) ASSERT_EQ(t.append(textOf(i)), static_cast<std::uint32_t>(i - 1));
  EXPECT_EQ(first, textOf(1));
  EXPECT_EQ(t.findOrAdd(t.textAt(4998)), 4998u);
  SharedStringTable copy = t;
  t.clear();
  ASSERT_EQ(copy.size(), static_cast<std::uint32_t>(n - 1));
  for (int i = 1; i < n; ++i) ASSERT_EQ(copy.textAt(i - 1), textOf(i)) << i;
  EXPECT_EQ(copy.totalCount(), 1);
  EXPECT_EQ(copy.findOrAdd(textOf(5)), 4u);
}

}  // namespace
}  // namespace qvorn
