// Cells through ICells and ICell, and the store underneath: placement, replacement,
// removal, iteration order, bounds and the references a host holds.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "automation_helpers.h"
#include "model/cells.h"
#include "model/worksheet.h"
#include "model/xfont.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

Variant newCell(std::int32_t row, std::int32_t col, Variant value = Variant::r8(1.5), std::uint8_t type = 3) {
  Variant cell = Variant::dispatch(makeStandaloneCell());
  put(cell, "Row", i4(row));
  put(cell, "Col", i4(col));
  put(cell, "Type", Variant::ui1(type));
  put(cell, "Value", value);
  return cell;
}

class CellsTest : public ::testing::Test {
 protected:
  Variant item(std::int32_t row, std::int32_t col) { return get(cells, "Item", {i4(row), i4(col)}); }
  void add(const Variant& cell) { ASSERT_EQ(call(cells, "Add", {cell}), S_OK); }

  std::shared_ptr<CWorksheet> sheet = std::make_shared<CWorksheet>();
  Variant cells = get(automation::dispatchOf(sheet), "Cells");
  CCellStore& store = sheet->Cells.store;
};

TEST_F(CellsTest, NewCellDefaults) {
  Variant cell = Variant::dispatch(makeStandaloneCell());
  EXPECT_EQ(get(cell, "FormatIndex"), i4(15));
  EXPECT_EQ(get(cell, "Row"), i4(0));
  EXPECT_EQ(get(cell, "Col"), i4(0));
  EXPECT_EQ(get(cell, "Type"), Variant::ui1(0));
  EXPECT_TRUE(get(cell, "Value").isEmpty());
  EXPECT_EQ(put(cell, "Type", i4(256)), DISP_E_OVERFLOW);
  EXPECT_EQ(get(cell, "Type"), Variant::ui1(0));
}

TEST_F(CellsTest, AddStoresACopy) {
  EXPECT_TRUE(isNull(item(5, 3)));
  Variant cell = newCell(5, 3, bstr(u"text"), 4);
  put(cell, "FormatIndex", i4(21));
  add(cell);
  Variant stored = item(5, 3);
  ASSERT_FALSE(isNull(stored));
  for (const char* p : {"FormatIndex", "Row", "Col", "Type", "Value"}) EXPECT_EQ(get(stored, p), get(cell, p)) << p;
  put(cell, "Value", i4(9));
  EXPECT_EQ(get(stored, "Value"), bstr(u"text"));
}

TEST_F(CellsTest, ValuesKeepTheirVariantTypes) {
  const Variant values[] = {Variant(),          Variant::ui2(65535),       Variant::r8(-0.0),
                            Variant::ui4(7),    Variant::boolean(true),    Variant::ui1(0x2A),
                            Variant::null(),    bstr(u"宋体 & more"),      Variant::dispatch(makeStandaloneCell()),
                            Variant::i8(-1)};
  std::int32_t col = 0;
  for (const Variant& v : values) add(newCell(0, col++, v));
  col = 0;
  for (const Variant& v : values) EXPECT_EQ(get(item(0, col++), "Value"), v) << describeVariant(v);
  EXPECT_FALSE(get(item(0, 2), "Value").isByRef());
}

TEST_F(CellsTest, AddAtAnOccupiedPositionReplaces) {
  add(newCell(5, 3, Variant::r8(1)));
  Variant old = item(5, 3);
  add(newCell(5, 3, bstr(u"second"), 4));
  EXPECT_EQ(get(item(5, 3), "Value"), bstr(u"second"));
  EXPECT_EQ(store.cellCount(), 1u);
  // The replaced cell's reference is no longer connected, and says so.
  EXPECT_EQ(call(old, "Value", {}), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(put(old, "Value", i4(1)), CO_E_OBJNOTCONNECTED);
}

TEST_F(CellsTest, RemoveAndClear) {
  add(newCell(5, 3));
  add(newCell(5, 4));
  Variant kept = item(5, 4);
  call(cells, "Remove", {i4(5), i4(3)});
  EXPECT_TRUE(isNull(item(5, 3)));
  EXPECT_EQ(get(kept, "Col"), i4(4));  // another cell's reference is untouched
  call(cells, "Remove", {i4(5), i4(3)});  // removing nothing is no error
  call(cells, "Clear");
  EXPECT_TRUE(isNull(item(5, 4)));
  EXPECT_EQ(call(kept, "Row", {}), CO_E_OBJNOTCONNECTED);
  add(newCell(5, 4));  // a new cell at the slot is not the old reference's cell
  EXPECT_EQ(call(kept, "Row", {}), CO_E_OBJNOTCONNECTED);
}

TEST_F(CellsTest, IterationIsRowThenColumn) {
  for (auto [r, c] : {std::pair{2, 7}, {0, 9}, {2, 1}, {65535, 255}}) add(newCell(r, c));
  std::vector<std::pair<int, int>> seen;
  for (CellView v : store) seen.emplace_back(v.row(), v.col());
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 9}, {2, 1}, {2, 7}, {65535, 255}}));
}

TEST_F(CellsTest, PositionsTakeTheLowBits) {
  add(newCell(65536, 3));
  Variant cell = item(0, 3);
  ASSERT_FALSE(isNull(cell));
  EXPECT_EQ(get(cell, "Row"), i4(65536));  // the property keeps what was given
  EXPECT_FALSE(isNull(item(65536 * 2, 256 + 3)));
  add(newCell(-1, -1));
  EXPECT_FALSE(isNull(item(65535, 255)));
}

