// NAME, EXTERNSHEET, SUPBOOK and EXTERNNAME: the tables formulas point into (defined
// names, the sheets of 3-D references, other books and their names). They are kept in
// the workbook's FormulaLinks, beside the version and the sheet names, for the formula
// texts made later. After an external SUPBOOK, XCT and CRN records hold the values
// cached of that book's sheets; they are kept with the book.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <optional>

#include "biff/continued_string_reader.h"
#include "biff/reader_context.h"
#include "biff/record_text.h"
#include "platform/cfb/little_endian.h"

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

// A list of sheet names longer than one record runs on into CONTINUE records, each
// string resumed as the shared strings' are: the SUPBOOK is read again from its header
// that way. When the continuation is not all there, the names the record itself held
// are kept and the main loop goes on after the SUPBOOK as before.
void readContinuedSupBook(ReaderContext& c, model::ExternalBook& book, std::size_t sheets) {
  XlsStorage& storage = c.stream.storage();
  std::uint64_t after = storage.Tell();
  storage.Seek(static_cast<std::int64_t>(c.stream.historyEntry(0)), 0);
  ContinuedStringReader reader(storage);
  std::uint8_t count[2];
  bool ok = reader.enterRecord() && reader.header().id == 0x01AE && reader.read(count, sizeof count);
  std::optional<std::string> file = ok ? reader.readString() : std::nullopt;
  std::vector<std::string> names;
  for (std::size_t i = 0; file && i < sheets; ++i) {
    std::optional<std::string> name = reader.readString();
    if (!name) break;
    names.push_back(std::move(*name));
  }
  if (!file || names.size() < sheets) {
    storage.Seek(static_cast<std::int64_t>(after), 0);
    return;
  }
  if (reader.remaining() > 0) reader.skipToRecordEnd();
  book.fileName = std::move(*file);
  book.sheets = std::move(names);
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
    if (book.sheets.size() < sheets && c.biff8()) readContinuedSupBook(c, book, sheets);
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

constexpr std::uint16_t kCrn = 0x005A;

// SerAr value types: each is the type byte and eight bytes, but for a string, whose
// text follows the type byte in place of them.
constexpr std::uint8_t kCachedEmpty = 0x00;
constexpr std::uint8_t kCachedNumber = 0x01;
constexpr std::uint8_t kCachedText = 0x02;
constexpr std::uint8_t kCachedBoolean = 0x04;
constexpr std::uint8_t kCachedError = 0x10;

// One CRN's cells (its column range of one row) through `reader`, which has entered
// the record; strings run on into CONTINUE records as the shared strings do. Nothing
// when the record ends before its values do, or it holds a type no file has.
std::optional<std::vector<model::CachedCell>> readCachedRow(ContinuedStringReader& reader) {
  using Kind = model::CachedCell::Kind;
  std::uint8_t head[4];
  if (!reader.read(head, sizeof head)) return std::nullopt;
  std::uint8_t lastCol = head[0];
  std::uint8_t firstCol = head[1];
  std::uint16_t row = cfb::load16(head + 2);
  if (lastCol < firstCol) return std::nullopt;
  std::vector<model::CachedCell> cells;
  cells.reserve(static_cast<std::size_t>(lastCol - firstCol) + 1);
  for (unsigned col = firstCol; col <= lastCol; ++col) {
    model::CachedCell cell;
    cell.row = row;
    cell.col = static_cast<std::uint16_t>(col);
    std::uint8_t type;
    if (!reader.read(&type, 1)) return std::nullopt;
    if (type == kCachedText) {
      std::optional<std::string> text = reader.readString();
      if (!text) return std::nullopt;
      cell.kind = Kind::Text;
      cell.text = std::move(*text);
      cells.push_back(std::move(cell));
      continue;
    }
    std::uint8_t value[8];
    if (!reader.read(value, sizeof value)) return std::nullopt;
    switch (type) {
      case kCachedEmpty: break;
      case kCachedNumber:
        cell.kind = Kind::Number;
        cell.number = std::bit_cast<double>(cfb::load64(value));
        break;
      case kCachedBoolean:
        cell.kind = Kind::Boolean;
        cell.number = value[0] != 0 ? 1 : 0;
        break;
      case kCachedError:
        cell.kind = Kind::Error;
        cell.number = value[0];
        break;
      default: return std::nullopt;
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

// XCT: the count of CRN records that follow and the sheet of the last SUPBOOK they
// cache. They are read here, straight from the stream, so a CRN that no XCT announces
// reaches the main loop, which passes over it. A record that is not a CRN ends the run
// early and is left to the main loop; a CRN of a sheet the book does not list, or that
// does not read, is passed over.
void onExternCount(ReaderContext& c) {
  if (!c.biff8()) return;
  model::FormulaLinks& l = links(c);
  if (l.books.empty() || l.books.back().kind != model::ExternalBook::Kind::External) return;
  model::ExternalBook& book = l.books.back();
  BodyReader body = c.body();
  if (body.size() < 4) return;
  std::size_t count = static_cast<std::size_t>(std::abs(static_cast<int>(body.i16(0))));
  std::uint16_t sheet = body.u16(2);
  model::CachedSheet* cached = nullptr;
  if (sheet < book.sheets.size()) {
    auto same = std::find_if(book.cache.begin(), book.cache.end(),
                             [&](const model::CachedSheet& s) { return s.sheet == sheet; });
    if (same == book.cache.end()) same = book.cache.insert(book.cache.end(), model::CachedSheet{sheet, {}});
    cached = &*same;
  }
  XlsStorage& storage = c.stream.storage();
  ContinuedStringReader reader(storage);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t start = storage.Tell();
    if (!reader.enterRecord()) {
      storage.Seek(static_cast<std::int64_t>(start), 0);
      break;
    }
    if (reader.header().id != kCrn || reader.header().length > c.stream.maxRecordSize()) {
      storage.Seek(static_cast<std::int64_t>(start), 0);
      break;
    }
    std::optional<std::vector<model::CachedCell>> row = readCachedRow(reader);
    // A read that stops for want of a CONTINUE has left the stream at the record after;
    // one that stops at a value it cannot take moves past the rest of the record.
    if (reader.remaining() > 0) reader.skipToRecordEnd();
    if (row && cached) {
      for (model::CachedCell& cell : *row) cached->cells.push_back(std::move(cell));
    }
  }
}

// Each cached sheet's cells in row then column order, a cell cached twice once (the
// later value).
void orderCachedCells(model::FormulaLinks& l) {
  auto before = [](const model::CachedCell& a, const model::CachedCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  for (model::ExternalBook& book : l.books) {
    for (model::CachedSheet& sheet : book.cache) {
      std::vector<model::CachedCell>& cells = sheet.cells;
      auto outOfOrder = [&](const model::CachedCell& a, const model::CachedCell& b) { return !before(a, b); };
      if (std::adjacent_find(cells.begin(), cells.end(), outOfOrder) == cells.end()) continue;
      std::stable_sort(cells.begin(), cells.end(), before);
      // Of equal places the last read is kept.
      std::vector<model::CachedCell> kept;
      kept.reserve(cells.size());
      for (model::CachedCell& cell : cells) {
        if (!kept.empty() && !before(kept.back(), cell)) {
          kept.back() = std::move(cell);
        } else {
          kept.push_back(std::move(cell));
        }
      }
      cells = std::move(kept);
    }
  }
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
  orderCachedCells(l);
  takeEightBitTextAs(l, c.codePage);  // the file's code page as the read ended
}

void addLinkHandlers(HandlerTable& table) {
  table[0x0018] = onName;        // NAME (BIFF2, BIFF5 on)
  table[0x0218] = onName;        // NAME (BIFF3, BIFF4)
  table[0x0017] = onExternSheet;
  table[0x01AE] = onSupBook;
  table[0x0023] = onExternName;  // EXTERNNAME (BIFF2, BIFF5 on)
  table[0x0223] = onExternName;  // EXTERNNAME (BIFF3, BIFF4)
  table[0x0059] = onExternCount;  // XCT, then its CRN records
}

}  // namespace qvorn::biff
