#include "xlsx/sheet_rows.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <memory>

#include "model/cell_value.h"
#include "model/table_layout.h"
#include "platform/xmldom/xml_number.h"
#include "xlsx/cell_reference.h"
#include "xlsx/formula_cells.h"

namespace qvorn::xlsx {

namespace {

using model::CellValueKind;
using model::CellView;

constexpr std::uint32_t kCellsPerRun = 32768;
// Streamed cells are read and rendered this many at a time within a run.
constexpr std::size_t kCellsPerWindow = 1024;
constexpr std::size_t kSpillAt = std::size_t{16} << 10;

struct RowsRun {
  std::uint32_t first, last;  // rows, both included
};

struct RenderedRows {
  std::string text;
  std::uint64_t stringCells = 0;
};

class RowRenderer {
 public:
  RowRenderer(const model::CWorksheet& sheet, const CWorkbook& workbook,
              const std::vector<const model::CRowFormat*>& rowFormats)
      : strings_(workbook.strings()), formatCount_(workbook.CellFormats.size()), rowFormats_(rowFormats),
        formulas_(workbook, sheet) {}

 private:
  static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;

  // What the cells of a row repeat, made once: the row's digits of the references, and
  // the style attribute of the last format seen (most neighbours share one).
  struct RowText {
    char digits[12];
    std::size_t digitCount = 0;
    std::int32_t format = -1;
    std::string style;
    void setRow(std::uint32_t row) {
      digitCount = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, row + 1).ptr - digits);
    }
    void setFormat(std::int32_t index) {
      format = index;
      style.assign(" s=\"");
      xmldom::appendInteger(style, index);
      style += '"';
    }
  };

  static void startRow(std::string& out, std::uint32_t row, const model::CRowFormat* format) {
    out.append("<row r=\"");
    xmldom::appendInteger(out, std::int64_t{row} + 1);
    out += '"';
    if (format != nullptr) {
      out.append(" ht=\"");
      xmldom::appendDouble(out, format->Height);
      out.append("\" customHeight=\"1\"");
      if (format->Hidden != 0) out.append(" hidden=\"1\"");
      if (format->OutlineLevels != 0) {
        out.append(" outlineLevel=\"");
        xmldom::appendInteger(out, std::min<int>(format->OutlineLevels, 7));
        out += '"';
      }
      if (format->CollapsedOutline != 0) out.append(" collapsed=\"1\"");
    }
  }

  void renderCell(RenderedRows& out, const CellView& cell, RowText& row) const {
    std::string& text = out.text;
    text.append("<c r=\"");
    appendColumnLetters(text, cell.col());
    text.append(row.digits, row.digitCount);
    text += '"';
    std::int32_t format = cell.formatIndex();
    if (format > 0 && static_cast<std::size_t>(format) < formatCount_) {
      if (format != row.format) row.setFormat(format);
      text.append(row.style);
    }
    if (cell.hasFormula() && formulas_.appendCell(text, cell)) return;
    CellValueKind kind = model::valueKindOf(cell.type());
    std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
    if (!bits) {
      text.append("/>");
      return;
    }
    switch (kind) {
      case CellValueKind::Integer:
        text.append("><v>");
        xmldom::appendInteger(text, static_cast<std::uint16_t>(*bits));
        break;
      case CellValueKind::Number: {
        double value = std::bit_cast<double>(*bits);
        if (!std::isfinite(value)) {  // the format's numbers are finite
          text.append(" t=\"e\"><v>#NUM!");
          break;
        }
        text.append("><v>");
        xmldom::appendDouble(text, value);
        break;
      }
      case CellValueKind::String:
        if (*bits >= strings_.size()) {  // names no string: a cell with its format only
          text.append("/>");
          return;
        }
        text.append(" t=\"s\"><v>");
        xmldom::appendInteger(text, static_cast<std::int64_t>(*bits));
        ++out.stringCells;
        break;
      case CellValueKind::Boolean:
        text.append(" t=\"b\"><v>");
        text += static_cast<std::int16_t>(*bits) != 0 ? '1' : '0';
        break;
      case CellValueKind::Error: {
        std::string_view error = model::errorText(static_cast<std::uint8_t>(*bits));
        text.append(" t=\"e\"><v>");
        text.append(error == "#???" ? "#N/A" : error);
        break;
      }
      case CellValueKind::None:
      case CellValueKind::Blank: text.append("/>"); return;
    }
    text.append("</v></c>");
  }

  const SharedStringTable& strings_;
  std::size_t formatCount_;
  const std::vector<const model::CRowFormat*>& rowFormats_;
  SheetFormulaCells formulas_;

