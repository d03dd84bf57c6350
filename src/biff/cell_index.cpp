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
const HandlerTable* gReaderHandlers = nullptr;  // the reader's own, for sheets read whole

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

}  // namespace

bool WorkbookCellIndex::entryFor(const ReaderContext& c, std::size_t& position) {
  position = static_cast<std::size_t>(c.currentSheet);
  if (sheets_.size() <= position) {
    if (c.sheetThread != nullptr) return false;  // the entries were made before the threads began
    sheets_.resize(position + 1);
    whole_.resize(position + 1, 0);
  }
  return true;
}

// The current sheet from here on as the reader reads it, its cells indexed so far read
// back into its store first, as the reader would have put them there.
void readSheetWhole(ReaderContext& c) {
  WorkbookCellIndex& book = *c.cellIndex;
  std::size_t position = 0;
  if (!book.entryFor(c, position)) return book.refuse();
  if (!book.whole_[position]) {
    if (const auto& sheet = book.sheets_[position]) {
      if (!sheet->readInto(c.stream.storage(), *c.sheet())) return book.refuse();
    }
    book.sheets_[position].reset();
    book.whole_[position] = 1;
  }
  (*gReaderHandlers)[c.recordId()](c);
}

namespace {

// A cell record the index cannot take: in a sheet, the sheet is read whole.
void cellRecordOutOfLine(ReaderContext& c) {
  if (c.sheet() == nullptr) return (*gReaderHandlers)[c.recordId()](c);  // before the first sheet
  if (!c.inSheet || c.currentSheet < 0) return c.cellIndex->refuse();
  readSheetWhole(c);
}

void refuseIndex(ReaderContext& c) { c.cellIndex->refuse(); }

}  // namespace

void indexCell(ReaderContext& c) {
  WorkbookCellIndex& book = *c.cellIndex;
  if (c.sheet() == nullptr) return;  // before the first sheet: the reader drops it too
  if (!c.inSheet || c.currentSheet < 0) return book.refuse();
  std::size_t position = 0;
  if (!book.entryFor(c, position)) return book.refuse();
  if (book.whole_[position]) return (*gReaderHandlers)[c.recordId()](c);
  if (!book.sheets_[position] && !book.take(sizeof(SheetCellIndex))) return book.refuse();
  if (!book.sheets_[position]) book.sheets_[position] = std::make_unique<SheetCellIndex>(book);
  std::uint64_t end = c.stream.storage().Tell();
  std::uint64_t start = end - kRecordHeaderSize - c.stream.header().length;
  switch (book.sheets_[position]->add(c.recordId(), c.body(), start, end)) {
    case SheetCellIndex::Added::Indexed: return;
    case SheetCellIndex::Added::NotInLine: return readSheetWhole(c);
    case SheetCellIndex::Added::OverBudget: return book.refuse();
  }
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
    t[id] = isIndexedCellRecord(static_cast<std::uint16_t>(id)) ? indexCell : cellRecordOutOfLine;
  }
  t[kFilePassRecord] = refuseIndex;
  gReaderHandlers = &handlers;
  gBofHandler = handlers[0x0809];
  for (std::uint16_t id : {0x0009, 0x0209, 0x0409, 0x0809}) t[id] = indexBof;
  return made;
}

void WorkbookCellIndex::keepStream(const XlsStorage& storage) { storage_ = storage.readingClone(); }

SheetCellIndex::SheetCellIndex(WorkbookCellIndex& book) : book_(book) {}

