// Formatting records: FONT (with the BIFF2 FONTCOLOR after it), FORMAT, XF, STYLE and
// PALETTE. Each FONT, XF and user-defined STYLE record becomes one new element appended
// at the end of its collection, so file indexes and model positions agree.

#include <algorithm>
#include <array>

#include "biff/entry_count.h"
#include "biff/reader_context.h"
#include "biff/record_text.h"
#include "biff/xf_records.h"
#include "model/format_records.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kFontColor = 0x0045;

// BIFF2 to BIFF4 FONT flags: bold, italic and strike-through are Style bits as they
// stand; bit 2 is underlining, which the model carries in Underline.
constexpr std::uint16_t kOldFontStyleBits = 0x0B;
constexpr std::uint16_t kOldFontUnderline = 0x04;

void applyOldFontFlags(model::CXFont& font, std::uint16_t flags) {
  font.Style = flags & kOldFontStyleBits;
  if (flags & kOldFontUnderline) font.Underline = 1;  // xlUnderlineStyleSingle
}

// The BIFF2 font colour lives in a FONTCOLOR record directly after the FONT.
void readFontColor(ReaderContext& c, model::CXFont& font) {
  if (!c.stream.readHeader()) return;
  if (c.stream.header().id != kFontColor) {
    c.stream.unreadHeader();
    return;
  }
  c.stream.readBody();
  font.ColorIndex = c.body().u16(0);
}

void onFont(ReaderContext& c) {
  BodyReader body = c.body();
  model::CXFont font;
  font.Height = body.u16(0);
  if (c.fileFormat <= xlExcel40) {
    applyOldFontFlags(font, body.u16(2));
    if (c.fileFormat == xlExcel21) {
      font.Name = byteText(body, 5, body.u8(4), c.codePage);
      readFontColor(c, font);
    } else {
      font.ColorIndex = body.u16(4);
      font.Name = byteText(body, 7, body.u8(6), c.codePage);
    }
  } else {
    std::array<std::uint8_t, model::kFontFixedSize> fixed{};
    for (std::size_t i = 0; i < fixed.size(); ++i) fixed[i] = body.u8(i);
    model::applyFontFields(model::unpackFontFields(fixed), font);
    font.Name = c.biff8() ? unicodeText(body, 15, body.u8(14)) : byteText(body, 15, body.u8(14), c.codePage);
  }
  c.workbook.XFonts.appendFromFile(font);
}

// Before BIFF5 the n-th FORMAT record is number format n; from BIFF5 on each record
// names its index.
void onFormat(ReaderContext& c) {
  BodyReader body = c.body();
  model::CNumberFormats& formats = c.workbook.NumberFormats;
  switch (c.fileFormat) {
    case xlExcel21:
    case xlExcel30: formats.formats.push_back(countedText(body, 0, CountWidth::Byte, false, c.codePage)); break;
    case xlExcel40: formats.formats.push_back(countedText(body, 2, CountWidth::Byte, false, c.codePage)); break;
    case xlExcel50:
    case xlExcel95: formats.setFormatAt(body.u16(0), countedText(body, 2, CountWidth::Byte, false, c.codePage)); break;
    default: formats.setFormatAt(body.u16(0), countedText(body, 2, CountWidth::Word, true, c.codePage)); break;
  }
  formats.definedByFile.push_back(c.fileFormat >= xlExcel50 ? body.u16(0) : formats.size() - 1);
}

void onXf(ReaderContext& c) {
  BodyReader body = c.body();
  model::CXFormat format;
  switch (c.fileFormat) {
    case xlExcel21: format = unpackXfBiff2(body); break;
    case xlExcel30: format = unpackXfBiff3(body, false); break;
    case xlExcel40: format = unpackXfBiff3(body, true); break;
    case xlExcel50:
    case xlExcel95: format = unpackXfBiff5(body); break;
    default: format = unpackXfBiff8(body); break;
  }
  c.workbook.CellFormats.append(std::move(format));
}

constexpr std::uint16_t kBuiltInStyle = 0x8000;
constexpr std::uint16_t kStyleFormatBits = 0x0FFF;

// A built-in style fills its place among the built-in styles (an unknown number is
// passed over); a user-defined one is appended with its name.
void onStyle(ReaderContext& c) {
  BodyReader body = c.body();
  std::uint16_t word = body.u16(0);
  std::int32_t formatIndex = word & kStyleFormatBits;
  if (word & kBuiltInStyle) {
    c.workbook.Styles.setBuiltIn(body.u8(2), formatIndex, body.u8(3));
    return;
  }
  model::CStyle style;
  style.CellFormatIndex = formatIndex;
  style.Name = countedText(body, 2, c.biff8() ? CountWidth::Word : CountWidth::Byte, c.biff8(), c.codePage);
  c.workbook.Styles.append(std::move(style));
}

// The colours replace the palette's first entries: as many as the count names, the body
// holds and the palette has.
void onPalette(ReaderContext& c) {
  BodyReader body = c.body();
  std::size_t count = std::min(entriesPresent(body, 2, 4, body.u16(0)), std::size_t{model::ColorPalette::kEntries});
  model::ColorPalette& palette = model::ColorPalette::instance();
  for (std::size_t i = 0; i < count; ++i) {
    palette.setEntry(static_cast<std::int32_t>(i), body.i32(2 + 4 * i));
  }
}

}  // namespace

void addFormattingHandlers(HandlerTable& table) {
  table[0x0031] = onFont;
  table[0x0231] = onFont;
  table[0x001E] = onFormat;
  table[0x041E] = onFormat;
  for (std::uint16_t id : {0x0043, 0x0243, 0x0443, 0x00E0}) table[id] = onXf;
  table[0x0293] = onStyle;
  table[0x0092] = onPalette;
  addXfExtensionHandlers(table);
}

}  // namespace qvorn::biff
