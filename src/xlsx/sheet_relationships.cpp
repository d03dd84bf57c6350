// xl/worksheets/_rels/sheetN.xml.rels: the targets of the sheet's external hyperlinks,
// its comments and their drawing, its drawing.

#include "xlsx/package_context.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/relationships.h"

namespace qvorn::xlsx {

void writeSheetRelationships(PackageContext& context, std::size_t sheetIndex) {
  const model::CWorksheet& sheet = context.workbook.Worksheets.at(sheetIndex);
  const SheetPlan& plan = context.sheets[sheetIndex];
  std::string number = std::to_string(plan.number);
  writeXmlPart(context, "xl/worksheets/_rels/sheet" + number + ".xml.rels", [&](xmldom::XmlWriter& out) {
    const std::string office(kOfficeRelationship);
    startRelationships(out);
    for (std::size_t k = 0; k < plan.linkRelations.size(); ++k) {
      std::string storage;
      std::string_view target = ooxmlText(sheet.Hyperlinks.at(plan.linkRelations[k]).Address, storage);
      relationship(out, plan.linkId(k), office + "hyperlink", target, true);
    }
    if (plan.comments) {
      relationship(out, plan.commentsId(), office + "comments", "../comments" + number + ".xml");
      relationship(out, plan.drawingId(), office + "vmlDrawing", "../drawings/vmlDrawing" + number + ".vml");
    }
    if (plan.drawing != 0) {
      relationship(out, plan.drawingPartId(), office + "drawing", "../drawings/drawing" + std::to_string(plan.drawing) + ".xml");
    }
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
