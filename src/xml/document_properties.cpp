// DocumentProperties: who wrote the workbook and when.

#include <ctime>

#include "xml/document_parts.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

// The creation time as "2004-07-15T09:05:00Z", or "Invalid DateTime" when the value is
// no representable date.
std::string createdText(const std::optional<std::int64_t>& created) {
  constexpr const char* kInvalid = "Invalid DateTime";
  if (!created) return kInvalid;
  std::time_t seconds = static_cast<std::time_t>(*created);
  std::tm utc{};
  if (static_cast<std::int64_t>(seconds) != *created || gmtime_r(&seconds, &utc) == nullptr) return kInvalid;
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return kInvalid;
  return text;
}

}  // namespace

void writeDocumentProperties(xmldom::XmlWriter& out, const CWorkbook& workbook, const XmlEnvironment& environment) {
  out.startElement("DocumentProperties");
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:office");
  if (environment.owner) out.textElement("Author", std::u16string_view(*environment.owner));
  out.startElement("LastAuthor");
  modelText(out, workbook.UserName);
  out.endElement();
  out.textElement("Created", std::string_view(createdText(environment.created)));
  if (environment.organization) out.textElement("Company", std::u16string_view(*environment.organization));
  out.textElement("Version", "11.5606");
  out.textElement("MorrowVersion", "5.1.4.520");
  out.endElement();
}

}  // namespace qvorn::xml
