#include "biff/sheet_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "biff/cell_index.h"
#include "biff/cell_records.h"
#include "biff/file_pass.h"
#include "biff/read_chart.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kBofChart = 0x0020;

bool isSheetType(std::uint16_t type) { return type == 0x0010 || type == 0x0040 || type == kBofChart; }

void keepSetting(ReaderContext& c) {
  auto body = c.stream.body();
  c.sheetThread->settings.push_back({c.recordId(), std::vector<std::uint8_t>(body.begin(), body.end())});
}

void abandon(ReaderContext& c) { c.sheetThread->abandoned = true; }

// The reader's handlers, with those that reach beyond the sheet replaced: workbook
// settings are kept for the join, the rest stop the threads' read.
// Tables are 512 KiB: they are made on the heap, not on the stack.
std::unique_ptr<HandlerTable> makeThreadHandlers(const HandlerTable& handlers) {
  auto made = std::make_unique<HandlerTable>(handlers);
  HandlerTable& t = *made;
  auto family = std::make_unique<HandlerTable>();
  addGlobalsHandlers(*family);
  for (std::size_t id = 0; id < t.size(); ++id) {
    if ((*family)[id] != nullptr && t[id] == (*family)[id]) t[id] = id == kCodePageRecord ? abandon : keepSetting;
  }
  family->fill(nullptr);
  addFormattingHandlers(*family);
  addLinkHandlers(*family);
  for (std::size_t id = 0; id < t.size(); ++id) {
    if ((*family)[id] != nullptr && t[id] == (*family)[id]) t[id] = abandon;
  }
  t[kBoundSheet] = abandon;
  t[kSst] = abandon;
  return made;
}

// Made once for each table the reader reads with (the cells read, or indexed).
const HandlerTable& threadHandlers(const HandlerTable& handlers) {
  static std::mutex guard;
  static std::vector<std::pair<const HandlerTable*, std::unique_ptr<HandlerTable>>> made;
  std::lock_guard<std::mutex> lock(guard);
  for (const auto& [from, table] : made) {
    if (from == &handlers) return *table;
  }
  made.emplace_back(&handlers, makeThreadHandlers(handlers));
  return *made.back().second;
}

struct SheetJob {
  std::uint32_t offset;
  model::CWorksheet* sheet;
  int position;  // the sheet's substream number and worksheet position
};

// One sheet's substream from its BOF to its EOF, as the reader's main loop reads it.
void readSheet(const XlsStorage& source, const ReaderContext& globals, const HandlerTable& table,
               const SheetJob& job, bool decrypted, SheetThreadState& state) {
  std::unique_ptr<XlsStorage> storage = source.readingClone();
  storage->Seek(job.offset, 0);
  RecordStream stream(*storage, globals.stream.maxRecordSize());
  ReaderContext c(globals.workbook, stream, globals.fileFormat);
  c.codePage = globals.codePage;
  c.sheetThread = &state;
  c.cellIndex = globals.cellIndex;

  if (!stream.readHeader() || !isBofRecord(stream.header().id) || !stream.bodyFits()) {
    state.abandoned = true;
    return;
  }
  stream.readBody();
  if (!isSheetType(c.body().u16(2))) {
    state.abandoned = true;
    return;
  }
  c.inSheet = true;
  c.substream = job.position;
  c.currentSheet = job.position;
  c.beginSheet(*job.sheet);
  noteSheetType(c, c.body().u16(2));
  if (c.body().u16(2) == kBofChart) readChartSheet(c, *job.sheet);
  stream.advanceHistory();

  auto close = [&] {
    state.closed = true;
    state.end = storage->Tell();
  };
  while (!state.abandoned && stream.readHeader()) {
    std::uint16_t id = stream.header().id;
    bool last = id == kEof;
    if (last) {
      c.inSheet = false;
      endSheetDrawing(c);
    }
    if (!stream.bodyFits()) {
      if (id == kFilePassRecord && !decrypted) {
        state.abandoned = true;
        return;
      }
      stream.skipBody();
      if (last) return close();
      continue;
    }
    if (isPlainCellRecord(id) && !hasBiff2CellLayout(id, c.fileFormat)) {
      stream.readBodyInPlace();
    } else {
      stream.readBody();
    }
    if (isBofRecord(id)) {
      // Only a chart inside the sheet, which the handler reads, is met here.
      if (c.body().u16(2) != kBofChart || !c.inSheet) {
        state.abandoned = true;
        return;
      }
      table[id](c);
    } else if (id == kFilePassRecord && !decrypted) {
      state.abandoned = true;
      return;
    } else if (RecordHandler handler = table[id]) {
      handler(c);
    }
    stream.advanceHistory();
    if (last) return close();
  }
  // The stream ended without the sheet's EOF: whole only for the last sheet.
  endSheetDrawing(c);
  state.end = storage->Tell();
}

