// The cell records of a worksheet, in the cell store's row-then-column order. Each cell
// is one record: BLANK, RK or NUMBER, LABELSST, or BOOLERR. A formula cell the plan
// writes as a formula gets its FORMULA records; any other formula cell is written as its
// cached result in the record of that result's kind. Cells of type none (or of a type
// no file knows) are left out.

#include <bit>
#include <optional>
#include <vector>

#include "biff/cell_record_writer.h"
#include "biff/field_values.h"
#include "biff/formula_records.h"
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
  const SharedStringTable& strings = c.workbook.strings();
  std::uint32_t stringCount = strings.size();
  const SheetFormulaPlan* plan = c.formulas ? &c.formulas->sheet(c.sheetIndex) : nullptr;
  c.sheet().Cells.store.forEachCell([&](const CellView& cell) {
    if (plan != nullptr && cell.hasFormula()) {
      if (const PlannedFormula* formula = plan->find(cell.row(), cell.col())) {
        writeFormulaCell(out, c.stream, cell, *plan, *formula, strings);
        return;
      }
    }
    writeCell(out, cell, stringCount);
  });
  out.flush();
}

}  // namespace qvorn::biff
