// xl/styles.xml. The package's cell formats are the model's, position for position, so
// a cell's format index is its xf index: cellXfs holds every model format, cellStyleXfs
// the style formats among them, cellStyles the named styles. Fonts are the model's
// fonts position for position; fills and borders, which the model keeps inside each
// format, are listed once each. Colours are palette indexes, with the palette written
// when it is not the default one.

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include "model/number_formats.h"
#include "model/palette.h"
#include "platform/text/codepage.h"
#include "xlsx/conditional_format_element.h"
#include "xlsx/package_context.h"
#include "xlsx/style_names.h"

namespace qvorn::xlsx {

// Palette entries, the eight fixed colours and the two system colours are indexed;
// anything else names no colour.
bool writeIndexedColor(xmldom::XmlWriter& out, std::string_view element, std::int32_t index) {
  if (index < 0 || index > model::ColorPalette::kSystemBackground) return false;
  out.startElement(element);
  out.attribute("indexed", index);
  out.endElement();
  return true;
}

void writeExtendedColor(xmldom::XmlWriter& out, std::string_view element, const model::CExtendedColor& color) {
  using Color = model::CExtendedColor;
  if (color.kind == Color::kIndexed) {
    writeIndexedColor(out, element, static_cast<std::int32_t>(color.value));
    return;
  }
  if (color.kind != Color::kAuto && color.kind != Color::kRgb && color.kind != Color::kTheme) return;
  out.startElement(element);
  if (color.kind == Color::kAuto) {
    out.attribute("auto", "1");
  } else if (color.kind == Color::kRgb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char argb[8];
    for (int i = 0; i < 8; ++i) argb[i] = kHex[(color.value >> (28 - 4 * i)) & 0xF];
    out.attribute("rgb", std::string_view(argb, 8));
  } else {
    out.attribute("theme", static_cast<std::int32_t>(color.value));
  }
  if (color.tint != 0) out.attribute("tint", color.tint);
  out.endElement();
}

namespace {

using model::CXFormat;
using xmldom::XmlWriter;

// The colour given beside the palette where there is one, else the palette index.
void writeColor(XmlWriter& out, std::string_view element, const model::CExtendedColor& exact, std::int32_t index) {
  if (exact.present()) {
    writeExtendedColor(out, element, exact);
  } else {
    writeIndexedColor(out, element, index);
  }
}

// The number formats every reader knows by id without a numFmt element.
bool isFixedBuiltIn(std::size_t id) { return id <= 4 || (id >= 9 && id <= 22) || (id >= 37 && id <= 40) || (id >= 45 && id <= 49); }

struct FillKey {
  std::uint8_t pattern;
  std::int32_t fore, back;
  model::CExtendedColor exactFore{}, exactBack{};  // written in place of the indexes where given
  auto operator<=>(const FillKey&) const = default;
};

// A format's border lines with the colours given beside their palette indexes.
struct BorderKey {
  model::CBorders lines;
  std::array<model::CExtendedColor, model::CBorders::kLines> colors{};
};

struct StyleTables {
  std::map<FillKey, std::size_t> fillIndex;
  std::vector<FillKey> fills;
  std::map<BorderKey, std::size_t, bool (*)(const BorderKey&, const BorderKey&)> borderIndex{
      [](const BorderKey& a, const BorderKey& b) {
        for (std::size_t i = 0; i < model::CBorders::kLines; ++i) {
          auto ka = std::tie(a.lines[i].LineStyle, a.lines[i].ColorIndex, a.colors[i]);
          auto kb = std::tie(b.lines[i].LineStyle, b.lines[i].ColorIndex, b.colors[i]);
          if (ka != kb) return ka < kb;
        }
        return false;
      }};
  std::vector<BorderKey> borders;
  std::vector<std::size_t> numberFormatIds;  // by model position

