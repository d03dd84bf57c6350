// The tables formulas point into, after COUNTRY: each SUPBOOK (this workbook, an
// add-in, another file) with the EXTERNNAMEs of its names, then EXTERNSHEET (its
// entries going on in CONTINUE records past one record), then one NAME per defined
// name with its formula.

#include <algorithm>
#include <array>
#include <cstring>

#include "biff/continued_string_writer.h"
#include "biff/field_values.h"
#include "biff/formula_plan.h"
#include "biff/writer_context.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kSupBook = 0x01AE;
constexpr std::uint16_t kExternName = 0x0023;
constexpr std::uint16_t kExternSheet = 0x0017;
constexpr std::uint16_t kName = 0x0018;
constexpr std::uint16_t kXct = 0x0059;
constexpr std::uint16_t kCrn = 0x005A;

constexpr std::uint16_t kNameHidden = 0x0001;
constexpr std::uint16_t kNameBuiltIn = 0x0020;
constexpr std::uint16_t kNameMacroFunction = 0x000E;   // function, VB object, procedure
constexpr std::uint16_t kNameFunction = 0x0002;
constexpr std::uint16_t kNameFunctionOptions = 0x0FDE;  // function, VB, procedure, calculated, group
constexpr std::uint16_t kNameFutureFunction = 0x038B;  // hidden, function, procedure, group 14

constexpr std::size_t kNameCharacters = 255;

// The one-character code of a built-in name, or -1.
int builtInCode(const std::string& name) {
  static constexpr std::array<const char*, 14> kNames = {
      "Consolidate_Area", "Auto_Open",   "Auto_Close",    "Extract",         "Database",
      "Criteria",         "Print_Area",  "Print_Titles",  "Recorder",        "Data_Form",
      "Auto_Activate",    "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return static_cast<int>(i);
  }
  return -1;
}
constexpr int kFilterDatabase = 13;

bool ascii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// The characters of a text without its count: the width flag, then 8- or 16-bit
// characters.
void uncountedText(RecordBody& b, std::u16string_view text) {
  if (ascii(text)) {
    b.u8(0);
    for (char16_t ch : text) b.u8(static_cast<std::uint8_t>(ch));
  } else {
    b.u8(1).utf16(text);
  }
}

// A cached value's bytes in a CRN: the type, then eight bytes, or a string's count,
// flags and characters in their place.
std::size_t cachedValueSize(const model::CachedCell& cell, std::u16string_view text) {
  if (cell.kind != model::CachedCell::Kind::Text) return 9;
  return 1 + 3 + text.size() * (ascii(text) ? 1 : 2);
}

void cachedValue(RecordBody& b, const model::CachedCell& cell, std::u16string_view text) {
  using Kind = model::CachedCell::Kind;
  switch (cell.kind) {
    case Kind::Empty: b.u8(0x00).fill(0, 8); break;
    case Kind::Number: b.u8(0x01).f64(cell.number); break;
    case Kind::Text:
      b.u8(0x02).u16(static_cast<std::uint16_t>(text.size()));
      uncountedText(b, text);
      break;
    case Kind::Boolean: b.u8(0x04).u8(cell.number != 0 ? 1 : 0).fill(0, 7); break;
    case Kind::Error: b.u8(0x10).u8(cell.errorCode()).fill(0, 7); break;
  }
}

// One cached sheet: XCT, then a CRN per run of neighbouring cells of a row. A run ends
// where the next value would pass the record's size (a text too long for any record
// is cut to what one holds), so no CRN needs a CONTINUE. Cells past the format's
// columns are left out.
void writeCachedSheet(WriterContext& c, const model::CachedSheet& sheet) {
  struct Run {
    std::size_t first;
    std::size_t end;
  };
  const std::vector<model::CachedCell>& cells = sheet.cells;
  std::vector<std::u16string> texts(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].kind == model::CachedCell::Kind::Text) texts[i] = text::ansiToUtf16(cells[i].text);
  }
  std::size_t room = c.body().capacity() - 4;  // after the CRN's columns and row
  std::vector<Run> runs;
  for (std::size_t i = 0; i < cells.size();) {
    if (cells[i].col > 0xFF) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::size_t size = 0;
    while (end < cells.size() && cells[end].col <= 0xFF &&
           (end == i || (cells[end].row == cells[end - 1].row && cells[end].col == cells[end - 1].col + 1))) {
      if (cells[end].kind == model::CachedCell::Kind::Text) {
        std::size_t keep = ascii(texts[end]) ? room - 4 : (room - 4) / 2;
        texts[end].resize(cutUtf16(texts[end], std::min<std::size_t>(keep, 0xFFFF)).size());
      }
      std::size_t next = cachedValueSize(cells[end], texts[end]);
      if (end > i && size + next > room) break;
      size += next;
      ++end;
    }
    runs.push_back(Run{i, end});
    i = end;
  }
  c.body().u16(static_cast<std::uint16_t>(std::min<std::size_t>(runs.size(), 0x7FFF))).u16(sheet.sheet);
  c.write(kXct);
  for (std::size_t r = 0; r < runs.size() && r < 0x7FFF; ++r) {
    const Run& run = runs[r];
    RecordBody& b = c.body()
                        .u8(static_cast<std::uint8_t>(cells[run.end - 1].col))
                        .u8(static_cast<std::uint8_t>(cells[run.first].col))
                        .u16(cells[run.first].row);
    for (std::size_t i = run.first; i < run.end; ++i) cachedValue(b, cells[i], texts[i]);
    c.write(kCrn);
  }
}

