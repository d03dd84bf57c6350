// The cell records of a worksheet, in the cell store's row-then-column order. Each cell
// is one record: BLANK, RK or NUMBER, LABELSST, or BOOLERR. A formula cell is written as
// its cached result in the record of that result's kind, since the model keeps no
// formula to write; cells of type none (or of a type no file knows) are left out.
//
// The records go into a buffer of their own that is handed to the stream in large
// pieces: a sheet holds most of a file's records, and they are all small.

#include <bit>
#include <optional>
#include <vector>

#include "biff/field_values.h"
#include "biff/rk_encoding.h"
#include "biff/writer_context.h"
#include "model/cell_value.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

using model::CellValueKind;
using model::CellView;

constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kBoolErr = 0x0205;

class CellRecordWriter {
 public:
  explicit CellRecordWriter(XlsStorage& storage) : storage_(storage), buffer_(kBufferSize) {}

  // Row, column and cell format of the record; the caller appends `rest` bytes.
  std::uint8_t* start(std::uint16_t id, std::uint16_t rest, const CellView& cell) {
    std::size_t length = 6u + rest;
    if (used_ + kRecordHeaderSize + length > buffer_.size()) flush();
    std::uint8_t* at = buffer_.data() + used_;
    used_ += kRecordHeaderSize + length;
    cfb::store16(at, id);
    cfb::store16(at + 2, static_cast<std::uint16_t>(length));
    cfb::store16(at + 4, cell.row());
    cfb::store16(at + 6, cell.col());
    cfb::store16(at + 8, low16(cell.formatIndex()));
    return at + 10;
  }

  void flush() {
    if (used_ > 0) storage_.Write(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  XlsStorage& storage_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

void writeNumber(CellRecordWriter& out, const CellView& cell, double value) {
  if (std::optional<std::uint32_t> rk = encodeRk(value)) {
    cfb::store32(out.start(kRk, 4, cell), *rk);
  } else {
    cfb::store64(out.start(kNumber, 8, cell), std::bit_cast<std::uint64_t>(value));
  }
}

void writeBoolErr(CellRecordWriter& out, const CellView& cell, std::uint8_t value, std::uint8_t isError) {
  std::uint8_t* at = out.start(kBoolErr, 2, cell);
  at[0] = value;
  at[1] = isError;
}

void writeCell(CellRecordWriter& out, const CellView& cell, std::uint32_t stringCount) {
  CellValueKind kind = model::valueKindOf(cell.type());
  if (kind == CellValueKind::None) return;
  std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
  // A blank, a value that cannot be read as its type, and a string index outside the
  // table (whose text is the empty text) leave a formatted empty cell.
  if (kind == CellValueKind::String && bits && static_cast<std::uint32_t>(*bits) >= stringCount) bits.reset();
  if (!bits) {
    out.start(kBlank, 0, cell);
    return;
  }
  switch (kind) {
    case CellValueKind::Integer: writeNumber(out, cell, static_cast<std::uint16_t>(*bits)); break;
    case CellValueKind::Number: writeNumber(out, cell, std::bit_cast<double>(*bits)); break;
    case CellValueKind::String: cfb::store32(out.start(kLabelSst, 4, cell), static_cast<std::uint32_t>(*bits)); break;
    case CellValueKind::Boolean: writeBoolErr(out, cell, static_cast<std::uint16_t>(*bits) != 0 ? 1 : 0, 0); break;
    case CellValueKind::Error: writeBoolErr(out, cell, static_cast<std::uint8_t>(*bits), 1); break;
    default: break;
  }
}

}  // namespace

void writeCells(WriterContext& c) {
  CellRecordWriter out(c.stream.storage());
  std::uint32_t stringCount = c.workbook.strings().size();
  c.sheet().Cells.store.forEachCell([&](const CellView& cell) { writeCell(out, cell, stringCount); });
  out.flush();
}

}  // namespace qvorn::biff