// The provisional indexes of a sheet's text cells become the shared strings' positions.
void joinTexts(CWorkbook& workbook, model::CWorksheet& sheet, const SheetThreadState& state) {
  if (state.strings.size() == 0) return;
  SharedStringTable& strings = workbook.strings();
  std::uint32_t uses = static_cast<std::uint32_t>(strings.totalCount()) + static_cast<std::uint32_t>(state.strings.totalCount());
  std::vector<std::uint32_t> shared(state.strings.size());
  for (std::uint32_t i = 0; i < state.strings.size(); ++i) {
    const std::vector<TextRun>* runs = state.strings.hasRichText() ? state.strings.runsAt(i) : nullptr;
    if (runs == nullptr) {
      shared[i] = strings.findOrAdd(state.strings.textAt(i));
      continue;
    }
    // A rich text is an entry of its own.
    shared[i] = strings.append(state.strings.textAt(i));
    strings.setRuns(shared[i], *runs);
  }
  strings.setTotalCount(static_cast<std::int32_t>(uses));
  model::CCellStore& store = sheet.Cells.store;
  for (const SheetThreadState::Text& text : state.texts) {
    std::optional<model::CellView> cell = store.lookup(text.row, text.col);
    // A later record may have put another cell in the slot.
    if (!cell || cell->valueType() != kProvisionalTextType || cell->valueBits() != text.local) continue;
    bool formula = cell->hasFormula();
    store.setValue(text.row, text.col, automation::Variant::fromRawBits(automation::VT_UI4, shared[text.local]));
    if (formula) store.markFormula(text.row, text.col);
  }
}

}  // namespace

void addRichTextCell(ReaderContext& c, const CellPlace& place, std::string_view text, std::vector<TextRun> runs) {
  if (runs.empty()) return addTextCell(c, place, model::xlCellTypeString, text);
  // A rich text is an entry of its own, never one found by its text.
  SharedStringTable& strings = c.sheetThread ? c.sheetThread->strings : c.workbook.strings();
  std::uint32_t position = strings.append(text);
  strings.setRuns(position, std::move(runs));
  strings.setTotalCount(strings.totalCount() + 1);
  if (SheetThreadState* own = c.sheetThread) {
    addCell(c, place, model::xlCellTypeString, kProvisionalTextType, position);
    own->texts.push_back({place.row, static_cast<std::uint8_t>(place.col), position});
    return;
  }
  addCell(c, place, model::xlCellTypeString, automation::VT_UI4, position);
}

void addTextCell(ReaderContext& c, const CellPlace& place, model::XlCellType type, std::string_view text) {
  if (SheetThreadState* own = c.sheetThread) {
    std::uint32_t local = own->strings.findOrAdd(text);
    addCell(c, place, type, kProvisionalTextType, local);
    own->texts.push_back({place.row, static_cast<std::uint8_t>(place.col), local});
    return;
  }
  addCell(c, place, type, automation::VT_UI4, c.workbook.strings().findOrAdd(text));
}

