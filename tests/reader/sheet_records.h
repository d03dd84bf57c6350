#pragma once

// Shortcuts for the formatting, layout, hyperlink and comment tests: a workbook of one
// sheet whose records the test writes, and the bodies of the hyperlink object and the
// drawing records of a BIFF8 comment.

#include <functional>
#include <string_view>

#include "platform/automation/guid.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {

using Records = std::function<void(WorkbookBuilder&)>;

// Globals (with `globals`) and one worksheet "S" holding `sheet`, read back. A BIFF2 to
// BIFF4 file is one worksheet substream, the globals' records at its start.
inline ReadBack readSheet(Version v, const Records& sheet, const Records& globals = {}) {
  WorkbookBuilder b(v);
  if (v >= kBiff5) {
    b.bof(0x0005);
    if (globals) globals(b);
    b.boundSheet(u"S").eof().bof(0x0010);
  } else {
    b.bof(0x0010);
    if (globals) globals(b);
  }
  if (sheet) sheet(b);
  b.eof();
  return readBuilt(b);
}

// Records of the globals only, for the workbook-wide formatting records.
inline ReadBack readGlobals(Version v, const Records& globals) { return readSheet(v, {}, globals); }

// A class id in its binary form.
inline Body& guid(Body& body, std::string_view text) {
  for (std::uint8_t byte : automation::Guid::parse(text).value().toBytes()) body.u8(byte);
  return body;
}

// A counted string of the hyperlink object: the characters and a zero, counted.
inline Body& hyperlinkString(Body& body, const std::u16string& text) {
  body.u32(static_cast<std::uint32_t>(text.size() + 1)).utf16(text).u16(0);
  return body;
}

// The start of an HLINK body: the range, the standard hyperlink's class id, version 2 and
// the flags.
inline Body hyperlinkHead(std::uint16_t row, std::uint16_t col, std::uint32_t flags) {
  Body body;
  body.u16(row).u16(row).u16(col).u16(col);
  guid(body, "{79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}").u32(2).u32(flags);
  return body;
}

// A BIFF8 OBJ of a comment: common object data with the id, a note structure, the end.
inline Body commentObject(std::uint16_t objectId) {
  Body body;
  body.u16(0x0015).u16(18).u16(0x0019).u16(objectId).u16(0x4011).u32(0).u32(0).u32(0);
  body.u16(0x000D).u16(22);
  for (int i = 0; i < 22; ++i) body.u8(0);
  body.u16(0x0000).u16(0);
  return body;
}

// A TXO announcing `characters` characters (at offset 10) and 16 bytes of runs.
inline Body textObject(std::uint16_t characters) {
  Body body;
  body.u16(0x0212).u16(0).u16(0).u16(0).u16(0).u16(characters).u16(16).u32(0);
  return body;
}

// A CONTINUE holding comment characters: the flags byte, then 8-bit or 16-bit ones.
inline Body textContinue(const std::u16string& text, bool wide) {
  Body body;
  body.u8(wide ? 1 : 0);
  for (char16_t c : text) wide ? body.u16(c) : body.u8(static_cast<std::uint8_t>(c));
  return body;
}

// The records of one BIFF8 comment's text box, after its OBJ: drawing record, TXO, the
// text in one CONTINUE, the formatting runs.
inline WorkbookBuilder& commentRecords(WorkbookBuilder& b, std::uint16_t objectId, const std::u16string& text) {
  b.add(0x005D, commentObject(objectId)).add(0x00EC, Body().u32(0xF00D0000).u32(0));
  b.add(0x01B6, textObject(static_cast<std::uint16_t>(text.size())));
  b.add(0x003C, textContinue(text, false));
  return b.add(0x003C, Body().u32(0).u32(0).u32(static_cast<std::uint32_t>(text.size())).u32(0));
}

// A BIFF8 NOTE naming the cell and the drawing object's id.
inline Body note(std::uint16_t row, std::uint16_t col, std::uint16_t objectId) {
  Body body;
  body.u16(row).u16(col).u16(0).u16(objectId).u16(1).u8(0).raw("A");
  return body;
}

}  // namespace qvorn::biff::testing
