// The per-sheet store of formula tokens: lookups in and out of row order, the later of
// two entries for one slot, a formula given anew and one taken away, groups by first
// cell, tables, and clearing.

#include <gtest/gtest.h>

#include <vector>

#include "model/sheet_formulas.h"

namespace qvorn::model {
namespace {

std::vector<std::uint8_t> bytesOf(const std::optional<FormulaTokens>& t) {
  if (!t) return {};
  return {t->bytes.begin(), t->bytes.end()};
}

TEST(SheetFormulas, FindsCellsWhateverTheOrderTheyCameIn) {
  SheetFormulas f;
  const std::uint8_t a[] = {1, 2, 3}, b[] = {4}, c[] = {5, 6}, d[] = {7};
  f.addCell(5, 1, a, 2);
  f.addCell(2, 7, b, 1);  // out of order: the next lookup sorts
  f.addCell(5, 0, c, 2);
  f.addCell(5, 1, d, 1);  // the same slot again: the later entry wins
  EXPECT_EQ(bytesOf(f.cell(5, 1)), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(bytesOf(f.cell(2, 7)), (std::vector<std::uint8_t>{4}));
  EXPECT_EQ(bytesOf(f.cell(5, 0)), (std::vector<std::uint8_t>{5, 6}));
  EXPECT_FALSE(f.cell(5, 2));
  EXPECT_FALSE(f.cell(0, 0));
  auto tokens = f.cell(5, 0);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->expressionBytes().size(), 2u);
  EXPECT_TRUE(tokens->extraBytes().empty());
}

TEST(SheetFormulas, AFormulaGivenAnewReplacesOrLeavesTheCell) {
  SheetFormulas f;
  const std::uint8_t a[] = {1}, b[] = {2, 3}, c[] = {4};
  f.addCell(3, 3, a, 1);
  f.addCell(1, 0, a, 1);  // out of order, then replaced: the lookup still sorts
  f.replaceCell(3, 3, b, 2, false);
  EXPECT_EQ(bytesOf(f.cell(3, 3)), (std::vector<std::uint8_t>{2, 3}));
  EXPECT_FALSE(f.hasCachedValue(3, 3));
  EXPECT_TRUE(f.hasCachedValue(1, 0));
  f.replaceCell(3, 3, c, 1, true);
  EXPECT_EQ(bytesOf(f.cell(3, 3)), (std::vector<std::uint8_t>{4}));
  EXPECT_TRUE(f.hasCachedValue(3, 3));
  f.replaceCell(3, 3, b, 2, false);
  f.eraseCell(3, 3);
  EXPECT_FALSE(f.cell(3, 3));
  EXPECT_TRUE(f.hasCachedValue(3, 3));
  EXPECT_EQ(bytesOf(f.cell(1, 0)), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(f.cellCount(), 1u);
}

TEST(SheetFormulas, KeepsTheExpressionWithinItsBytes) {
  SheetFormulas f;
  const std::uint8_t a[] = {1, 2};
  f.addCell(0, 0, a, 9);  // a count larger than the bytes
  EXPECT_EQ(f.cell(0, 0)->expression, 2);
}

TEST(SheetFormulas, GroupsAndTablesByTheirFirstCell) {
  SheetFormulas f;
  const std::uint8_t shared[] = {0x2C, 0, 0, 1, 0xC0}, array[] = {0x1E, 1, 0};
  f.addGroup(SheetFormulas::GroupKind::Shared, FormulaRange{1, 9, 0, 0}, shared, 5);
  f.addGroup(SheetFormulas::GroupKind::Array, FormulaRange{1, 2, 0, 1}, array, 3);
  auto s = f.group(SheetFormulas::GroupKind::Shared, 1, 0);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->range.contains(9, 0));
  EXPECT_FALSE(s->range.contains(10, 0));
  EXPECT_EQ(s->tokens.bytes.size(), 5u);
  EXPECT_EQ(f.group(SheetFormulas::GroupKind::Array, 1, 0)->tokens.bytes.size(), 3u);
  EXPECT_FALSE(f.group(SheetFormulas::GroupKind::Shared, 2, 0));
  DataTable t;
  t.range = FormulaRange{3, 4, 2, 2};
  f.addTable(t);
  EXPECT_NE(f.table(3, 2), nullptr);
  EXPECT_EQ(f.table(4, 2), nullptr);
  f.clear();
  EXPECT_FALSE(f.group(SheetFormulas::GroupKind::Shared, 1, 0));
  EXPECT_EQ(f.table(3, 2), nullptr);
  EXPECT_EQ(f.cellCount(), 0u);
}

}  // namespace
}  // namespace qvorn::model
