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
#include "platform/automation/coerce.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

using automation::VarType;
using model::CellView;

constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kBoolErr = 0x0205;

// What a cell type's value is written as.
enum class Kind { None, Blank, Integer, Number, String, Boolean, Error };

Kind kindOf(std::uint8_t type) {
  switch (type) {
    case model::xlCellTypeBlank: return Kind::Blank;
    case model::xlCellTypeInteger: return Kind::Integer;
    case model::xlCellTypeFloat:
    case model::xlCellTypeNumberFormula: return Kind::Number;
    case model::xlCellTypeString:
    case model::xlCellTypeStringFormula: return Kind::String;
    case model::xlCellTypeBoolean:
    case model::xlCellTypeBooleanFormula: return Kind::Boolean;
    case model::xlCellTypeError:
    case model::xlCellTypeErrorFormula: return Kind::Error;
    default: return Kind::None;
  }
}

// The variant type each kind's value is stored as.
VarType storedTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Integer: return automation::VT_UI2;
    case Kind::Number: return automation::VT_R8;
    case Kind::String: return automation::VT_UI4;
    case Kind::Boolean: return automation::VT_BOOL;
    default: return automation::VT_UI1;
  }
}

bool isIntegerType(VarType vt) {
  switch (vt) {
    case automation::VT_I1:
    case automation::VT_I2:
    case automation::VT_I4:
    case automation::VT_I8:
    case automation::VT_UI1:
    case automation::VT_UI2:
    case automation::VT_UI4:
    case automation::VT_UI8:
    case automation::VT_BOOL:
    case automation::VT_ERROR: return true;
    default: return false;
  }
}

// The value's bit pattern as `target`. A value stored with that type, or an integer read
// as a narrower integer (its low bits, as the record fields hold them), is taken as it
// is; anything else (a host that set Value and Type apart) is converted by the standard
// coercion, and a value that does not convert has none.
std::optional<std::uint64_t> valueBitsAs(const CellView& cell, VarType target) {
  VarType stored = cell.valueType();
  if (stored == target || (isIntegerType(stored) && target != automation::VT_R8)) return cell.valueBits();
  automation::Variant converted;
  if (failed(automation::changeType(cell.value(), target, converted))) return std::nullopt;
  return converted.rawBits();
}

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
  Kind kind = kindOf(cell.type());
  if (kind == Kind::None) return;
  std::optional<std::uint64_t> bits;
  if (kind != Kind::Blank) bits = valueBitsAs(cell, storedTypeOf(kind));
  // A blank, a value that cannot be read as its type, and a string index outside the
  // table (whose text is the empty text) leave a formatted empty cell.
  if (kind == Kind::String && bits && static_cast<std::uint32_t>(*bits) >= stringCount) bits.reset();
  if (!bits) {
    out.start(kBlank, 0, cell);
    return;
  }
  switch (kind) {
    case Kind::Integer: writeNumber(out, cell, static_cast<std::uint16_t>(*bits)); break;
    case Kind::Number: writeNumber(out, cell, std::bit_cast<double>(*bits)); break;
    case Kind::String: cfb::store32(out.start(kLabelSst, 4, cell), static_cast<std::uint32_t>(*bits)); break;
    case Kind::Boolean: writeBoolErr(out, cell, static_cast<std::uint16_t>(*bits) != 0 ? 1 : 0, 0); break;
    case Kind::Error: writeBoolErr(out, cell, static_cast<std::uint8_t>(*bits), 1); break;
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
