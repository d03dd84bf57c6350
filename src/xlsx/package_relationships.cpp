// _rels/.rels: the package's workbook and its two property parts.

#include "xlsx/package_context.h"
#include "xlsx/relationships.h"

namespace qvorn::xlsx {

void writePackageRelationships(PackageContext& context) {
  writeXmlPart(context, "_rels/.rels", [](xmldom::XmlWriter& out) {
    startRelationships(out);
    relationship(out, "rId1", std::string(kOfficeRelationship) + "officeDocument", "xl/workbook.xml");
    relationship(out, "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                 "docProps/core.xml");
    relationship(out, "rId3", std::string(kOfficeRelationship) + "extended-properties", "docProps/app.xml");
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