  std::size_t fillOf(const CXFormat& format) {
    const model::CInterior& interior = format.Interior;
    if (interior.Pattern == model::xlPatternNone) return 0;
    FillKey key{interior.Pattern, interior.PatternColorIndex, interior.ColorIndex,
                format.ExactColors[CXFormat::kExactPatternColor], format.ExactColors[CXFormat::kExactBackColor]};
    auto [at, added] = fillIndex.emplace(key, fills.size());
    if (added) fills.push_back(key);
    return at->second;
  }
  std::size_t borderOf(const CXFormat& format) {
    BorderKey key{format.Borders, {}};
    std::copy_n(format.ExactColors.begin(), model::CBorders::kLines, key.colors.begin());
    auto [at, added] = borderIndex.emplace(key, borders.size());
    if (added) borders.push_back(key);
    return at->second;
  }
};

// A position whose text is the installation's own built-in one: fixed ones every reader
// knows, and the East Asian ones, which go as bare ids too so that the reading program
// shows its own locale's date and time (en-US's empty text among them, but only where
// positions are built-in ids: BIFF2 to BIFF4 files number their formats in file order).
bool writtenAsBuiltInId(std::size_t position, const std::string& text, bool builtInNumbering) {
  const auto& builtIns = model::CNumberFormats::builtInFormats();
  if (position >= builtIns.size()) return false;
  if (!isFixedBuiltIn(position) && !model::isEastAsianFormatIndex(position)) return false;
  if (text.empty() && !builtInNumbering) return false;
  return text == text::utf16ToAnsi(builtIns[position]);
}

void planNumberFormats(StyleTables& tables, const CWorkbook& workbook) {
  const model::CNumberFormats& formats = workbook.NumberFormats;
  bool builtInNumbering = model::CNumberFormats::positionsAreBuiltInIds(workbook.FileFormat);
  std::size_t nextCustom = std::max<std::size_t>(164, formats.size());
  tables.numberFormatIds.assign(formats.size(), 0);
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const std::string& text = formats.at(i);
    bool builtIn = writtenAsBuiltInId(i, text, builtInNumbering);
    if (text.empty() && !builtIn) continue;  // an empty slot: General
    if (builtIn) {
      tables.numberFormatIds[i] = i;
    } else {
      tables.numberFormatIds[i] = i >= 164 ? i : nextCustom++;
    }
  }
}

void writeNumberFormats(XmlWriter& out, const StyleTables& tables, const model::CNumberFormats& formats) {
  std::vector<std::pair<std::size_t, std::size_t>> written;  // id, model position
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats.at(i).empty()) continue;
    std::size_t id = tables.numberFormatIds[i];
    if (id != i || i >= 164) written.emplace_back(id, i);  // not a bare built-in id
  }
  std::sort(written.begin(), written.end());
  if (written.empty()) return;
  out.startElement("numFmts");
  out.attribute("count", static_cast<std::int32_t>(written.size()));
  for (auto [id, position] : written) {
    out.startElement("numFmt");
    out.attribute("numFmtId", static_cast<std::int32_t>(id));
    ooxmlAttribute(out, "formatCode", formats.at(position));
    out.endElement();
  }
  out.endElement();
}

