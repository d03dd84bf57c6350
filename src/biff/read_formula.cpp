// FORMULA: a cell holding the formula's last result, and the formula's tokens kept
// beside it in the sheet's formulas (decoded to text only when asked for). The records a
// file writes directly after a formula (shared formula, array, table, and the STRING
// holding a text result) are consumed here; the first three keep their tokens and range.

#include "biff/cell_records.h"
#include "biff/continued_string_reader.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

using automation::VT_BOOL;
using automation::VT_EMPTY;
using automation::VT_UI1;

// BIFF2's ARRAY and TABLE ids may follow in any stream before BIFF5, as BIFF2's cell
// records may (cell_records.h).
bool isFollower(std::uint16_t id, int fileFormat) {
  switch (id) {
    case 0x04BC: return fileFormat >= xlExcel50;   // SHRFMLA
    case 0x0021: return fileFormat <= xlExcel40;   // ARRAY in BIFF2
    case 0x0221: return fileFormat >= xlExcel30;   // ARRAY
    case 0x0036: return true;                      // TABLE
    case 0x0037: return fileFormat <= xlExcel40;   // TABLE in BIFF2
    case 0x0236: return fileFormat >= xlExcel30;   // TABLE from BIFF3 on
    default: return false;
  }
}

bool isStringRecord(std::uint16_t id) { return id == 0x0007 || id == 0x0207; }

// The STRING record's text: a count, then 8-bit characters (BIFF2 to BIFF7) or a flags
// byte and the characters (BIFF8). A BIFF8 text longer than one record runs on into
// CONTINUE records, as the shared strings do, and is read on from there.
std::string stringRecordText(ReaderContext& c) {
  BodyReader body = c.body();
  if (c.recordId() == 0x0007) return byteText(body, 1, body.u8(0), c.codePage);
  if (!c.biff8()) return countedText(body, 0, CountWidth::Word, false, c.codePage);
  std::size_t count = body.u16(0);
  std::size_t bytes = 3 + count * ((body.u8(2) & 0x01) ? 2 : 1);
  if (bytes <= body.size()) return countedText(body, 0, CountWidth::Word, true, c.codePage);
  XlsStorage& storage = c.stream.storage();
  std::uint64_t after = storage.Tell();
  storage.Seek(-static_cast<std::int64_t>(kRecordHeaderSize + body.size()), 1);
  ContinuedStringReader reader(storage);
  std::optional<std::string> text;
  if (reader.enterRecord()) text = reader.readString();
  if (!text) {  // no continuation: the characters the record holds
    storage.Seek(static_cast<std::int64_t>(after), 0);
    return countedText(body, 0, CountWidth::Word, true, c.codePage);
  }
  reader.skipToRecordEnd();
  return *text;
}

// A text result: the STRING record that follows holds it, the empty text included (a
// text cell, as the file's program shows it); without that record the cell is blank,
// and the record found in its place is left to the main loop, so its cells are read.
void addTextResult(ReaderContext& c, const CellPlace& place) {
  if (!c.stream.readHeader()) {
    addCell(c, place, model::xlCellTypeBlank, VT_EMPTY, 0);
    return;
  }
  if (!isStringRecord(c.stream.header().id)) {
    c.stream.unreadHeader();
    addCell(c, place, model::xlCellTypeBlank, VT_EMPTY, 0);
    return;
  }
  c.stream.readBody();
  addTextCell(c, place, model::xlCellTypeStringFormula, stringRecordText(c));
}

void addResult(ReaderContext& c, const CellPlace& place, const std::uint8_t* bytes) {
  // Bytes 6 and 7 both 0xFF: byte 0 is the kind of a result that is not a number.
  if (bytes[6] == 0xFF && bytes[7] == 0xFF) {
    switch (bytes[0]) {
      case 0: addTextResult(c, place); return;
      case 1: addCell(c, place, model::xlCellTypeBooleanFormula, VT_BOOL, bytes[2] == 1 ? 1 : 0); return;
      case 2: addCell(c, place, model::xlCellTypeErrorFormula, VT_UI1, bytes[2]); return;
      case 3: addTextCell(c, place, model::xlCellTypeStringFormula, {}); return;  // the empty text
      default: break;
    }
  }
  addNumberCell(c, place, model::xlCellTypeNumberFormula, BodyReader(std::span<const std::uint8_t>(bytes, 8)).f64(0));
}

