#pragma once

// WorkbookCellIndex: the reader's index of the plain cells of a BIFF5 to BIFF8 workbook
// (numbers, RK values, booleans and errors, blanks, shared-string texts), made while
// the rest of the workbook is read into the model, and read again range by range on
// request (model/streamed_cells.h).
//
// While indexing, the reader keeps each sheet's other records as usual and passes each
// cell record to the index instead of the model: the index counts the cells of each
// row and notes where each group of rows starts. A sheet whose cells a range read could
// not give back exactly as a whole read does (cells out of row-then-column order,
// formulas, texts kept outside the shared strings (LABEL, RSTRING), cells beyond the
// grid or after a chart inside the sheet) is read whole from there on: the cells
// indexed so far are read back into its store, and the reader's own handlers take the
// rest. The workbook is refused (and the reader reads it whole) for the BIFF2 layout,
// cells outside a sheet, an encrypted stream, or an index past its budget.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "biff/reader_context.h"
#include "biff/xls_storage.h"
#include "model/streamed_cells.h"

namespace qvorn::biff {

class WorkbookCellIndex;

class SheetCellIndex final : public model::StreamedSheetCells {
 public:
  explicit SheetCellIndex(WorkbookCellIndex& book);

  std::uint32_t cellsInRow(std::uint32_t row) const override { return row < rowCells_.size() ? rowCells_[row] : 0; }
  std::size_t cellCount() const override { return cellCount_; }
  model::CellBounds bounds() const override { return bounds_; }
  bool readRows(std::uint32_t first, std::uint32_t last, std::size_t window,
                const std::function<void(const model::CCellStore&, std::uint32_t)>& take) const override;

  enum class Added { Indexed, NotInLine, OverBudget };
  // One cell record of the sheet, whose header starts at `start` and whose body ends at
  // `end`: NotInLine when a range read could not give it back as the reader reads it.
  Added add(std::uint16_t id, const BodyReader& body, std::uint64_t start, std::uint64_t end);
  // Reads the cells indexed into `sheet` (from a clone of `source`); false when they are
  // not those counted.
  bool readInto(const XlsStorage& source, model::CWorksheet& sheet) const;
  void chartMet() { chartMet_ = true; }

 private:
  static constexpr std::uint32_t kGroupRows = 32;

  // Reads the cells of rows `first` to `last` into `sheet`, calling newRow(row) before
  // the first cell of each row after `first`; answers the cells read, or nothing when
  // the stream is not as indexed.
  template <class NewRow>
  std::optional<std::size_t> readCells(const XlsStorage& source, model::CWorksheet& sheet, std::uint32_t first,
                                       std::uint32_t last, NewRow newRow) const;
  std::size_t countedIn(std::uint32_t first, std::uint32_t last) const;

  WorkbookCellIndex& book_;
  // Up to the last row with a cell: its count of cells, and where each group of rows
  // starts (the first cell record of the group, or of a later one).
  std::vector<std::uint16_t> rowCells_;
  std::vector<std::uint64_t> groupStart_;
  std::uint64_t cellsEnd_ = 0;             // after the last cell record
  std::size_t cellCount_ = 0;
  model::CellBounds bounds_;
  std::uint32_t lastRow_ = 0, lastCol_ = 0;
  bool any_ = false;
  bool chartMet_ = false;
};

class WorkbookCellIndex final : public model::StreamedCells {
 public:
  explicit WorkbookCellIndex(CWorkbook& workbook) : workbook_(workbook) {}

  const model::StreamedSheetCells* sheet(std::size_t index) const override {
    return index < sheets_.size() ? sheets_[index].get() : nullptr;
  }

  // False once something the index cannot take was met.
  bool usable() const { return usable_.load(std::memory_order_relaxed); }
  void refuse() { usable_.store(false, std::memory_order_relaxed); }
  // Before sheets are indexed on several threads: room for `count` sheets, so that each
  // thread touches only its own sheet's entry.
  void prepareSheets(std::size_t count) {
    if (sheets_.size() < count) sheets_.resize(count);
    if (whole_.size() < count) whole_.resize(count, 0);
  }
  // When the threads' read is thrown away: the sheets are indexed again as read after.
  void forgetSheets() {
    sheets_.clear();
    whole_.clear();
  }

  // The reader's handlers for indexing: the plain cell records go to the index, the
  // cell records it cannot take refuse it; the rest are `handlers`.
  static std::unique_ptr<HandlerTable> indexingHandlers(const HandlerTable& handlers);
  // Before the read: the stream's version and record size, and what the index may take,
  // set by the size of the stream.
  void begin(std::uint64_t streamSize, int fileFormat, std::uint16_t maxRecordSize) {
    budget_ = (std::uint64_t{1} << 20) + 2 * streamSize;
    fileFormat_ = fileFormat;
    maxRecordSize_ = maxRecordSize;
  }
  // Once the read is over: the stream that range reads come back to.
  void keepStream(const XlsStorage& storage);

 private:
  friend class SheetCellIndex;
  friend void indexCell(ReaderContext& c);
  friend void indexBof(ReaderContext& c);
  friend void readSheetWhole(ReaderContext& c);
  bool take(std::uint64_t bytes);  // false when that much would pass the budget
  // The entry of the current sheet, made when missing; false when it cannot be made.
  bool entryFor(const ReaderContext& c, std::size_t& position);

  CWorkbook& workbook_;
  std::vector<std::unique_ptr<SheetCellIndex>> sheets_;
  std::vector<char> whole_;  // 1 for a sheet read whole (bytes: threads set their own)
  // What the index may take: a sheet's counts cost up to 144 KiB whatever its records
  // hold, so a stream of many small sheets is read whole instead.
  std::atomic<std::uint64_t> budget_{0};
  std::atomic<bool> usable_{true};
  std::unique_ptr<XlsStorage> storage_;
  int fileFormat_ = 0;
  std::uint16_t maxRecordSize_ = 0;
};

}  // namespace qvorn::biff
