#pragma once

// CCellStore: a worksheet's cells over 65,536 rows by 256 columns.
//
// Layout (chosen for memory and speed; it keeps the behaviour of a four-level table):
// level 1 is 256 pointers to blocks of 256 rows; a row holds a 256-bit occupancy map
// and its cells packed in column order, so a lookup is two array steps, a bit test and
// a population count. A cell is a 16-byte record: the value's 64-bit pattern and type,
// the cell type and the format index; rows and their cell arrays live in the store's
// CellArena. Text and object values are boxed (the record
// holds a pointer to a Variant). The rare cell whose Row or Col property differs from
// its slot keeps them in a side table.
//
// Handles: a host reference to a cell names its slot and a serial number taken when it
// was handed out; removing, replacing or clearing the cell retires the serial, so an old
// reference can tell that its cell is gone.

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model/cell_arena.h"
#include "model/sheet_formulas.h"
#include "platform/automation/variant.h"

namespace qvorn::model {

using automation::Variant;

struct CCell;

// XlCellType
enum XlCellType : std::uint8_t {
  xlCellTypeNone = 0,
  xlCellTypeBlank = 1,
  xlCellTypeInteger = 2,
  xlCellTypeFloat = 3,
  xlCellTypeString = 4,
  xlCellTypeBoolean = 5,
  xlCellTypeError = 6,
  xlCellTypeNumberFormula = 7,
  xlCellTypeStringFormula = 8,
  xlCellTypeBooleanFormula = 9,
  xlCellTypeErrorFormula = 10,
};

struct CellRecord {
  std::uint64_t payload;  // the value's bits, or a Variant* when boxed
  std::uint16_t vt;       // the value's variant type
  std::uint8_t type;      // XlCellType, or any byte the host stored
  std::uint8_t flags;
  std::int32_t formatIndex;

  static constexpr std::uint8_t kBoxed = 1;      // payload owns a heap Variant
  static constexpr std::uint8_t kMoved = 2;      // Row/Col live in the side table
  static constexpr std::uint8_t kHandedOut = 4;  // a serial in the handle table
  static constexpr std::uint8_t kFormula = 8;    // the cell's tokens are in the sheet's formulas
};
static_assert(sizeof(CellRecord) == CellArena::kRecordSize);

struct CellBounds {
  std::uint16_t firstRow = 0xFFFF;
  std::uint16_t lastRow = 0;
  std::uint16_t firstCol = 0xFF;
  std::uint16_t lastCol = 0;
};

class CCellStore;

// A cell seen during iteration or lookup: its slot and its stored properties.
class CellView {
 public:
  CellView(const CCellStore& store, std::uint16_t row, std::uint8_t col, const CellRecord& record)
      : store_(&store), record_(&record), row_(row), col_(col) {}

  std::uint16_t row() const noexcept { return row_; }  // the slot's row
  std::uint8_t col() const noexcept { return col_; }   // the slot's column
  const CCellStore& store() const noexcept { return *store_; }
  std::uint8_t type() const noexcept { return record_->type; }
  std::int32_t formatIndex() const noexcept { return record_->formatIndex; }
  automation::VarType valueType() const noexcept { return static_cast<automation::VarType>(record_->vt); }
  // The 64-bit pattern of a scalar value (for VT_R8 the double's bits).
  std::uint64_t valueBits() const noexcept { return record_->payload; }
  Variant value() const;
  // Whether the cell holds a formula (its tokens in the store's formulas()).
  bool hasFormula() const noexcept { return record_->flags & CellRecord::kFormula; }
  // The cell's Row and Col properties (normally its slot).
  std::int32_t storedRow() const;
  std::int32_t storedCol() const;
  CCell toCell() const;

 private:
  const CCellStore* store_;
  const CellRecord* record_;
  std::uint16_t row_;
  std::uint8_t col_;
};

class CCellStore {
 private:
  // One row: which columns hold a cell, and those cells packed in column order.
  struct RowCells {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    CellRecord* cells = nullptr;  // packed in column order
    std::uint16_t count = 0;
    std::uint16_t capacity = 0;
  };
 public:
  static constexpr std::uint32_t kRows = 65536;
  static constexpr std::uint32_t kCols = 256;

  CCellStore();
  CCellStore(const CCellStore&) = delete;
  CCellStore& operator=(const CCellStore&) = delete;
  ~CCellStore();

