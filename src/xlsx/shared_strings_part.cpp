// xl/sharedStrings.xml: the model's string table as it is, so that a string cell's index
// is its position; written last, when the count of string cells is known. A rich text is
// a run (<r>) for each piece, each with its font's properties.

#include "platform/text/codepage.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

void writeTextElement(xmldom::XmlWriter& out, std::string_view modelText) {
  std::string storage;
  std::string_view text = ooxmlText(modelText, storage);
  out.startElement("t");
  bool edgeSpace = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\n' ||
                                     text.back() == '\n' || text.front() == '\t' || text.back() == '\t');
  if (edgeSpace) out.attribute("xml:space", "preserve");
  out.text(text);
  out.endElement();
}

// The pieces between the runs' starts (in UTF-16 positions, ascending, within the text),
// the text before the first run in the cell's own font.
void writeRichText(xmldom::XmlWriter& out, std::string_view modelText, const std::vector<TextRun>& runs,
                   const model::CXFonts& fonts) {
  std::u16string units = text::ansiToUtf16(modelText);
  std::size_t at = 0;
  auto piece = [&](std::size_t end, const model::CXFont* font) {
    if (end <= at) return;
    out.startElement("r");
    if (font != nullptr) writeRunProperties(out, *font);
    writeTextElement(out, text::utf16ToAnsi(std::u16string_view(units).substr(at, end - at)));
    out.endElement();
    at = end;
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::size_t start = std::min<std::size_t>(runs[i].start, units.size());
    piece(start, i == 0 ? nullptr : (runs[i - 1].font < fonts.size() ? &fonts.at(runs[i - 1].font) : nullptr));
  }
  const model::CXFont* last = runs.back().font < fonts.size() ? &fonts.at(runs.back().font) : nullptr;
  piece(units.size(), last);
}

}  // namespace

void writeSharedStringsPart(PackageContext& context) {
  const SharedStringTable& strings = context.workbook.strings();
  // Each string grows at most sevenfold (a control character becomes _xHHHH_).
  std::uint64_t bound = 256;
  for (std::uint32_t i = 0; i < strings.size(); ++i) bound += 7 * strings.textAt(i).size() + 48;
  bool large = bound >= 0xFFFFFFFFull - (bound >> 6);
  writeXmlPart(
      context, "xl/sharedStrings.xml",
      [&](xmldom::XmlWriter& out) {
        out.startElement("sst");
        out.attribute("xmlns", kMainNamespace);
        out.attribute("count", std::string_view(std::to_string(context.stringCells->load())));
        out.attribute("uniqueCount", std::string_view(std::to_string(strings.size())));
        for (std::uint32_t i = 0; i < strings.size(); ++i) {
          out.startElement("si");
          const std::vector<TextRun>* runs = strings.hasRichText() ? strings.runsAt(i) : nullptr;
          if (runs != nullptr && !runs->empty()) {
            writeRichText(out, strings.textAt(i), *runs, context.workbook.XFonts);
          } else {
            writeTextElement(out, strings.textAt(i));
          }
          out.endElement();
        }
        out.endElement();
      },
      large);
}

}  // namespace qvorn::xlsx
