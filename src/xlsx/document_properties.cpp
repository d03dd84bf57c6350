// docProps/core.xml (creator, the workbook's user as the last to modify it, and times) and docProps/app.xml (application, company and
// the sheet names).

#include <ctime>

#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

// W3C date and time in UTC: 2024-01-31T12:00:00Z.
std::string w3cTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

void writeCoreProperties(PackageContext& context) {
  writeXmlPart(context, "docProps/core.xml", [&](xmldom::XmlWriter& out) {
    out.startElement("cp:coreProperties");
    out.attribute("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    out.attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    out.attribute("xmlns:dcterms", "http://purl.org/dc/terms/");
    out.attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    if (context.options.creator) out.textElement("dc:creator", std::u16string_view(*context.options.creator));
    if (!context.workbook.UserName.empty()) {
      out.startElement("cp:lastModifiedBy");
      ooxmlTextValue(out, context.workbook.UserName);
      out.endElement();
    }
    std::string time = w3cTime(context.options.created);
    for (const char* element : {"dcterms:created", "dcterms:modified"}) {
      out.startElement(element);
      out.attribute("xsi:type", "dcterms:W3CDTF");
      out.text(std::string_view(time));
      out.endElement();
    }
    out.endElement();
  });
}

void writeAppProperties(PackageContext& context) {
  writeXmlPart(context, "docProps/app.xml", [&](xmldom::XmlWriter& out) {
    out.startElement("Properties");
    out.attribute("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
    out.textElement("Application", "Qvorn");
    if (context.options.company) out.textElement("Company", std::u16string_view(*context.options.company));
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
