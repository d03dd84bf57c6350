// Text cells: LABEL and RSTRING add their text to the shared strings; the SST record
// fills the shared strings in the file's own order.

#include <algorithm>

#include "biff/cell_records.h"
#include "biff/continued_string_reader.h"
#include "biff/record_text.h"
#include "biff/shared_string_threads.h"

namespace qvorn::biff {

namespace {

// The cell text of a LABEL or RSTRING.
std::string labelText(ReaderContext& c) {
  BodyReader body = c.body();
  if (hasBiff2Layout(c)) return byteText(body, 8, body.u8(7), c.codePage);
  std::size_t count = body.u16(6);
  return c.biff8() ? unicodeText(body, 8, count) : byteText(body, 8, count, c.codePage);
}

void onLabel(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  addTextCell(c, place, model::xlCellTypeString, labelText(c));
}

// RSTRING: a LABEL with formatting runs after the characters: in BIFF8 a 16-bit count of
// runs of two 16-bit fields (first character, font), before it one byte for the count
// and for each field. Only the runs present in the body are kept.
void onRichLabel(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  BodyReader body = c.body();
  std::size_t count = body.u16(6);
  std::vector<TextRun> runs;
  if (c.biff8()) {
    std::size_t at = 9 + count * ((body.u8(8) & 1) ? 2 : 1);
    std::size_t n = body.u16(at);
    for (std::size_t i = 0; i < n && body.has(at + 2 + 4 * i, 4); ++i) {
      runs.push_back(TextRun{body.u16(at + 2 + 4 * i), body.u16(at + 4 + 4 * i)});
    }
  } else if (!hasBiff2Layout(c)) {
    std::size_t at = 8 + count;
    std::size_t n = body.u8(at);
    for (std::size_t i = 0; i < n && body.has(at + 1 + 2 * i, 2); ++i) {
      runs.push_back(TextRun{body.u8(at + 1 + 2 * i), body.u8(at + 2 + 2 * i)});
    }
  }
  addRichTextCell(c, place, labelText(c), std::move(runs));
}

// The SST is read again from its header straight from the stream, its strings running
// on into CONTINUE records; each string is appended, duplicates included, so entry i is
// the file's string i. The read ends after the announced count or at a missing
// continuation, and the main loop goes on after the last byte taken. A large table is
// decoded on several threads (shared_string_threads.h).
void onSst(ReaderContext& c) {
  XlsStorage& storage = c.stream.storage();
  storage.Seek(static_cast<std::int64_t>(c.stream.historyEntry(0)), 0);
  ContinuedStringReader reader(storage);
  if (!reader.enterRecord()) return;
  std::uint8_t counts[8];
  if (!reader.read(counts, sizeof counts)) return;
  BodyReader fields(counts);
  SharedStringTable& strings = c.workbook.strings();
  strings.setTotalCount(fields.i32(0));
  std::uint32_t unique = fields.u32(4);
  // Room for the strings announced, as far as the bytes left can hold them (3 each).
  std::uint64_t at = storage.Tell();
  std::uint64_t left = storage.Seek(0, 2) - at;
  storage.Seek(static_cast<std::int64_t>(at), 0);
  strings.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(unique, left / 3)));
  c.stringChunks = readSharedStrings(storage, reader, unique, sharedStringThreads(c.readThreads), strings).chunks;
}

}  // namespace

void addTextCellHandlers(HandlerTable& table) {
  table[0x0004] = onLabel;
  table[0x0204] = onLabel;
  table[0x00D6] = onRichLabel;
  table[0x00FC] = onSst;
}

}  // namespace qvorn::biff
