// FORMULA: a cell holding the formula's last result; the formula itself is not kept.
// The records a file writes directly after a formula (shared formula, array, table, and
// the STRING holding a text result) are consumed here.

#include "biff/cell_records.h"
#include "biff/continued_string_reader.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

using automation::VT_BOOL;
using automation::VT_EMPTY;
using automation::VT_UI1;
using automation::VT_UI4;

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

// A text result: the STRING record that follows holds it. An empty text is a blank
// cell; any other record in that place is left to the main loop, so its cells are read.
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
  std::string text = stringRecordText(c);
  if (text.empty()) {
    addCell(c, place, model::xlCellTypeBlank, VT_EMPTY, 0);
    return;
  }
  std::uint32_t index = c.workbook.strings().findOrAdd(text);
  addCell(c, place, model::xlCellTypeStringFormula, VT_UI4, index);
}

void onFormula(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  BodyReader result(c.body().bytes(cellFieldsOffset(c), 8));
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = result.u8(i);

  if (c.stream.readHeader()) {
    if (isFollower(c.stream.header().id, c.fileFormat)) {
      c.stream.readBody();
    } else {
      c.stream.unreadHeader();
    }
  }

  // Bytes 6 and 7 both 0xFF: byte 0 is the kind of a result that is not a number.
  if (bytes[6] == 0xFF && bytes[7] == 0xFF) {
    switch (bytes[0]) {
      case 0: addTextResult(c, place); return;
      case 1: addCell(c, place, model::xlCellTypeBooleanFormula, VT_BOOL, bytes[2] == 1 ? 1 : 0); return;
      case 2: addCell(c, place, model::xlCellTypeErrorFormula, VT_UI1, bytes[2]); return;
      case 3: addCell(c, place, model::xlCellTypeBlank, VT_EMPTY, 0); return;
      default: break;
    }
  }
  addNumberCell(c, place, model::xlCellTypeNumberFormula, BodyReader(bytes).f64(0));
}

}  // namespace

void addFormulaHandlers(HandlerTable& table) {
  for (std::uint16_t id : {0x0006, 0x0206, 0x0406}) table[id] = onFormula;
}

}  // namespace qvorn::biff