// A font as the fonts table holds it, or with other names as a rich text run's rPr.
void writeFont(XmlWriter& out, const model::CXFont& font, std::string_view element = "font",
               std::string_view nameElement = "name") {
  out.startElement(element);
  auto flag = [&out](std::string_view element, bool on) {
    if (on) out.emptyElement(element);
  };
  flag("b", font.Style & model::xlFontStyleBold);
  flag("i", font.Style & model::xlFontStyleItalic);
  flag("strike", font.Style & model::xlFontStyleStrikethrough);
  if (font.Underline != 0) {
    out.startElement("u");
    switch (font.Underline) {
      case 2: out.attribute("val", "double"); break;
      case 0x21: out.attribute("val", "singleAccounting"); break;
      case 0x22: out.attribute("val", "doubleAccounting"); break;
      default: break;  // single is the default value
    }
    out.endElement();
  }
  if (font.SubSuperScript == 1 || font.SubSuperScript == 2) {
    out.startElement("vertAlign");
    out.attribute("val", font.SubSuperScript == 1 ? "superscript" : "subscript");
    out.endElement();
  }
  out.startElement("sz");
  out.attribute("val", font.writtenPoints());
  out.endElement();
  if (font.ExactColor.present()) {
    writeExtendedColor(out, "color", font.ExactColor);
  } else if (font.ColorIndex != model::ColorPalette::kAutomaticFont) {
    writeIndexedColor(out, "color", font.ColorIndex);
  }
  out.startElement(nameElement);
  ooxmlAttribute(out, "val", font.Name);
  out.endElement();
  if (font.CharSet != model::xlDEFAULT) {
    out.startElement("charset");
    out.attribute("val", font.CharSet);
    out.endElement();
  }
  out.endElement();
}

void writeFonts(XmlWriter& out, const model::CXFonts& fonts) {
  out.startElement("fonts");
  out.attribute("count", static_cast<std::int32_t>(std::max<std::size_t>(fonts.size(), 1)));
  if (fonts.empty()) writeFont(out, model::CXFont());
  for (std::size_t i = 0; i < fonts.size(); ++i) writeFont(out, fonts.at(i));
  out.endElement();
}

void writeFills(XmlWriter& out, const StyleTables& tables) {
  out.startElement("fills");
  out.attribute("count", static_cast<std::int32_t>(tables.fills.size()));
  for (const FillKey& fill : tables.fills) {
    out.startElement("fill");
    out.startElement("patternFill");
    out.attribute("patternType", fill.pattern < std::size(kPatterns) ? kPatterns[fill.pattern] : "none");
    if (fill.pattern != model::xlPatternNone && fill.pattern != 17) {
      writeColor(out, "fgColor", fill.exactFore, fill.fore);
      writeColor(out, "bgColor", fill.exactBack, fill.back);
    }
    out.endElement();
    out.endElement();
  }
  out.endElement();
}

void writeBorderLine(XmlWriter& out, std::string_view element, const model::CBorder& line,
                     const model::CExtendedColor& exact) {
  out.startElement(element);
  if (line.LineStyle != 0 && line.LineStyle < std::size(kLineStyles)) {
    out.attribute("style", kLineStyles[line.LineStyle]);
    writeColor(out, "color", exact, line.ColorIndex);
  }
  out.endElement();
}

void writeBorders(XmlWriter& out, const StyleTables& tables) {
  out.startElement("borders");
  out.attribute("count", static_cast<std::int32_t>(tables.borders.size()));
  for (const BorderKey& key : tables.borders) {
    const model::CBorders& borders = key.lines;
    const model::CBorder& down = borders[model::xlDiagonalDown];
    const model::CBorder& up = borders[model::xlDiagonalUp];
    out.startElement("border");
    if (down.LineStyle != 0) out.attribute("diagonalDown", "1");
    if (up.LineStyle != 0) out.attribute("diagonalUp", "1");
    for (auto [element, edge] : {std::pair{"left", model::xlEdgeLeft}, std::pair{"right", model::xlEdgeRight},
                                 std::pair{"top", model::xlEdgeTop}, std::pair{"bottom", model::xlEdgeBottom}}) {
      writeBorderLine(out, element, borders[edge], key.colors[edge]);
    }
    model::XlBordersIndex diagonal = down.LineStyle != 0 ? model::xlDiagonalDown : model::xlDiagonalUp;
    writeBorderLine(out, "diagonal", borders[diagonal], key.colors[diagonal]);
    out.endElement();
  }
  out.endElement();
}

