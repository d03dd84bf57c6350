#include "xlsx/relationships.h"

#include "xlsx/package_context.h"

namespace qvorn::xlsx {

void startRelationships(xmldom::XmlWriter& out) {
  out.startElement("Relationships");
  out.attribute("xmlns", kPackageRelationshipsNamespace);
}

void relationship(xmldom::XmlWriter& out, std::string_view id, std::string_view type, std::string_view target,
                  bool external) {
  out.startElement("Relationship");
  out.attribute("Id", id);
  out.attribute("Type", type);
  out.attribute("Target", target);
  if (external) out.attribute("TargetMode", "External");
  out.endElement();
}

}  // namespace qvorn::xlsx
