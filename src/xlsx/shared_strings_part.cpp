// xl/sharedStrings.xml: the model's string table as it is, so that a string cell's index
// is its position; written last, when the count of string cells is known.

#include "xlsx/ooxml_text.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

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
          std::string storage;
          std::string_view text = ooxmlText(strings.textAt(i), storage);
          out.startElement("si");
          out.startElement("t");
          bool edgeSpace = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\n' ||
                                             text.back() == '\n' || text.front() == '\t' || text.back() == '\t');
          if (edgeSpace) out.attribute("xml:space", "preserve");
          out.text(text);
          out.endElement();
          out.endElement();
        }
        out.endElement();
      },
      large);
}

}  // namespace qvorn::xlsx
