#include "biff/cell_index.h"

#include <algorithm>
#include <array>

#include "biff/cell_records.h"
#include "biff/file_pass.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kSst = 0x00FC;

// The plain cell records of the BIFF3 to BIFF8 layout: one cell each, or a row's run of
// them (MULRK, MULBLANK).
constexpr std::array<std::uint16_t, 8> kIndexedIds = {0x0201, 0x0203, 0x0205, 0x007E, 0x027E, kMulRk, kMulBlank, 0x00FD};

bool isIndexedCellRecord(std::uint16_t id) {
  return std::find(kIndexedIds.begin(), kIndexedIds.end(), id) != kIndexedIds.end();
}

// How many cells a record makes, as its handler counts them.
std::uint32_t cellsOf(std::uint16_t id, std::size_t size) {
  if (id == kMulRk) return static_cast<std::uint32_t>((size - 6) / 6);
  if (id == kMulBlank) return static_cast<std::uint32_t>((size - 6) / 2);
  return 1;
}

RecordHandler gBofHandler = nullptr;

// The reader's handlers of those records (a whole table is 512 KiB: only these are kept).
RecordHandler cellHandler(std::uint16_t id) {
  static const std::array<RecordHandler, kIndexedIds.size()> handlers = [] {
    auto table = std::make_unique<HandlerTable>();
    addCellHandlers(*table);
    std::array<RecordHandler, kIndexedIds.size()> kept{};
    for (std::size_t i = 0; i < kIndexedIds.size(); ++i) kept[i] = (*table)[kIndexedIds[i]];
    return kept;
  }();
  auto at = std::find(kIndexedIds.begin(), kIndexedIds.end(), id);
  return at == kIndexedIds.end() ? nullptr : handlers[static_cast<std::size_t>(at - kIndexedIds.begin())];
}

void refuseIndex(ReaderContext& c) { c.cellIndex->refuse(); }

}  // namespace

void indexCell(ReaderContext& c) {
  WorkbookCellIndex& book = *c.cellIndex;
  if (c.sheet() == nullptr) return;  // before the first sheet: the reader drops it too
  if (!c.inSheet || c.currentSheet < 0) return book.refuse();
  auto position = static_cast<std::size_t>(c.currentSheet);
  if (book.sheets_.size() <= position) {
    if (c.sheetThread != nullptr) return book.refuse();  // the entries were made before the threads began
    book.sheets_.resize(position + 1);
  }
  if (!book.sheets_[position] && !book.take(sizeof(SheetCellIndex))) return book.refuse();
  if (!book.sheets_[position]) book.sheets_[position] = std::make_unique<SheetCellIndex>(book);
  std::uint64_t end = c.stream.storage().Tell();
  std::uint64_t start = end - kRecordHeaderSize - c.stream.header().length;
  if (!book.sheets_[position]->add(c.recordId(), c.body(), start, end)) book.refuse();
}

void indexBof(ReaderContext& c) {
  if (c.inSheet && c.currentSheet >= 0 && static_cast<std::size_t>(c.currentSheet) < c.cellIndex->sheets_.size()) {
    if (auto& sheet = c.cellIndex->sheets_[static_cast<std::size_t>(c.currentSheet)]) sheet->chartMet();
  }
  gBofHandler(c);
}

std::unique_ptr<HandlerTable> WorkbookCellIndex::indexingHandlers(const HandlerTable& handlers) {
  auto made = std::make_unique<HandlerTable>(handlers);
  HandlerTable& t = *made;
  auto family = std::make_unique<HandlerTable>();
  addCellHandlers(*family);
  addTextCellHandlers(*family);
  addFormulaHandlers(*family);
  for (std::size_t id = 0; id < t.size(); ++id) {
    if ((*family)[id] == nullptr || id == kSst) continue;
    t[id] = isIndexedCellRecord(static_cast<std::uint16_t>(id)) ? indexCell : refuseIndex;
  }
  t[kFilePassRecord] = refuseIndex;
  gBofHandler = handlers[0x0809];
  for (std::uint16_t id : {0x0009, 0x0209, 0x0409, 0x0809}) t[id] = indexBof;
  return made;
}

void WorkbookCellIndex::keepStream(const XlsStorage& storage, int fileFormat, std::uint16_t maxRecordSize) {
  storage_ = storage.readingClone();
  fileFormat_ = fileFormat;
  maxRecordSize_ = maxRecordSize;
}

SheetCellIndex::SheetCellIndex(WorkbookCellIndex& book) : book_(book) {}