bool readSheetsInParallel(ReaderContext& globals, const HandlerTable& handlers, const ParallelSheets& plan) {
  const std::vector<std::uint32_t>& offsets = plan.offsets;
  std::size_t count = offsets.size();
  XlsStorage& storage = globals.stream.storage();
  std::uint64_t start = storage.Tell();
  if (count < 2 || plan.threads < 2 || count != globals.sheetNames.size() || globals.workbook.Worksheets.size() != 0) {
    return false;
  }
  // The substreams must follow each other from here, as a sequential read meets them,
  // each long enough for a BOF and an EOF header: worksheets are appended for them
  // before any is read.
  constexpr std::uint32_t kLeast = 2 * kRecordHeaderSize;
  if (offsets.front() != start || storage.size() < kLeast || offsets.back() > storage.size() - kLeast) return false;
  for (std::size_t i = 1; i < count; ++i) {
    if (offsets[i] < std::uint64_t{offsets[i - 1]} + kLeast) return false;
  }

  model::CWorksheets& sheets = globals.workbook.Worksheets;
  std::vector<SheetJob> jobs(count);
  for (std::size_t i = 0; i < count; ++i) {
    model::CWorksheet sheet;
    sheet.Name = globals.sheetNames[i];
    if (i < globals.sheetVisibility.size()) sheet.Visible = globals.sheetVisibility[i];
    if (i < globals.sheetTypes.size()) sheet.SheetType = globals.sheetTypes[i];
    jobs[i] = SheetJob{offsets[i], &sheets.at(sheets.append(std::move(sheet))), static_cast<int>(i)};
  }
  std::vector<SheetThreadState> states(count);
  if (globals.cellIndex != nullptr) globals.cellIndex->prepareSheets(count);
  const HandlerTable& table = threadHandlers(handlers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count && !failed.load(std::memory_order_relaxed);
         i = next.fetch_add(1)) {
      try {
        readSheet(storage, globals, table, jobs[i], plan.decrypted, states[i]);
      } catch (...) {
        states[i].abandoned = true;  // the sequential read meets the same failure
      }
      if (states[i].abandoned) failed.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(plan.threads, count)) - 1;
  try {
    for (unsigned i = 0; i < wanted; ++i) threads.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads than asked for: this one and those started read the rest.
  }
  std::atomic<bool> sheetsRead{false};
  std::thread beside;
  if (plan.beside != nullptr) {
    try {
      beside = std::thread([&] {
        try {
          (*plan.beside)(globals.workbook, sheetsRead);
        } catch (...) {
          // (what it makes is an extra: the read goes on without it)
        }
      });
    } catch (const std::exception&) {
      // No thread for it: the read goes on without it.
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  sheetsRead.store(true, std::memory_order_relaxed);
  if (beside.joinable()) beside.join();

  bool whole = !failed.load();
  for (std::size_t i = 0; whole && i < count; ++i) {
    bool lastSheet = i + 1 == count;
    if (states[i].abandoned || (!lastSheet && (!states[i].closed || states[i].end != offsets[i + 1]))) whole = false;
  }
  if (!whole) {
    sheets.setCount(0);
    if (globals.cellIndex != nullptr) globals.cellIndex->forgetSheets();
    storage.Seek(static_cast<std::int64_t>(start), 0);
    return false;
  }

  // The join, in sheet order.
  for (std::size_t i = 0; i < count; ++i) {
    for (const SheetThreadState::Record& record : states[i].settings) {
      globals.stream.replay(record.id, record.body);
      handlers[record.id](globals);
    }
    joinTexts(globals.workbook, *jobs[i].sheet, states[i]);
  }
  globals.substream = static_cast<int>(count) - 1;
  globals.currentSheet = static_cast<int>(count) - 1;
  globals.inSheet = false;
  globals.beginSheet(*jobs.back().sheet);
  return true;
}

}  // namespace qvorn::biff
