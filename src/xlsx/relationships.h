#pragma once

// Relationship parts (*.rels): a Relationships root with one Relationship per target.

#include <string_view>

#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

inline constexpr std::string_view kOfficeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

void startRelationships(xmldom::XmlWriter& out);
// `type` is the full relationship type; `external` targets are outside the package.
void relationship(xmldom::XmlWriter& out, std::string_view id, std::string_view type, std::string_view target,
                  bool external = false);

}  // namespace qvorn::xlsx