void writeXf(XmlWriter& out, const CXFormat& format, StyleTables& tables, const CWorkbook& workbook,
             std::optional<std::size_t> styleXf) {
  out.startElement("xf");
  std::size_t numberFormat = 0;
  if (format.NumberFormatIndex > 0 && static_cast<std::size_t>(format.NumberFormatIndex) < tables.numberFormatIds.size()) {
    numberFormat = tables.numberFormatIds[static_cast<std::size_t>(format.NumberFormatIndex)];
  }
  std::int32_t font = format.FontIndex;
  if (font < 0 || static_cast<std::size_t>(font) >= std::max<std::size_t>(workbook.XFonts.size(), 1)) font = 0;
  out.attribute("numFmtId", static_cast<std::int32_t>(numberFormat));
  out.attribute("fontId", font);
  out.attribute("fillId", static_cast<std::int32_t>(tables.fillOf(format)));
  out.attribute("borderId", static_cast<std::int32_t>(tables.borderOf(format)));
  if (styleXf) {
    out.attribute("xfId", static_cast<std::int32_t>(*styleXf));
    for (const char* apply : {"applyNumberFormat", "applyFont", "applyFill", "applyBorder", "applyAlignment",
                              "applyProtection"}) {
      out.attribute(apply, "1");
    }
  }
  bool alignment = format.HorizAlignment != 0 || format.VertAlignment != 2 || format.TextRotationAngle != 0 ||
                   format.TextIndent != 0 || format.TextControl != 0;
  if (alignment) {
    out.startElement("alignment");
    if (format.HorizAlignment != 0 && format.HorizAlignment < std::size(kHorizontal)) {
      out.attribute("horizontal", kHorizontal[format.HorizAlignment]);
    }
    if (format.VertAlignment != 2 && format.VertAlignment < std::size(kVertical)) {
      out.attribute("vertical", kVertical[format.VertAlignment]);
    }
    if (format.TextRotationAngle != 0 && (format.TextRotationAngle <= 180 || format.TextRotationAngle == 255)) {
      out.attribute("textRotation", format.TextRotationAngle);
    }
    if (format.TextControl & 1) out.attribute("wrapText", "1");
    if (format.TextIndent != 0) out.attribute("indent", format.TextIndent);
    if (format.TextControl & 2) out.attribute("shrinkToFit", "1");
    out.endElement();
  }
  if (format.CellProtection != 1) {
    out.startElement("protection");
    if (!(format.CellProtection & 1)) out.attribute("locked", "0");
    if (format.CellProtection & 2) out.attribute("hidden", "1");
    out.endElement();
  }
  out.endElement();
}

