// NAME, EXTERNSHEET, SUPBOOK and EXTERNNAME: the tables formulas point into (defined
// names, the sheets of 3-D references, other books and their names). They are kept in
// the workbook's FormulaLinks, beside the version and the sheet names, for the formula
// texts made later.

#include <array>

#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

model::FormulaLinks& links(ReaderContext& c) { return *c.workbook.formulaLinks; }

// The built-in names by the one-character code a built-in NAME holds.
const char* builtInName(std::uint8_t code) {
  static constexpr std::array<const char*, 14> kNames = {
      "Consolidate_Area", "Auto_Open",   "Auto_Close",    "Extract",         "Database",
      "Criteria",         "Print_Area",  "Print_Titles",  "Recorder",        "Data_Form",
      "Auto_Activate",    "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
  return code < kNames.size() ? kNames[code] : nullptr;
}

// A BIFF8 text of `count` characters with its flags byte at `at`; `at` moves past it.
std::string unicodeTextAt(const BodyReader& body, std::size_t& at, std::size_t count) {
  bool wide = body.u8(at) & 0x01;
  std::string text = unicodeText(body, at, count);
  at += 1 + count * (wide ? 2 : 1);
  return text;
}

void onName(ReaderContext& c) {
  BodyReader body = c.body();
  model::DefinedName name;
  std::size_t nameAt;
  std::size_t count;
  std::size_t expression;
  std::uint16_t flags;
  if (c.fileFormat >= xlExcel50) {
    flags = body.u16(0);
    count = body.u8(3);
    expression = body.u16(4);
    name.sheet = body.u16(8);
    nameAt = 14;
  } else if (c.fileFormat >= xlExcel30) {
    flags = body.u16(0);
    count = body.u8(3);
    expression = body.u16(4);
    nameAt = 6;
  } else {
    flags = body.u8(0);
    count = body.u8(3);
    expression = body.u8(4);
    nameAt = 5;
  }
  name.builtIn = flags & 0x0020;
  name.function = flags & 0x0002;
  name.options = flags;
  std::size_t tokensAt;
  if (c.biff8()) {
    std::size_t at = nameAt;
    bool wide = body.u8(at) & 0x01;
    if (name.builtIn) {
      std::uint8_t code = body.u8(at + 1);
      const char* builtIn = count >= 1 ? builtInName(code) : nullptr;
      name.name = builtIn ? builtIn : unicodeText(body, at, count);
    } else {
      name.name = unicodeText(body, at, count);
    }
    tokensAt = at + 1 + count * (wide ? 2 : 1);
  } else {
    const char* builtIn = name.builtIn && count >= 1 ? builtInName(body.u8(nameAt)) : nullptr;
    name.name = builtIn ? builtIn : byteText(body, nameAt, count, c.codePage);
    tokensAt = nameAt + count;
  }
  // The expression, then whatever follows it (a constant array's values come first).
  auto bytes = body.bytes(tokensAt, body.size());
  name.tokens.assign(bytes.begin(), bytes.end());
  name.expression = static_cast<std::uint16_t>(std::min(expression, bytes.size()));
  links(c).names.push_back(std::move(name));
}

void onExternSheet(ReaderContext& c) {
  BodyReader body = c.body();
  model::FormulaLinks& l = links(c);
  if (c.biff8()) {
    // Only the entries the body holds, whatever the count claims.
    std::size_t count = std::min<std::size_t>(body.u16(0), (body.size() >= 2 ? body.size() - 2 : 0) / 6);
    l.sheetSpans.reserve(l.sheetSpans.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t at = 2 + i * 6;
      l.sheetSpans.push_back(model::SheetSpan{body.u16(at), body.i16(at + 2), body.i16(at + 4)});
    }
    return;
  }
  // Before BIFF8 each record names one sheet: a type character, then the document and
  // sheet. Only the kind matters to the formulas: references into this workbook carry
  // their sheets themselves.
  model::ExternalBook book;
  std::size_t count = body.u8(0);
  std::string text = byteText(body, 1, count, c.codePage);
  std::uint8_t type = body.u8(1);
  if (type == 0x02 || type == 0x03 || type == 0x04 || count == 0) {
    book.kind = model::ExternalBook::Kind::Self;
    if (text.size() > 1) book.sheets.push_back(text.substr(1));
  } else if (type == 0x3A) {
    book.kind = model::ExternalBook::Kind::AddIn;
  } else {
    book.kind = model::ExternalBook::Kind::External;
    book.fileName = text;
  }
  l.books.push_back(std::move(book));
}

void onSupBook(ReaderContext& c) {
  BodyReader body = c.body();
  model::ExternalBook book;
  std::size_t sheets = body.u16(0);
  std::uint16_t marker = body.u16(2);
  if (marker == 0x0401) {
    book.kind = model::ExternalBook::Kind::Self;
  } else if (marker == 0x3A01) {
    book.kind = model::ExternalBook::Kind::AddIn;
  } else {
    book.kind = model::ExternalBook::Kind::External;
    std::size_t at = 4;
    book.fileName = unicodeTextAt(body, at, marker);
    // Each sheet name takes at least three bytes: only as many as the body can hold.
    for (std::size_t i = 0; i < sheets && at + 3 <= body.size(); ++i) {
      std::size_t n = body.u16(at);
      at += 2;
      book.sheets.push_back(unicodeTextAt(body, at, n));
    }
  }
  links(c).books.push_back(std::move(book));
}

void onExternName(ReaderContext& c) {
  model::FormulaLinks& l = links(c);
  if (l.books.empty()) return;
  BodyReader body = c.body();
  std::size_t count = body.u8(6);
  std::string name = c.biff8() ? unicodeText(body, 7, count) : byteText(body, 7, count, c.codePage);
  l.books.back().names.push_back(std::move(name));
}

// 8-bit string constants are taken as the reader takes every 8-bit text, in the file's
// code page; the texts are made after the read, so the page is kept by value.
void takeEightBitTextAs(model::FormulaLinks& l, const FileCodePage& codePage) {
  l.eightBitText = [codePage](std::string_view bytes) {
    return byteText(BodyReader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())), 0,
                    bytes.size(), codePage);
  };
}

}  // namespace

void beginFormulaLinks(ReaderContext& c) {
  model::FormulaLinks& l = links(c);
  l.clear();
  switch (c.fileFormat) {
    case xlExcel21: l.biffVersion = 2; break;
    case model::xlExcel30: l.biffVersion = 3; break;
    case model::xlExcel40: l.biffVersion = 4; break;
    case model::xlExcel50: case model::xlExcel95: l.biffVersion = 5; break;
    default: l.biffVersion = 8; break;
  }
  takeEightBitTextAs(l, c.codePage);
}

void endFormulaLinks(ReaderContext& c) {
  model::FormulaLinks& l = links(c);
  l.sheetNames = c.sheetNames;
  takeEightBitTextAs(l, c.codePage);  // the file's code page as the read ended
}

void addLinkHandlers(HandlerTable& table) {
  table[0x0018] = onName;        // NAME (BIFF2, BIFF5 on)
  table[0x0218] = onName;        // NAME (BIFF3, BIFF4)
  table[0x0017] = onExternSheet;
  table[0x01AE] = onSupBook;
  table[0x0023] = onExternName;  // EXTERNNAME (BIFF2, BIFF5 on)
  table[0x0223] = onExternName;  // EXTERNNAME (BIFF3, BIFF4)
}

}  // namespace qvorn::biff