TEST_F(CellsTest, ChangingRowThroughAReferenceDoesNotMoveTheCell) {
  add(newCell(5, 3));
  Variant cell = item(5, 3);
  ASSERT_EQ(put(cell, "Row", i4(7)), S_OK);
  EXPECT_EQ(get(cell, "Row"), i4(7));
  EXPECT_TRUE(isNull(item(7, 3)));
  EXPECT_EQ(get(item(5, 3), "Row"), i4(7));
  ASSERT_EQ(put(cell, "Row", i4(5)), S_OK);
  EXPECT_EQ(get(cell, "Row"), i4(5));
}

TEST_F(CellsTest, AddOfSomethingElseDoesNothing) {
  Variant font = automation::dispatchOf(std::make_shared<CXFont>());
  for (Variant argument : {font, Variant::dispatch(nullptr), i4(1), Variant()}) {
    EXPECT_EQ(call(cells, "Add", {argument}), S_OK);
  }
  EXPECT_EQ(store.cellCount(), 0u);
}

TEST_F(CellsTest, ACellFromAnotherSheetCanBeAdded) {
  add(newCell(1, 1, bstr(u"moved"), 4));
  auto other = std::make_shared<CWorksheet>();
  Variant otherCells = get(automation::dispatchOf(other), "Cells");
  ASSERT_EQ(call(otherCells, "Add", {item(1, 1)}), S_OK);
  EXPECT_EQ(get(get(otherCells, "Item", {i4(1), i4(1)}), "Value"), bstr(u"moved"));
}

TEST_F(CellsTest, ReferencesKeepTheirSheetAlive) {
  add(newCell(2, 2, Variant::r8(4)));
  Variant cell = item(2, 2);
  std::weak_ptr<CWorksheet> watch = sheet;
  sheet.reset();
  cells = Variant();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(get(cell, "Value"), Variant::r8(4));
}

// Random inserts and removals against a simple map: the store's lookups, iteration
// order, count and bounds agree with it throughout.
TEST(CellStore, AgreesWithAReferenceMap) {
  CCellStore store;
  std::map<std::pair<int, int>, double> reference;
  std::mt19937 random(12345);
  for (int step = 0; step < 60000; ++step) {
    int row = static_cast<int>(random() % 3) == 0 ? static_cast<int>(random() % 65536) : static_cast<int>(random() % 600);
    int col = static_cast<int>(random() % 256);
    if (random() % 4 == 0) {
      EXPECT_EQ(store.remove(static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(col)),
                reference.erase({row, col}) == 1);
    } else {
      double value = step;
      store.insertNumber(static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(col), 3, step, value);
      reference[{row, col}] = value;
    }
  }
  ASSERT_EQ(store.cellCount(), reference.size());
  auto it = reference.begin();
  for (CellView v : store) {
    ASSERT_NE(it, reference.end());
    EXPECT_EQ(std::make_pair(int{v.row()}, int{v.col()}), it->first);
    EXPECT_EQ(v.value(), Variant::r8(it->second));
    EXPECT_EQ(v.formatIndex(), static_cast<std::int32_t>(it->second));
    ++it;
  }
  EXPECT_EQ(it, reference.end());
  CellBounds b = store.scanBounds();
  int minCol = 255, maxCol = 0;
  for (const auto& [key, value] : reference) {
    minCol = std::min(minCol, key.second);
    maxCol = std::max(maxCol, key.second);
  }
  EXPECT_EQ(b.firstRow, reference.begin()->first.first);
  EXPECT_EQ(b.lastRow, reference.rbegin()->first.first);
  EXPECT_EQ(b.firstCol, minCol);
  EXPECT_EQ(b.lastCol, maxCol);
  for (const auto& [key, value] : reference) {
    auto found = store.lookup(static_cast<std::uint16_t>(key.first), static_cast<std::uint8_t>(key.second));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value(), Variant::r8(value));
  }
  store.clear();
  EXPECT_EQ(store.cellCount(), 0u);
  EXPECT_EQ(store.begin(), store.end());
  CellBounds empty = store.scanBounds();
  EXPECT_EQ(empty.firstRow, 0xFFFF);
  EXPECT_EQ(empty.lastCol, 0);
}

// Boxed values (text, objects) are released on replacement, removal and clear; the
// sanitizer build's leak checker sees any that are not.
TEST(CellStore, BoxedValuesAreReleased) {
  CCellStore store;
  CCell cell;
  cell.Value = Variant::bstr(std::u16string(100, u'x'));
  for (int i = 0; i < 100; ++i) {
    cell.Row = i % 10;
    store.insert(cell);
  }
  store.remove(3, 0);
  store.setValue(4, 0, Variant::bstr(u"other"));
  store.setValue(5, 0, Variant::r8(1));
  EXPECT_EQ(store.lookup(5, 0)->value(), Variant::r8(1));
  EXPECT_EQ(store.lookup(4, 0)->value(), Variant::bstr(u"other"));
  EXPECT_EQ(store.cellCount(), 9u);
}

}  // namespace
}  // namespace qvorn::model
