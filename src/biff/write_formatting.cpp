// Formatting records of the workbook globals: FONT, FORMAT, XF, STYLE and PALETTE.
// Fonts, number formats and cell formats keep their positions as file indexes.

#include <algorithm>
#include <string>
#include <vector>

#include "biff/writer_context.h"
#include "biff/xf_extensions.h"
#include "model/format_records.h"
#include "model/palette.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kPalette = 0x0092;

// A font name's count is one byte.
constexpr std::size_t kFontNameCharacters = 255;
// A FORMAT body is the index, a 16-bit count, the flags byte and the characters.
constexpr std::size_t kFormatHeadSize = 5;

// A workbook holding fewer fonts or cell formats than the default content has is
// written with the default ones at the positions it lacks: the fixed STYLE records name
// cell formats 0 and 16 to 20, new cells use format 15, and the default formats use the
// default fonts, so no reference in the file points at nothing.
void writeFonts(WriterContext& c) {
  const model::CXFonts& fonts = c.workbook.XFonts;
  model::CXFonts defaults;
  if (fonts.size() < model::CXFonts::kDefaultCount) defaults.appendDefaults();
  for (std::size_t i = 0; i < std::max(fonts.size(), defaults.size()); ++i) {
    if (!model::CXFonts::writtenToFile(i)) continue;
    const model::CXFont& font = i < fonts.size() ? fonts.at(i) : defaults.at(i);
    std::u16string name = text::ansiToUtf16(font.Name);
    c.body()
        .raw(model::packFontFields(model::fontFieldsOf(font)))
        .unicodeString(cutUtf16(name, kFontNameCharacters), CharCount::Byte);
    c.write(kFont);
  }
}

// Whether the file defines the format at `position`. Readers know the formats below 59
// by heart, apart from the currency ones the model always defines; every other
// non-empty position is defined, the custom formats files usually hold at 164 and up
// among them. A position below 59 holding another text than its built-in format is
// defined too: files of BIFF4 and earlier number their formats in their own order.
bool formatDefinedInFile(const model::CNumberFormats& formats, std::size_t position,
                         const std::vector<std::string>& builtIns) {
  if (position > 0xFFFF || position >= formats.size()) return false;
  const std::string& text = formats.at(position);
  if (position >= builtIns.size()) return !text.empty();
  return text != builtIns[position] || formats.writtenToFile(position);
}

// What the FORMAT record holds: an empty text at a built-in position (an older file's
// empty format, shown as General) is written as "General", since a format record's text
// is never empty.
std::string formatText(const std::string& text) { return text.empty() ? "General" : text; }

void writeNumberFormats(WriterContext& c) {
  const model::CNumberFormats& formats = c.workbook.NumberFormats;
  std::vector<std::string> builtIns;
  for (std::u16string_view text : model::CNumberFormats::builtInFormats()) builtIns.push_back(text::utf16ToAnsi(text));
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (!formatDefinedInFile(formats, i, builtIns)) continue;
    std::u16string text = text::ansiToUtf16(formatText(formats.at(i)));
    RecordBody& b = c.body().u16(static_cast<std::uint16_t>(i));
    std::size_t fits = std::min<std::size_t>(0xFFFF, (b.capacity() - kFormatHeadSize) / 2);
    b.unicodeString(cutUtf16(text, fits), CharCount::Word);
    c.write(kFormat);
  }
}

void writeCellFormats(WriterContext& c) {
  const model::CXFormats& formats = c.workbook.CellFormats;
  model::CXFormats defaults;
  if (formats.size() < model::CXFormats::kDefaultCount) defaults.appendDefaults();
  XfChecksum checksum;
  for (std::size_t i = 0; i < std::max(formats.size(), defaults.size()); ++i) {
    auto body = model::packXfRecord(i < formats.size() ? formats.at(i) : defaults.at(i));
    checksum.add(body);
    c.body().raw(body);
    c.write(kXf);
  }
  writeXfExtensions(c, checksum);
}

// The six built-in styles, always, on the default style formats 0 and 16 to 20.
void writeStyles(WriterContext& c) {
  struct BuiltInStyle {
    std::uint16_t xf;
    std::uint8_t id;
  };
  static constexpr BuiltInStyle kStyles[] = {{16, 5}, {0, 0}, {17, 4}, {18, 7}, {19, 3}, {20, 6}};
  for (const BuiltInStyle& style : kStyles) {
    c.body().u16(static_cast<std::uint16_t>(0x8000 | style.xf)).u8(style.id).u8(0xFF);
    c.write(kStyle);
  }
}

void writePalette(WriterContext& c) {
  const model::ColorPalette& palette = model::ColorPalette::instance();
  RecordBody& b = c.body().u16(model::ColorPalette::kEntries);
  for (int i = 0; i < model::ColorPalette::kEntries; ++i) b.u32(static_cast<std::uint32_t>(palette.entry(i)));
  c.write(kPalette);
}

}  // namespace

void writeFormatting(WriterContext& c) {
  writeFonts(c);
  writeNumberFormats(c);
  writeCellFormats(c);
  writeStyles(c);
  writePalette(c);
}

}  // namespace qvorn::biff