// Where the token count and the tokens lie: after the result and option flags (BIFF2: a
// byte count at 16), BIFF3/4 a 16-bit count at 16, from BIFF5 on after the calculation
// chain field at 20.
struct TokenLayout {
  std::size_t countAt;
  bool wideCount;
};

TokenLayout formulaTokenLayout(const ReaderContext& c) {
  if (hasBiff2Layout(c)) return {16, false};
  if (c.recordId() != 0x0006) return {16, true};
  return {20, true};
}

model::FormulaRange rangeAt(const BodyReader& body) {
  return model::FormulaRange{body.u16(0), body.u16(2), body.u8(4), body.u8(5)};
}

// A shared formula, array formula or data table following its first cell.
void keepFollower(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (sheet == nullptr) return;
  model::SheetFormulas& formulas = sheet->Cells.store.formulas();
  BodyReader body = c.body();
  std::uint16_t id = c.recordId();
  auto keepGroup = [&](model::SheetFormulas::GroupKind kind, std::size_t countAt, bool wideCount) {
    std::size_t count = wideCount ? body.u16(countAt) : body.u8(countAt);
    std::size_t tokensAt = countAt + (wideCount ? 2 : 1);
    auto bytes = body.bytes(tokensAt, body.size());
    formulas.addGroup(kind, rangeAt(body), bytes, static_cast<std::uint16_t>(std::min(count, bytes.size())));
  };
  if (id == 0x04BC) {
    keepGroup(model::SheetFormulas::GroupKind::Shared, 8, true);
  } else if (id == 0x0021) {
    keepGroup(model::SheetFormulas::GroupKind::Array, 7, false);
  } else if (id == 0x0221) {
    keepGroup(model::SheetFormulas::GroupKind::Array, c.fileFormat >= xlExcel50 ? 12 : 8, true);
  } else if (id == 0x0236 && c.fileFormat >= xlExcel30) {
    model::DataTable table;
    table.range = rangeAt(body);
    table.flags = body.u16(6);
    table.rowInputRow = body.u16(8);
    table.rowInputCol = body.u16(10);
    table.colInputRow = body.u16(12);
    table.colInputCol = body.u16(14);
    formulas.addTable(table);
  }
}

void onFormula(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  BodyReader result(c.body().bytes(cellFieldsOffset(c), 8));
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = result.u8(i);

  // The tokens are kept before the following records replace the body.
  model::CWorksheet* sheet = c.sheet();
  bool keep = sheet != nullptr && place.col < model::CCellStore::kCols;
  if (keep) {
    model::SheetFormulas& formulas = sheet->Cells.store.formulas();
    if (formulas.links() != c.workbook.formulaLinks) formulas.setLinks(c.workbook.formulaLinks);
    BodyReader body = c.body();
    TokenLayout layout = formulaTokenLayout(c);
    std::size_t count = layout.wideCount ? body.u16(layout.countAt) : body.u8(layout.countAt);
    auto tokens = body.bytes(layout.countAt + (layout.wideCount ? 2 : 1), body.size());
    formulas.addCell(place.row, static_cast<std::uint8_t>(place.col), tokens,
                     static_cast<std::uint16_t>(std::min(count, tokens.size())));
  }

  if (c.stream.readHeader()) {
    if (isFollower(c.stream.header().id, c.fileFormat)) {
      c.stream.readBody();
      keepFollower(c);
    } else {
      c.stream.unreadHeader();
    }
  }
  addResult(c, place, bytes);
  if (keep) sheet->Cells.store.markFormula(place.row, static_cast<std::uint8_t>(place.col));
}

}  // namespace

void addFormulaHandlers(HandlerTable& table) {
  for (std::uint16_t id : {0x0006, 0x0206, 0x0406}) table[id] = onFormula;
}

}  // namespace qvorn::biff