 public:
  // One run's text, rendered range of rows by range of rows from the stores that hold
  // them (the sheet's own, or windows of streamed cells): the text is the same however
  // the run is divided. Once the text reaches `spillAt` bytes, it is handed to `spill`,
  // which takes it and leaves the buffer empty.
  class Run {
   public:
    Run(const RowRenderer& renderer, RowsRun run, std::string buffer, std::size_t spillAt,
        const std::function<void(std::string&)>& spill)
        : renderer_(renderer), run_(run), spillAt_(spillAt), spill_(spill) {
      out_.text = std::move(buffer);
      out_.text.clear();
      // A number cell takes about 46 bytes, the longest any cell can take less than 256.
      out_.text.reserve(std::min(std::size_t{kCellsPerRun} * 48, spillAt + 256));
      format_ = std::lower_bound(renderer.rowFormats_.begin(), renderer.rowFormats_.end(), run.first,
                                 [](const model::CRowFormat* f, std::uint32_t row) { return f->Row < row; });
    }

    // The rows `first` to `last` of the run, their cells taken from `store`.
    void rows(const model::CCellStore& store, std::uint32_t first, std::uint32_t last) {
      store.forEachCellInRows(first, last, [&](const CellView& cell) {
        if (cell.row() != openRow_) {
          closeRow();
          formatsBefore(cell.row());
          const model::CRowFormat* own = nullptr;
          if (format_ != renderer_.rowFormats_.end() && (*format_)->Row == cell.row()) own = *format_++;
          startRow(out_.text, cell.row(), own);
          out_.text += '>';
          openRow_ = cell.row();
          row_.setRow(cell.row());
        }
        renderer_.renderCell(out_, cell, row_);
        if (out_.text.size() >= spillAt_) spill_(out_.text);
      });
      closeRow();
      formatsBefore(last + 1);
    }

    RenderedRows finish() {
      closeRow();
      formatsBefore(run_.last + 1);
      return std::move(out_);
    }

   private:
    void closeRow() {
      if (openRow_ != kNoRow) out_.text.append("</row>");
      openRow_ = kNoRow;
    }
    // Rows with a format but no cell, before `row`.
    void formatsBefore(std::uint32_t row) {
      while (format_ != renderer_.rowFormats_.end() && (*format_)->Row < row && (*format_)->Row <= run_.last) {
        startRow(out_.text, (*format_)->Row, *format_);
        out_.text.append("/>");
        ++format_;
      }
    }

    const RowRenderer& renderer_;
    RowsRun run_;
    std::size_t spillAt_;
    const std::function<void(std::string&)>& spill_;
    RenderedRows out_;
    std::vector<const model::CRowFormat*>::const_iterator format_;
    std::uint32_t openRow_ = kNoRow;
    RowText row_;
  };
};

// Runs of rows with about kCellsPerRun cells each; rows with formats only count as one.
template <class Cells>
std::vector<RowsRun> cutIntoRuns(const Cells& store) {
  std::vector<RowsRun> runs;
  std::uint32_t first = 0, cells = 0;
  for (std::uint32_t row = 0; row < model::CCellStore::kRows; ++row) {
    cells += store.cellsInRow(row) + 1;
    if (cells >= kCellsPerRun) {
      runs.push_back({first, row});
      first = row + 1;
      cells = 0;
    }
  }
  if (first < model::CCellStore::kRows) runs.push_back({first, model::CCellStore::kRows - 1});
  return runs;
}

// Renders `run` into `piece` (add(text) for the text as it is rendered, in parts of at
// least `spillAt` bytes), its rows given by fill(RowRenderer::Run&); answers its string
// cells. On the worker, one run at a time.
template <class Piece, class Fill>
std::uint64_t renderRun(const RowRenderer& renderer, RowsRun run, std::size_t spillAt, Piece& piece, Fill fill) {
  thread_local std::string room;
  std::function<void(std::string&)> spill = [&piece](std::string& text) {
    piece.add(text);
    text.clear();
  };
  RowRenderer::Run text(renderer, run, std::move(room), spillAt, spill);
  fill(text);
  RenderedRows rows = text.finish();
  spill(rows.text);
  room = std::move(rows.text);
  return rows.stringCells;
}