bool WorkbookCellIndex::take(std::uint64_t bytes) {
  std::uint64_t left = budget_.load(std::memory_order_relaxed);
  do {
    if (left < bytes) return false;
  } while (!budget_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

SheetCellIndex::Added SheetCellIndex::add(std::uint16_t id, const BodyReader& body, std::uint64_t start,
                                          std::uint64_t end) {
  if (chartMet_ || body.size() < 6) return Added::NotInLine;
  std::uint32_t row = body.u16(0), col = body.u16(2);
  std::uint32_t cells = cellsOf(id, body.size());
  if (cells == 0) return Added::Indexed;
  std::uint32_t lastCol = col + cells - 1;
  if (lastCol >= model::CCellStore::kCols) return Added::NotInLine;
  if (any_ && (row < lastRow_ || (row == lastRow_ && col <= lastCol_))) return Added::NotInLine;
  if (row >= rowCells_.capacity()) {
    // Rows come in order: the counts grow to the row, twice as far each time, within
    // what the index may take.
    std::size_t before = rowCells_.capacity() * sizeof(std::uint16_t) + groupStart_.capacity() * sizeof(std::uint64_t);
    std::size_t rows = std::max<std::size_t>(row + 1, std::min<std::size_t>(2 * rowCells_.capacity(), model::CCellStore::kRows));
    std::size_t groups = (rows + kGroupRows - 1) / kGroupRows;
    std::size_t after = rows * sizeof(std::uint16_t) + groups * sizeof(std::uint64_t);
    if (after > before && !book_.take(after - before)) return Added::OverBudget;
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
  return Added::Indexed;
}

std::size_t SheetCellIndex::countedIn(std::uint32_t first, std::uint32_t last) const {
  std::size_t counted = 0;
  for (std::uint32_t row = first; row <= last && row < rowCells_.size(); ++row) counted += rowCells_[row];
  return counted;
}

template <class NewRow>
std::optional<std::size_t> SheetCellIndex::readCells(const XlsStorage& source, model::CWorksheet& sheet,
                                                     std::uint32_t first, std::uint32_t last, NewRow newRow) const {
  std::size_t read = 0;
  if (countedIn(first, last) == 0) return read;
  std::unique_ptr<XlsStorage> storage = source.readingClone();
  std::uint64_t start = groupStart_[first / kGroupRows];
  if (storage->Seek(static_cast<std::int64_t>(start), 0) != start) return std::nullopt;
  RecordStream stream(*storage, book_.maxRecordSize_);
  ReaderContext c(book_.workbook_, stream, book_.fileFormat_);
  c.beginSheet(sheet);
  c.inSheet = true;
  model::CCellStore& store = sheet.Cells.store;
  std::uint32_t openRow = first;
  std::size_t before = store.cellCount();
  while (storage->Tell() < cellsEnd_ && stream.readHeader()) {
    std::uint16_t id = stream.header().id;
    if (isBofRecord(id)) return std::nullopt;
    RecordHandler handler = cellHandler(id);
    if (handler == nullptr || !stream.bodyFits()) {  // passed over, as the reader passes it over
      stream.skipBody();
      continue;
    }
    stream.readBodyInPlace();
    std::uint32_t row = c.body().u16(0);
    if (row < first) continue;
    if (row > last) break;
    if (row < openRow) return std::nullopt;
    if (row > openRow) {
      read += store.cellCount() - before;
      newRow(row);
      before = store.cellCount();
      openRow = row;
    }
    handler(c);
  }
  return read + (store.cellCount() - before);
}

bool SheetCellIndex::readRows(std::uint32_t first, std::uint32_t last, std::size_t window,
                              const std::function<void(const model::CCellStore&, std::uint32_t)>& take) const {
  if (first > last || last >= model::CCellStore::kRows || !book_.storage_) return false;
  model::CWorksheet sheet;
  model::CCellStore& store = sheet.Cells.store;
  std::optional<std::size_t> read = readCells(*book_.storage_, sheet, first, last, [&](std::uint32_t row) {
    if (store.cellCount() < window) return;
    take(store, row - 1);
    store.clear();
  });
  take(store, last);
  return read && *read == countedIn(first, last);
}

bool SheetCellIndex::readInto(const XlsStorage& source, model::CWorksheet& sheet) const {
  std::optional<std::size_t> read = readCells(source, sheet, 0, model::CCellStore::kRows - 1, [](std::uint32_t) {});
  return read && *read == cellCount_;
}

}  // namespace qvorn::biff