bool WorkbookCellIndex::take(std::uint64_t bytes) {
  std::uint64_t left = budget_.load(std::memory_order_relaxed);
  do {
    if (left < bytes) return false;
  } while (!budget_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

bool SheetCellIndex::add(std::uint16_t id, const BodyReader& body, std::uint64_t start, std::uint64_t end) {
  if (chartMet_ || body.size() < 6) return false;
  std::uint32_t row = body.u16(0), col = body.u16(2);
  std::uint32_t cells = cellsOf(id, body.size());
  if (cells == 0) return true;
  std::uint32_t lastCol = col + cells - 1;
  if (lastCol >= model::CCellStore::kCols) return false;
  if (any_ && (row < lastRow_ || (row == lastRow_ && col <= lastCol_))) return false;
  if (row >= rowCells_.capacity()) {
    // Rows come in order: the counts grow to the row, twice as far each time, within
    // what the index may take.
    std::size_t before = rowCells_.capacity() * sizeof(std::uint16_t) + groupStart_.capacity() * sizeof(std::uint64_t);
    std::size_t rows = std::max<std::size_t>(row + 1, std::min<std::size_t>(2 * rowCells_.capacity(), model::CCellStore::kRows));
    std::size_t groups = (rows + kGroupRows - 1) / kGroupRows;
    std::size_t after = rows * sizeof(std::uint16_t) + groups * sizeof(std::uint64_t);
    if (after > before && !book_.take(after - before)) return false;
    rowCells_.reserve(rows);
    groupStart_.reserve(groups);
  }
  if (row >= rowCells_.size()) rowCells_.resize(row + 1, 0);
  any_ = true;
  lastRow_ = row;
  lastCol_ = lastCol;
  rowCells_[row] = static_cast<std::uint16_t>(rowCells_[row] + cells);
  cellCount_ += cells;
  bounds_.firstRow = std::min<std::uint16_t>(bounds_.firstRow, static_cast<std::uint16_t>(row));
  bounds_.lastRow = std::max<std::uint16_t>(bounds_.lastRow, static_cast<std::uint16_t>(row));
  bounds_.firstCol = std::min<std::uint16_t>(bounds_.firstCol, static_cast<std::uint16_t>(col));
  bounds_.lastCol = std::max<std::uint16_t>(bounds_.lastCol, static_cast<std::uint16_t>(lastCol));
  while (groupStart_.size() <= row / kGroupRows) groupStart_.push_back(start);
  cellsEnd_ = end;
  return true;
}

bool SheetCellIndex::readRows(std::uint32_t first, std::uint32_t last, std::size_t window,
                              const std::function<void(const model::CCellStore&, std::uint32_t)>& take) const {
  if (first > last || last >= model::CCellStore::kRows || !book_.storage_) return false;
  std::size_t expected = 0;
  for (std::uint32_t row = first; row <= last && row < rowCells_.size(); ++row) expected += rowCells_[row];
  model::CWorksheet sheet;
  model::CCellStore& store = sheet.Cells.store;
  std::size_t seen = 0;
  auto hand = [&](std::uint32_t throughRow) {
    seen += store.cellCount();
    take(store, throughRow);
    store.clear();
  };
  if (expected != 0) {
    std::uint64_t start = groupStart_[first / kGroupRows];
    std::unique_ptr<XlsStorage> storage = book_.storage_->readingClone();
    if (storage->Seek(static_cast<std::int64_t>(start), 0) != start) return false;
    RecordStream stream(*storage, book_.maxRecordSize_);
    ReaderContext c(book_.workbook_, stream, book_.fileFormat_);
    c.beginSheet(sheet);
    c.inSheet = true;
    std::uint32_t openRow = first;
    while (storage->Tell() < cellsEnd_ && stream.readHeader()) {
      std::uint16_t id = stream.header().id;
      if (isBofRecord(id)) return false;
      RecordHandler handler = cellHandler(id);
      if (handler == nullptr) {
        stream.skipBody();
        continue;
      }
      if (!stream.bodyFits()) {  // passed over, as the reader passes it over
        stream.skipBody();
        continue;
      }
      stream.readBodyInPlace();
      std::uint32_t row = c.body().u16(0);
      if (row < first) continue;
      if (row > last) break;
      if (row < openRow) return false;
      if (row > openRow) {
        if (store.cellCount() >= window) hand(row - 1);
        openRow = row;
      }
      handler(c);
    }
  }
  hand(last);
  return seen == expected;
}

}  // namespace qvorn::biff