  // Places a copy of `cell` at its position (the low 16 bits of Row, the low 8 of Col),
  // replacing any cell there.
  void insert(const CCell& cell);
  // The reader's fast path: a cell whose Row and Col are its slot and whose value is a
  // scalar of type `vt` with bit pattern `bits`.
  void insertScalar(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t formatIndex,
                    automation::VarType vt, std::uint64_t bits) {
    // Files give cells row by row in column order: a cell past the last one of a row that
    // has room is appended in place.
    if (Block* block = blocks_[row >> 8]) {
      RowCells& r = block->rows[row & 0xFF];
      if (r.count < r.capacity && nothingAtOrAfter(r, col)) {
        r.bits[col >> 6] |= std::uint64_t{1} << (col & 63);
        r.cells[r.count++] = CellRecord{bits, vt, type, 0, formatIndex};
        ++cellCount_;
        return;
      }
    }
    insertScalarSlow(row, col, type, formatIndex, vt, bits);
  }
  void insertNumber(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t formatIndex, double value);

  // Removes the cell at the slot; false when there was none.
  bool remove(std::uint16_t row, std::uint8_t col);
  void clear() noexcept;

  bool contains(std::uint16_t row, std::uint8_t col) const { return find(row, col) != nullptr; }
  std::optional<CellView> lookup(std::uint16_t row, std::uint8_t col) const {
    const CellRecord* record = find(row, col);
    if (record == nullptr) return std::nullopt;
    return CellView(*this, row, col, *record);
  }
  std::size_t cellCount() const noexcept { return cellCount_; }
  // How many cells row `row` holds.
  std::uint32_t cellsInRow(std::uint32_t row) const {
    const RowCells* r = row < kRows ? rowAt(row) : nullptr;
    return r ? r->count : 0;
  }

  // First and last row and column over all cells; 65535, 0, 255, 0 without cells.
  CellBounds scanBounds() const;

  // Row-then-column order.
  class Iterator {
   public:
    Iterator() = default;
    CellView operator*() const { return CellView(*store_, static_cast<std::uint16_t>(row_), col_, current_->cells[index_]); }
    Iterator& operator++() {
      bits_ &= bits_ - 1;
      if (++index_ < current_->count) {  // the next cell is in the same row
        while (bits_ == 0) bits_ = current_->bits[++word_];
        col_ = static_cast<std::uint8_t>(word_ * 64 + static_cast<std::uint32_t>(std::countr_zero(bits_)));
        return *this;
      }
      ++row_;
      index_ = 0;
      settle();
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return row_ == other.row_ && index_ == other.index_; }

   private:
    friend class CCellStore;
    Iterator(const CCellStore* store, std::uint32_t row) : store_(store), row_(row) { settle(); }
    void settle();  // moves to the first cell at or after (row_, index_)

    const CCellStore* store_ = nullptr;
    const RowCells* current_ = nullptr;  // the row of the cell at the cursor
    std::uint32_t row_ = kRows;
    std::uint32_t index_ = 0;
    std::uint32_t word_ = 0;
    std::uint64_t bits_ = 0;
    std::uint8_t col_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(); }