void writeSupBook(WriterContext& c, const model::ExternalBook& book, std::size_t sheetCount) {
  using Kind = model::ExternalBook::Kind;
  if (book.kind == Kind::Self) {
    c.body().u16(static_cast<std::uint16_t>(std::min<std::size_t>(sheetCount, 0xFFFF))).u16(0x0401);
    c.write(kSupBook);
  } else if (book.kind == Kind::AddIn || book.kind == Kind::Other) {
    // A book of no known kind (the plan copies no tokens when there is one) takes its
    // place as an add-in, which no sheet reference can point into.
    c.body().u16(1).u16(0x3A01);
    c.write(kSupBook);
  } else {
    // The file and its sheet names, each a counted text, continued past one record.
    std::uint8_t count[2];
    cfb::store16(count, static_cast<std::uint16_t>(std::min<std::size_t>(book.sheets.size(), 0xFFFF)));
    ContinuedStringWriter writer(c.stream, kSupBook);
    writer.writeFixed(count);
    writer.writeString(book.fileName.empty() ? std::string(" ") : book.fileName);
    for (std::size_t i = 0; i < book.sheets.size() && i < 0xFFFF; ++i) writer.writeString(book.sheets[i]);
    writer.finish();
  }
  // Each name with the #REF! formula that stands for a definition this file does not hold.
  for (const std::string& name : book.names) {
    std::u16string text = text::ansiToUtf16(name);
    std::u16string_view kept = cutUtf16(text, kNameCharacters);
    RecordBody& b = c.body().u16(0).u16(0).u16(0).u8(static_cast<std::uint8_t>(kept.size()));
    uncountedText(b, kept);
    b.u16(2).u8(0x1C).u8(0x17);
    c.write(kExternName);
  }
  // The cells' values are kept unless the workbook says not to save them (BOOKBOOL).
  if (book.kind == Kind::External && c.workbook.SaveLinkValues != 0) {
    for (const model::CachedSheet& sheet : book.cache) {
      if (sheet.sheet < book.sheets.size()) writeCachedSheet(c, sheet);
    }
  }
}

void writeExternSheet(WriterContext& c, const std::vector<model::SheetSpan>& spans) {
  std::size_t count = std::min<std::size_t>(spans.size(), 0xFFFF);
  std::size_t next = 0;
  auto entries = [&](RecordBody& b) {
    for (; next < count && b.size() + 6 <= b.capacity(); ++next) {
      const model::SheetSpan& s = spans[next];
      b.u16(s.book).u16(static_cast<std::uint16_t>(s.firstSheet)).u16(static_cast<std::uint16_t>(s.lastSheet));
    }
  };
  RecordBody& first = c.body().u16(static_cast<std::uint16_t>(count));
  entries(first);
  c.write(kExternSheet);
  while (next < count) {
    entries(c.body());
    c.write(kContinueRecord);
  }
}

void writeName(WriterContext& c, const model::DefinedName& name) {
  int code = name.builtIn ? builtInCode(name.name) : -1;
  bool builtIn = code >= 0;
  std::u16string text = text::ansiToUtf16(name.name);
  std::u16string_view kept = cutUtf16(text, kNameCharacters);
  std::uint16_t flags = 0;
  // A function keeps the file's function options (VB object, procedure, group) when it
  // has them; otherwise the options Excel gives such names stand in: a later function's
  // stand-in ("_xlfn.") is hidden, a procedure, in function group 14; any other is a
  // macro's (VBA) function.
  if (name.function) {
    std::uint16_t own = name.options & kNameFunctionOptions;
    flags |= own != (name.options & kNameFunction) ? own
             : name.name.starts_with("_xlfn.")      ? kNameFutureFunction
                                                    : kNameMacroFunction;
  }
  if (builtIn) flags |= kNameBuiltIn;
  if (name.hidden() || code == kFilterDatabase) flags |= kNameHidden;
  std::size_t characters = builtIn ? 1 : kept.size();
  std::size_t textBytes = 1 + (builtIn || ascii(kept) ? characters : 2 * characters);
  // Tokens that would pass the record's size are left out: the name stays, so the
  // positions formulas use for the names after it still hold.
  RecordBody& b = c.body();
  std::span<const std::uint8_t> tokens(name.tokens);
  std::uint16_t expression = std::min<std::uint16_t>(name.expression, static_cast<std::uint16_t>(tokens.size()));
  if (14 + textBytes + tokens.size() > b.capacity()) {
    tokens = {};
    expression = 0;
  }
  b.u16(flags)
      .u8(0)  // keyboard shortcut
      .u8(static_cast<std::uint8_t>(characters))
      .u16(expression)
      .u16(0)  // reserved
      .u16(name.sheet)
      .u8(0).u8(0).u8(0).u8(0);  // menu, description, help and status texts
  if (builtIn) {
    b.u8(0).u8(static_cast<std::uint8_t>(code));
  } else {
    uncountedText(b, kept);
  }
  b.raw(tokens);
  c.write(kName);
}

}  // namespace

void writeLinkTables(WriterContext& c) {
  if (c.formulas == nullptr) return;
  const model::FormulaLinks& links = c.formulas->links();
  for (const model::ExternalBook& book : links.books) writeSupBook(c, book, c.workbook.Worksheets.size());
  if (!links.sheetSpans.empty()) writeExternSheet(c, links.sheetSpans);
  for (const model::DefinedName& name : links.names) writeName(c, name);
}

}  // namespace qvorn::biff