bool paletteIsDefault() {
  const model::ColorPalette& palette = model::ColorPalette::instance();
  for (int i = 0; i < model::ColorPalette::kEntries; ++i) {
    if (palette.entry(i) != model::ColorPalette::defaults()[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

void writeRgb(XmlWriter& out, std::int32_t colorRef) {
  auto value = static_cast<std::uint32_t>(colorRef);
  char text[9];
  std::snprintf(text, sizeof text, "FF%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  out.startElement("rgbColor");
  out.attribute("rgb", std::string_view(text, 8));
  out.endElement();
}

void writePalette(XmlWriter& out) {
  if (paletteIsDefault()) return;
  out.startElement("colors");
  out.startElement("indexedColors");
  for (std::int32_t i = 0; i < model::ColorPalette::kFirstIndex; ++i) writeRgb(out, model::ColorFromIndex(i).value_or(0));
  const model::ColorPalette& palette = model::ColorPalette::instance();
  for (int i = 0; i < model::ColorPalette::kEntries; ++i) writeRgb(out, palette.entry(i));
  out.endElement();
  out.endElement();
}

std::size_t builtInStyleId(const std::string& name) {
  const auto& names = model::CStyles::builtInNames();
  for (std::size_t id = 0; id < names.size(); ++id) {
    if (text::utf16ToAnsi(names[id]) == name) return id;
  }
  return names.size();
}

}  // namespace

void writeStylesPart(PackageContext& context) {
  const CWorkbook& workbook = context.workbook;
  StyleTables tables;
  tables.fills = {{model::xlPatternNone, 0, 0}, {17, 0, 0}};  // the two fills every reader expects first
  tables.fillIndex = {{tables.fills[0], 0}, {tables.fills[1], 1}};
  tables.borderOf(CXFormat());
  planNumberFormats(tables, workbook);

  // The style formats, in order, and where each one is among them.
  const model::CXFormats& formats = workbook.CellFormats;
  std::vector<std::size_t> styleFormats;
  std::map<std::size_t, std::size_t> styleXfOf;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats.at(i).Type == model::xlXFormatStyle) {
      styleXfOf[i] = styleFormats.size();
      styleFormats.push_back(i);
    }
  }
  // Fills and borders are collected before they are listed.
  for (std::size_t i = 0; i < formats.size(); ++i) {
    tables.fillOf(formats.at(i));
    tables.borderOf(formats.at(i));
  }

  writeXmlPart(context, "xl/styles.xml", [&](XmlWriter& out) {
    out.startElement("styleSheet");
    out.attribute("xmlns", kMainNamespace);
    writeNumberFormats(out, tables, workbook.NumberFormats);
    writeFonts(out, workbook.XFonts);
    writeFills(out, tables);
    writeBorders(out, tables);
    out.startElement("cellStyleXfs");
    out.attribute("count", static_cast<std::int32_t>(std::max<std::size_t>(styleFormats.size(), 1)));
    if (styleFormats.empty()) writeXf(out, CXFormat(), tables, workbook, std::nullopt);
    for (std::size_t position : styleFormats) writeXf(out, formats.at(position), tables, workbook, std::nullopt);
    out.endElement();
    out.startElement("cellXfs");
    out.attribute("count", static_cast<std::int32_t>(std::max<std::size_t>(formats.size(), 1)));
    if (formats.empty()) writeXf(out, CXFormat(), tables, workbook, 0);
    for (std::size_t i = 0; i < formats.size(); ++i) {
      const CXFormat& format = formats.at(i);
      std::size_t parent = format.Type == model::xlXFormatStyle ? i : format.ParentStyleIndex;
      auto style = styleXfOf.find(parent);
      writeXf(out, format, tables, workbook, style != styleXfOf.end() ? style->second : 0);
    }
    out.endElement();
    // Named styles whose format is a style format; Normal first when there is none.
    std::vector<std::pair<const model::CStyle*, std::size_t>> named;
    for (std::size_t i = 0; i < workbook.Styles.size(); ++i) {
      const model::CStyle& style = workbook.Styles.at(i);
      auto xf = styleXfOf.find(static_cast<std::size_t>(style.CellFormatIndex));
      if (style.CellFormatIndex >= 0 && xf != styleXfOf.end() && !style.Name.empty()) named.emplace_back(&style, xf->second);
    }
    out.startElement("cellStyles");
    out.attribute("count", static_cast<std::int32_t>(std::max<std::size_t>(named.size(), 1)));
    if (named.empty()) {
      out.startElement("cellStyle");
      out.attribute("name", "Normal");
      out.attribute("xfId", 0);
      out.attribute("builtinId", 0);
      out.endElement();
    }
    for (auto [style, xf] : named) {
      out.startElement("cellStyle");
      ooxmlAttribute(out, "name", style->Name);
      out.attribute("xfId", static_cast<std::int32_t>(xf));
      std::size_t builtIn = builtInStyleId(style->Name);
      if (builtIn < model::CStyles::kBuiltInCount) out.attribute("builtinId", static_cast<std::int32_t>(builtIn));
      out.endElement();
    }
    out.endElement();
    writeDifferentialFormats(out, workbook);
    writePalette(out);
    out.endElement();
  });
}

void writeRunProperties(XmlWriter& out, const model::CXFont& font) { writeFont(out, font, "rPr", "rFont"); }

}  // namespace qvorn::xlsx
