#include "model/cell_store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "model/cells.h"

namespace qvorn::model {

namespace {

bool isBoxedType(automation::VarType vt) {
  return vt == automation::VT_BSTR || vt == automation::VT_DISPATCH || vt == automation::VT_UNKNOWN;
}

}  // namespace

// --- CellView ---

Variant CellView::value() const { return CCellStore::decodeValue(*record_); }

std::int32_t CellView::storedRow() const {
  if (record_->flags & CellRecord::kMoved) return store_->moved_.at(CCellStore::key(row_, col_)).row;
  return row_;
}

std::int32_t CellView::storedCol() const {
  if (record_->flags & CellRecord::kMoved) return store_->moved_.at(CCellStore::key(row_, col_)).col;
  return col_;
}

CCell CellView::toCell() const {
  CCell cell;
  cell.FormatIndex = formatIndex();
  cell.Row = storedRow();
  cell.Col = storedCol();
  cell.Type = type();
  cell.Value = value();
  return cell;
}

// --- Storage ---

CCellStore::CCellStore() = default;

CCellStore::~CCellStore() { freeRows(); }

CCellStore::RowCells& CCellStore::rowForInsert(std::uint16_t row) {
  Block*& block = blocks_[row >> 8];
  if (block == nullptr) block = new (arena_.allocateBytes(sizeof(Block))) Block();
  return block->rows[row & 0xFF];
}

CellRecord* CCellStore::find(std::uint16_t row, std::uint8_t col) {
  return const_cast<CellRecord*>(static_cast<const CCellStore*>(this)->find(row, col));
}

void CCellStore::releaseValue(CellRecord& record) noexcept {
  if (record.flags & CellRecord::kBoxed) delete reinterpret_cast<Variant*>(record.payload);
  record.flags &= static_cast<std::uint8_t>(~CellRecord::kBoxed);
  record.payload = 0;
  record.vt = automation::VT_EMPTY;
}

void CCellStore::release(std::uint16_t row, std::uint8_t col, CellRecord& record) noexcept {
  releaseValue(record);
  if (record.flags & CellRecord::kMoved) moved_.erase(key(row, col));
  if (record.flags & CellRecord::kHandedOut) serials_.erase(key(row, col));
  record.flags = 0;
}

void CCellStore::encodeValue(CellRecord& record, const Variant& value) {
  automation::VarType vt = value.type();
  record.vt = vt;
  if (isBoxedType(vt)) {
    record.payload = reinterpret_cast<std::uint64_t>(new Variant(value.byValue()));
    record.flags |= CellRecord::kBoxed;
    mayHoldBoxed_ = true;
  } else {
    record.payload = value.rawBits();
  }
}

Variant CCellStore::decodeValue(const CellRecord& record) {
  if (record.flags & CellRecord::kBoxed) return *reinterpret_cast<const Variant*>(record.payload);
  return Variant::fromRawBits(static_cast<automation::VarType>(record.vt), record.payload);
}

CellRecord& CCellStore::slotForInsert(std::uint16_t row, std::uint8_t col) {
  RowCells& r = rowForInsert(row);
  // Files give cells in column order: a cell past the row's last one needs no search.
  std::uint32_t at = nothingAtOrAfter(r, col) ? r.count : rank(r, col);
  if (has(r, col)) {
    release(row, col, r.cells[at]);
    return r.cells[at];
  }
  if (r.count == r.capacity) {
    // Rows of a sheet tend to be alike: a new row starts with the room its predecessor
    // uses, and grows by half when it needs more.
    std::uint32_t capacity = r.capacity + r.capacity / 2;
    if (r.capacity == 0 && row > 0) {
      if (const RowCells* previous = rowAt(row - 1u)) capacity = previous->count;
    }
    capacity = std::min<std::uint32_t>(kCols, std::max<std::uint32_t>({4, capacity, r.count + 1u}));
    auto* grown = static_cast<CellRecord*>(arena_.allocate(capacity));
    if (r.count != 0) std::memcpy(grown, r.cells, r.count * sizeof(CellRecord));
    arena_.deallocate(r.cells, r.capacity);
    r.cells = grown;
    r.capacity = static_cast<std::uint16_t>(capacity);
  }
  if (at < r.count) std::memmove(r.cells + at + 1, r.cells + at, (r.count - at) * sizeof(CellRecord));
  r.bits[col >> 6] |= std::uint64_t{1} << (col & 63);
  ++r.count;
  ++cellCount_;
  CellRecord& record = r.cells[at];
  record = CellRecord{0, automation::VT_EMPTY, 0, 0, 0};
  return record;
}

void CCellStore::insert(const CCell& cell) {
  std::uint16_t row = static_cast<std::uint16_t>(cell.Row);
  std::uint8_t col = static_cast<std::uint8_t>(cell.Col);
  CellRecord fresh{0, automation::VT_EMPTY, cell.Type, 0, cell.FormatIndex};
  encodeValue(fresh, cell.Value);
  CellRecord* record = nullptr;
  try {
    record = &slotForInsert(row, col);
    if (cell.Row != row || cell.Col != col) {
      moved_[key(row, col)] = StoredPosition{cell.Row, cell.Col};
      fresh.flags |= CellRecord::kMoved;
    }
  } catch (...) {
    releaseValue(fresh);
    throw;
  }
  *record = fresh;
}

void CCellStore::insertScalarSlow(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t formatIndex,
                              automation::VarType vt, std::uint64_t bits) {
  CellRecord& record = slotForInsert(row, col);
  record = CellRecord{bits, vt, type, 0, formatIndex};
}

void CCellStore::insertNumber(std::uint16_t row, std::uint8_t col, std::uint8_t type, std::int32_t formatIndex,
                              double value) {
  insertScalar(row, col, type, formatIndex, automation::VT_R8, std::bit_cast<std::uint64_t>(value));
}

bool CCellStore::remove(std::uint16_t row, std::uint8_t col) {
  const RowCells* found = rowAt(row);
  if (found == nullptr || !has(*found, col)) return false;
  RowCells& r = const_cast<RowCells&>(*found);
  std::uint32_t at = rank(r, col);
  release(row, col, r.cells[at]);
  std::memmove(r.cells + at, r.cells + at + 1, (r.count - at - 1) * sizeof(CellRecord));
  r.bits[col >> 6] &= ~(std::uint64_t{1} << (col & 63));
  --r.count;
  --cellCount_;
  return true;
}

void CCellStore::freeRows() noexcept {
  static_assert(std::is_trivially_destructible_v<Block>, "blocks are dropped with the arena, never destroyed");
  for (Block*& block : blocks_) {
    if (block == nullptr) continue;
    // A sheet of numbers has nothing to release cell by cell.
    for (RowCells& r : mayHoldBoxed_ ? block->rows : std::span<RowCells>{}) {
      for (std::uint32_t i = 0; i < r.count; ++i) {
        if (r.cells[i].flags & CellRecord::kBoxed) releaseValue(r.cells[i]);
      }
    }
    block = nullptr;  // its memory goes with the arena's
  }
  arena_.release();
  mayHoldBoxed_ = false;
}

void CCellStore::clear() noexcept {
  freeRows();
  moved_.clear();
  serials_.clear();
  formulas_.clear();
  cellCount_ = 0;
}

CellBounds CCellStore::scanBounds() const {
  CellBounds b;
  forEachRow(0, kRows - 1, [&](std::uint16_t row, const RowCells& r) {
    b.firstRow = std::min(b.firstRow, row);
    b.lastRow = std::max(b.lastRow, row);
    std::uint32_t first = 0, last = 3;
    while (r.bits[first] == 0) ++first;
    while (r.bits[last] == 0) --last;
    b.firstCol = std::min<std::uint16_t>(b.firstCol, static_cast<std::uint16_t>(first * 64 + std::countr_zero(r.bits[first])));
    b.lastCol = std::max<std::uint16_t>(b.lastCol, static_cast<std::uint16_t>(last * 64 + 63 - std::countl_zero(r.bits[last])));
  });
  return b;
}

// --- Iteration ---

void CCellStore::Iterator::settle() {
  while (row_ < kRows) {
    const RowCells* r = index_ == 0 ? store_->rowAt(row_) : current_;
    if (r == nullptr) {
      row_ = (row_ & ~0xFFu) + 256;  // no block: skip its 256 rows
      index_ = 0;
      continue;
    }
    if (index_ < r->count) {
      if (index_ == 0) {
        word_ = 0;
        bits_ = r->bits[0];
      }
      while (bits_ == 0) bits_ = r->bits[++word_];
      col_ = static_cast<std::uint8_t>(word_ * 64 + static_cast<std::uint32_t>(std::countr_zero(bits_)));
      current_ = r;
      return;
    }
    ++row_;
    index_ = 0;
  }
  row_ = kRows;
  index_ = 0;
}

// --- Handles ---

std::uint64_t CCellStore::handOut(std::uint16_t row, std::uint8_t col) {
  CellRecord* record = find(row, col);
  if (record == nullptr) return 0;
  if (record->flags & CellRecord::kHandedOut) return serials_.at(key(row, col));
  std::uint64_t serial = nextSerial_++;
  serials_[key(row, col)] = serial;
  record->flags |= CellRecord::kHandedOut;
  return serial;
}

bool CCellStore::isCurrent(std::uint16_t row, std::uint8_t col, std::uint64_t serial) const {
  const CellRecord* record = find(row, col);
  if (record == nullptr || !(record->flags & CellRecord::kHandedOut)) return false;
  auto it = serials_.find(key(row, col));
  return it != serials_.end() && it->second == serial;
}

CCell CCellStore::load(std::uint16_t row, std::uint8_t col) const { return lookup(row, col)->toCell(); }

void CCellStore::setFormatIndex(std::uint16_t row, std::uint8_t col, std::int32_t value) {
  if (CellRecord* record = find(row, col)) record->formatIndex = value;
}

void CCellStore::setType(std::uint16_t row, std::uint8_t col, std::uint8_t value) {
  if (CellRecord* record = find(row, col)) record->type = value;
}

void CCellStore::setValue(std::uint16_t row, std::uint8_t col, const Variant& value) {
  CellRecord* record = find(row, col);
  if (record == nullptr) return;
  CellRecord fresh{0, automation::VT_EMPTY, 0, 0, 0};
  encodeValue(fresh, value);
  releaseValue(*record);
  record->payload = fresh.payload;
  record->vt = fresh.vt;
  // A value given by the host replaces the formula whose result the cell held.
  record->flags = static_cast<std::uint8_t>((record->flags & ~CellRecord::kFormula) | fresh.flags);
}

void CCellStore::setStoredPosition(std::uint16_t row, std::uint8_t col, std::int32_t storedRow,
                                   std::int32_t storedCol) {
  CellRecord* record = find(row, col);
  if (record == nullptr) return;
  if (storedRow == row && storedCol == col) {
    moved_.erase(key(row, col));
    record->flags &= static_cast<std::uint8_t>(~CellRecord::kMoved);
    return;
  }
  moved_[key(row, col)] = StoredPosition{storedRow, storedCol};
  record->flags |= CellRecord::kMoved;
}

}  // namespace qvorn::model
