// Comment records. Before BIFF8 a NOTE record holds the cell and the text, continued in
// further NOTE records. In BIFF8 an OBJ record with a note structure starts the records
// of a comment's text box (drawing record, TXO, the text in CONTINUE records, their
// formatting runs in one more CONTINUE); the comment is appended there, and the NOTE
// record at the end of the sheet gives it its cell through the drawing object's id.

#include <algorithm>
#include <vector>

#include "biff/reader_context.h"
#include "biff/utf16_text.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kNote = 0x001C;
constexpr std::uint16_t kDrawing = 0x00EC;     // MSODRAWING
constexpr std::uint16_t kTextObject = 0x01B6;  // TXO
constexpr std::uint16_t kNoteContinuationRow = 0xFFFF;

// --- BIFF2 to BIFF7

constexpr std::size_t kOldNoteText = 6;

// The characters of one NOTE record: as many as its count at 4 names and it holds.
void appendOldNoteText(const BodyReader& body, std::size_t count, std::string& text) {
  auto bytes = body.bytes(kOldNoteText, count);
  text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The first record announces the whole text's length; what it does not hold follows in
// NOTE records whose row is 0xFFFF. The first other record ends the text and is left to
// the main loop.
void readOldNote(ReaderContext& c, model::CWorksheet& sheet) {
  BodyReader first = c.body();
  model::CComment comment;
  comment.Row = first.u16(0);
  comment.Col = first.u16(2);
  std::size_t missing = first.u16(4);
  std::size_t held = first.size() > kOldNoteText ? first.size() - kOldNoteText : 0;
  appendOldNoteText(first, missing, comment.Text);
  missing = missing > held ? missing - held : 0;
  while (missing > 0 && c.stream.readHeader()) {
    if (c.stream.header().id != kNote) {
      c.stream.unreadHeader();
      break;
    }
    c.stream.readBody();
    BodyReader next = c.body();
    if (next.u16(0) != kNoteContinuationRow) {
      c.stream.unreadRecord();
      break;
    }
    std::size_t count = next.u16(4);
    appendOldNoteText(next, count, comment.Text);
    missing = count < missing ? missing - count : 0;
  }
  comment.Text.resize(std::min(comment.Text.size(), comment.Text.find('\0')));
  comment.Text = c.codePage.toModel(comment.Text);  // whole, as a character may span two records
  sheet.Comments.append(std::move(comment));
}

// --- BIFF8

// A BIFF8 NOTE pairs the comment read from drawing object `id` with its cell.
void pairNote(ReaderContext& c, model::CWorksheet& sheet) {
  BodyReader body = c.body();
  auto id = static_cast<std::int16_t>(body.u16(6));
  if (model::CComment* comment = sheet.Comments.findByObjectId(id)) {
    comment->Row = body.u16(0);
    comment->Col = body.u16(2);
  }
}

void onNote(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  if (c.biff8()) {
    pairNote(c, *sheet);
  } else {
    readOldNote(c, *sheet);
  }
}

// The comment text after an OBJ with a note structure. Each record is taken only when
// it is the one expected, so a comment laid out differently ends at the first record
// that does not fit, and that record (cells, say) is read by the main loop.
std::u16string readCommentText(ReaderContext& c) {
  // The text box's drawing record, when there is one, belongs to the sheet's drawing.
  if (readRecordWithId(c, kDrawing)) appendSheetDrawing(c);
  if (!readRecordWithId(c, kTextObject)) return {};
  std::size_t count = c.body().u16(10);
  if (count == 0) return {};  // no characters: no text and no formatting runs follow
  std::u16string text = readTextObjectText(c, count);
  readRecordWithId(c, kContinueRecord);  // the formatting runs
  return text;
}

// OBJ sub-records: a 16-bit type, a 16-bit length and the body.
constexpr std::uint16_t kCommonObjectData = 0x0015;
constexpr std::uint16_t kNoteStructure = 0x000D;
constexpr std::uint16_t kListBoxData = 0x0013;
constexpr std::uint16_t kPictureFormula = 0x0009;  // the object an embedded or linked picture shows
constexpr std::uint16_t kDropDownObject = 0x0014;
// The kind of a drop-down's list (the byte after its flags): only 1 is one a user drew;
// the others are made by autofilters, validation lists, pivot tables and table rows.
constexpr std::uint8_t kUserDropDown = 0x01;

// The list kind of a drop-down's list box data at `at`: after its formula (a 16-bit
// size, then the bytes), the line count, the selection and a flags byte.
std::uint8_t dropDownKind(const BodyReader& body, std::size_t at) {
  std::size_t formula = body.u16(at + 4);
  return body.u8(at + 6 + formula + 5);
}

// BIFF8 OBJ: walks the sub-records of a copy of the body (reading the comment's records
// reuses the body buffer), remembering the object id and type of the common object
// data; a note structure makes the object a comment. Every object is noted for the
// sheet's drawing, which pairs it with its shape. Earlier versions' OBJ has no
// sub-records: its type follows the count, and it is counted as passed over.
void onObject(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  if (!c.biff8()) {
    noteDrawingObject(c, c.body().u16(4));
    return;
  }
  std::vector<std::uint8_t> copy(c.stream.body().begin(), c.stream.body().end());
  BodyReader body(copy);
  std::int16_t objectId = model::CAnchorObject::kNoObject;
  // Some writers put the earlier layout into BIFF8 streams: without common object data
  // the type is where that layout has it.
  SheetDrawingRecords::Object object;
  object.type = body.u16(4);
  for (std::size_t at = 0; body.has(at, 4); at += 4 + body.u16(at + 2)) {
    std::uint16_t type = body.u16(at);
    if (type == kCommonObjectData) {
      object.type = body.u16(at + 4);
      object.id = body.u16(at + 6);
      object.flags = body.u16(at + 8);
      objectId = body.i16(at + 6);
    }
    if (type == kPictureFormula) object.embedded = true;
    if (type == kNoteStructure) {
      object.madeByUser = false;
      noteObjectRecord(c, object);
      std::string text = unitsToAnsi(readCommentText(c));
      sheet->Comments.append(model::CComment::fromDrawingObject(objectId, std::move(text)));
      return;
    }
    if (type == kListBoxData) {  // its length field does not give its size: the last one read
      if (object.type == kDropDownObject && dropDownKind(body, at) != kUserDropDown) object.madeByUser = false;
      break;
    }
  }
  // The sheet's drawing makes or counts it at the sheet's end, with its shape.
  object.chart = static_cast<std::uint32_t>(sheet->Charts.size());
  noteObjectRecord(c, object);
}

}  // namespace

bool readRecordWithId(ReaderContext& c, std::uint16_t id) {
  if (!c.stream.readHeader()) return false;
  if (c.stream.header().id != id) {
    c.stream.unreadHeader();
    return false;
  }
  c.stream.readBody();
  return true;
}

std::u16string readTextObjectText(ReaderContext& c, std::size_t count) {
  std::size_t remaining = count;
  std::u16string text;
  while (remaining > 0 && readRecordWithId(c, kContinueRecord)) {
    BodyReader body = c.body();
    auto chars = body.bytes(1, body.size());
    bool wide = body.u8(0) != 0;
    std::size_t taken = std::min(remaining, wide ? chars.size() / 2 : chars.size());
    if (wide) {
      text += utf16Units(chars.first(taken * 2));
    } else {
      text.append(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(taken));  // U+0000 to U+00FF
    }
    if (chars.empty()) break;  // a CONTINUE with no characters: the text ends short
    remaining -= taken;
  }
  return text;
}

void addCommentHandlers(HandlerTable& table) {
  table[kNote] = onNote;
  table[0x005D] = onObject;
}

}  // namespace qvorn::biff