  // Calls f(CellView) for every cell in row-then-column order: the writers' fast walk.
  template <class F>
  void forEachCell(F&& f) const {
    forEachCellInRows(0, kRows - 1, std::forward<F>(f));
  }
  // The same over rows `first` to `last`, both included: disjoint row ranges may be
  // walked on several threads at once.
  template <class F>
  void forEachCellInRows(std::uint32_t first, std::uint32_t last, F&& f) const {
    forEachRow(first, last, [&](std::uint16_t row, const RowCells& r) {
      const CellRecord* record = r.cells;
      for (std::uint32_t w = 0; w < 4; ++w) {
        for (std::uint64_t bits = r.bits[w]; bits != 0; bits &= bits - 1) {
          auto col = static_cast<std::uint8_t>(w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
          f(CellView(*this, row, col, *record++));
        }
      }
    });
  }

  // --- Formulas ---
  // The token bytes of the sheet's formulas. A cell's entry counts only while the cell
  // is marked (markFormula): replacing or removing the cell, or giving it a new value,
  // drops the mark, and with it the formula.
  SheetFormulas& formulas() noexcept { return formulas_; }
  const SheetFormulas& formulas() const noexcept { return formulas_; }
  void markFormula(std::uint16_t row, std::uint8_t col) {
    if (CellRecord* record = find(row, col)) record->flags |= CellRecord::kFormula;
  }
  bool hasFormula(std::uint16_t row, std::uint8_t col) const {
    const CellRecord* record = find(row, col);
    return record != nullptr && (record->flags & CellRecord::kFormula);
  }

  // --- Handles ---
  // A serial naming the cell now at the slot (the same one while it stays); 0 when the
  // slot is empty.
  std::uint64_t handOut(std::uint16_t row, std::uint8_t col);
  bool isCurrent(std::uint16_t row, std::uint8_t col, std::uint64_t serial) const;
  CCell load(std::uint16_t row, std::uint8_t col) const;
  void setFormatIndex(std::uint16_t row, std::uint8_t col, std::int32_t value);
  void setType(std::uint16_t row, std::uint8_t col, std::uint8_t value);
  void setValue(std::uint16_t row, std::uint8_t col, const Variant& value);
  // A new Row or Col property that does not move the cell.
  void setStoredPosition(std::uint16_t row, std::uint8_t col, std::int32_t storedRow, std::int32_t storedCol);

 private:
  friend class CellView;

  struct Block {
    std::array<RowCells, 256> rows;
  };
  struct StoredPosition {
    std::int32_t row;
    std::int32_t col;
  };

  // Calls f(row, cells) for every row from `first` to `last` that holds a cell, in
  // ascending order.
  template <class F>
  void forEachRow(std::uint32_t first, std::uint32_t last, F&& f) const {
    for (std::uint32_t high = first >> 8; high <= (last >> 8) && high < 256; ++high) {
      const Block* block = blocks_[high];
      if (block == nullptr) continue;
      std::uint32_t low = high == first >> 8 ? first & 0xFF : 0;
      std::uint32_t end = high == last >> 8 ? (last & 0xFF) + 1 : 256;
      for (; low < end; ++low) {
        if (block->rows[low].count != 0) f(static_cast<std::uint16_t>(high * 256 + low), block->rows[low]);
      }
    }
  }

  static std::uint32_t key(std::uint16_t row, std::uint8_t col) { return (std::uint32_t{row} << 8) | col; }
  static bool has(const RowCells& r, std::uint8_t col) { return (r.bits[col >> 6] >> (col & 63)) & 1; }
  // How many cells of the row lie left of `col`.
  static std::uint32_t rank(const RowCells& r, std::uint8_t col) {
    std::uint32_t word = col >> 6;
    std::uint32_t n = 0;
    for (std::uint32_t w = 0; w < word; ++w) n += static_cast<std::uint32_t>(std::popcount(r.bits[w]));
    std::uint64_t below = (std::uint64_t{1} << (col & 63)) - 1;
    return n + static_cast<std::uint32_t>(std::popcount(r.bits[word] & below));
  }
  static bool nothingAtOrAfter(const RowCells& r, std::uint8_t col) {
    std::uint32_t word = col >> 6;
    if (r.bits[word] >> (col & 63)) return false;
    for (std::uint32_t w = word + 1; w < 4; ++w) {
      if (r.bits[w]) return false;
    }
    return true;
  }

  const RowCells* rowAt(std::uint32_t row) const {
    const Block* block = blocks_[row >> 8];
    return block ? &block->rows[row & 0xFF] : nullptr;
  }
  RowCells& rowForInsert(std::uint16_t row);
  const CellRecord* find(std::uint16_t row, std::uint8_t col) const {
    const RowCells* r = rowAt(row);
    if (r == nullptr || !has(*r, col)) return nullptr;
    return &r->cells[rank(*r, col)];
  }
  CellRecord* find(std::uint16_t row, std::uint8_t col);
  // The record for the slot, made empty (its old content released) or newly inserted.
  CellRecord& slotForInsert(std::uint16_t row, std::uint8_t col);
  void insertScalarSlow(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t formatIndex,
                        automation::VarType vt, std::uint64_t bits);
  void release(std::uint16_t row, std::uint8_t col, CellRecord& record) noexcept;
  void encodeValue(CellRecord& record, const Variant& value);
  static void releaseValue(CellRecord& record) noexcept;
  static Variant decodeValue(const CellRecord& record);
  void freeRows() noexcept;

  CellArena arena_;  // the rows' cell arrays
  bool mayHoldBoxed_ = false;  // whether any cell was given a boxed value since the last clear
  std::array<Block*, 256> blocks_{};  // in the arena
  std::size_t cellCount_ = 0;
  std::unordered_map<std::uint32_t, StoredPosition> moved_;
  std::unordered_map<std::uint32_t, std::uint64_t> serials_;
  std::uint64_t nextSerial_ = 1;
  SheetFormulas formulas_;
};

}  // namespace qvorn::model