// Renders the runs on the pool into pieces made by `make` on the worker (add(text) for
// the text as it is rendered, in parts of at least `spillAt` bytes, then finish()), and
// hands the pieces to `take` in order on this thread; answers how many string cells were
// written.
template <class Make, class Take>
std::uint64_t forEachRun(const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                         std::size_t spillAt, Make make, Take take) {
  auto rowFormats = std::make_shared<std::vector<const model::CRowFormat*>>(model::rowFormatsByRow(sheet.RowFormats));
  auto renderer = std::make_shared<RowRenderer>(sheet, workbook, *rowFormats);
  std::vector<RowsRun> runs = cutIntoRuns(sheet.Cells.store);
  using Result = decltype(make().finish());
  std::deque<std::future<std::pair<Result, std::uint64_t>>> pending;
  std::uint64_t stringCells = 0;
  std::size_t next = 0;
  const std::size_t ahead = static_cast<std::size_t>(pool.threads()) + 1;
  while (next < runs.size() || !pending.empty()) {
    while (next < runs.size() && pending.size() < ahead) {
      RowsRun run = runs[next++];
      pending.push_back(pool.submit([renderer, rowFormats, run, make, spillAt, &sheet]() {
        auto piece = make();
        std::uint64_t strings = renderRun(*renderer, run, spillAt, piece, [&](RowRenderer::Run& text) {
          text.rows(sheet.Cells.store, run.first, run.last);
        });
        return std::pair<Result, std::uint64_t>(piece.finish(), strings);
      }));
    }
    auto [result, strings] = pending.front().get();
    pending.pop_front();
    stringCells += strings;
    take(std::move(result));
  }
  return stringCells;
}

// A run's whole text, as the rows' stage of the benchmarks takes it.
struct WholeText {
  std::string text;
  void add(std::string& part) {
    if (text.empty()) {
      text.swap(part);
    } else {
      text += part;
    }
  }
  std::string finish() { return std::move(text); }
};

}  // namespace

std::uint64_t renderSheetRows(const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                              const std::function<void(std::string&&)>& take) {
  return forEachRun(
      sheet, workbook, pool, std::numeric_limits<std::size_t>::max() - 256, [] { return WholeText(); },
      [&take](std::string&& text) { take(std::move(text)); });
}

void writeSheetRows(PartStream& stream, const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                    int level, const std::shared_ptr<std::atomic<std::uint64_t>>& stringCells) {
  stream.cutBlock();
  auto rowFormats = std::make_shared<std::vector<const model::CRowFormat*>>(model::rowFormatsByRow(sheet.RowFormats));
  auto renderer = std::make_shared<RowRenderer>(sheet, workbook, *rowFormats);
  // Each run is deflated as it is rendered, 64 KiB at a time while that text is in the
  // processor's cache, into a piece of its own; only the deflated bytes travel. The
  // pieces go to the package's queue, which bounds the runs in flight, so the next
  // parts are made while this sheet's last runs are still being rendered.
  for (RowsRun run : cutIntoRuns(sheet.Cells.store)) {
    stream.addBlock(pool.submit([renderer, rowFormats, run, level, stringCells, &sheet]() {
      PieceDeflater piece(level);
      *stringCells += renderRun(*renderer, run, kSpillAt, piece, [&](RowRenderer::Run& text) {
        text.rows(sheet.Cells.store, run.first, run.last);
      });
      return DeflateQueue::Done{piece.finish(), {}};
    }));
  }
}

void writeStreamedRows(PartStream& stream, const model::CWorksheet& sheet, const model::StreamedSheetCells& cells,
                       const CWorkbook& workbook, WorkerPool& pool, int level, const StreamedRowsState& state) {
  stream.cutBlock();
  auto rowFormats = std::make_shared<std::vector<const model::CRowFormat*>>(model::rowFormatsByRow(sheet.RowFormats));
  auto renderer = std::make_shared<RowRenderer>(sheet, workbook, *rowFormats);
  // The same runs as from the sheet's own cells, each read by its worker a window of
  // rows at a time and rendered before the next window is read, so the cells held are
  // a few windows per thread.
  for (RowsRun run : cutIntoRuns(cells)) {
    stream.addBlock(pool.submit([renderer, rowFormats, run, level, state, &cells]() {
      PieceDeflater piece(level);
      *state.stringCells += renderRun(*renderer, run, kSpillAt, piece, [&](RowRenderer::Run& text) {
        std::uint32_t from = run.first;
        bool same = cells.readRows(run.first, run.last, kCellsPerWindow,
                                   [&](const model::CCellStore& window, std::uint32_t through) {
                                     text.rows(window, from, through);
                                     from = through + 1;
                                   });
        if (!same) *state.changed = true;
      });
      return DeflateQueue::Done{piece.finish(), {}};
    }));
  }
}

}  // namespace qvorn::xlsx
