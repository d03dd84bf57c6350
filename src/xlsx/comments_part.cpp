// xl/commentsN.xml: the sheet's comments with their one author (the workbook's user
// name, since the model keeps none per comment), and xl/drawings/vmlDrawingN.vml, the
// legacy drawing of the note boxes without which readers do not show them.

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "xlsx/cell_reference.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// An element with attributes of literal text and no content.
void emptyWith(xmldom::XmlWriter& out, std::string_view name, Attributes attributes) {
  out.startElement(name);
  for (auto [attribute, value] : attributes) out.attribute(attribute, value);
  out.endElement();
}

bool placed(const model::CComment& comment) {
  return comment.Row >= 0 && comment.Row <= 0xFFFF && comment.Col >= 0 && comment.Col <= 0xFF;
}

}  // namespace

void writeCommentsPart(PackageContext& context, std::size_t sheetIndex) {
  const model::CWorksheet& sheet = context.workbook.Worksheets.at(sheetIndex);
  std::string name = "xl/comments" + std::to_string(context.sheets[sheetIndex].number) + ".xml";
  writeXmlPart(context, name, [&](xmldom::XmlWriter& out) {
    out.startElement("comments");
    out.attribute("xmlns", kMainNamespace);
    out.startElement("authors");
    out.startElement("author");
    ooxmlTextValue(out, context.workbook.UserName);
    out.endElement();
    out.endElement();
    out.startElement("commentList");
    for (std::size_t i = 0; i < sheet.Comments.size(); ++i) {
      const model::CComment& comment = sheet.Comments.at(i);
      if (!placed(comment)) continue;
      out.startElement("comment");
      out.attribute("ref", std::string_view(cellReference(static_cast<std::uint32_t>(comment.Row),
                                                          static_cast<std::uint32_t>(comment.Col))));
      out.attribute("authorId", 0);
      out.startElement("text");
      out.startElement("r");
      out.startElement("t");
      out.attribute("xml:space", "preserve");
      ooxmlTextValue(out, comment.Text);
      out.endElement();
      out.endElement();
      out.endElement();
      out.endElement();
    }
    out.endElement();
    out.endElement();
  });
}

void writeVmlDrawingPart(PackageContext& context, std::size_t sheetIndex) {
  const model::CWorksheet& sheet = context.workbook.Worksheets.at(sheetIndex);
  std::size_t number = context.sheets[sheetIndex].number;
  std::string name = "xl/drawings/vmlDrawing" + std::to_string(number) + ".vml";
  writeXmlPart(context, name, [&](xmldom::XmlWriter& out) {
    out.startElement("xml");
    out.attribute("xmlns:v", "urn:schemas-microsoft-com:vml");
    out.attribute("xmlns:o", "urn:schemas-microsoft-com:office:office");
    out.attribute("xmlns:x", "urn:schemas-microsoft-com:office:excel");
    out.startElement("o:shapelayout");
    out.attribute("v:ext", "edit");
    emptyWith(out, "o:idmap", {{"v:ext", "edit"}, {"data", std::to_string(number)}});
    out.endElement();
    out.startElement("v:shapetype");
    out.attribute("id", "_x0000_t202");
    out.attribute("coordsize", "21600,21600");
    out.attribute("o:spt", "202");
    out.attribute("path", "m,l,21600r21600,l21600,xe");
    emptyWith(out, "v:stroke", {{"joinstyle", "miter"}});
    emptyWith(out, "v:path", {{"gradientshapeok", "t"}, {"o:connecttype", "rect"}});
    out.endElement();
    std::int64_t shape = static_cast<std::int64_t>(number) * 1024;
    for (std::size_t i = 0; i < sheet.Comments.size(); ++i) {
      const model::CComment& comment = sheet.Comments.at(i);
      if (!placed(comment)) continue;
      out.startElement("v:shape");
      out.attribute("id", std::string_view("_x0000_s" + std::to_string(++shape)));
      out.attribute("type", "#_x0000_t202");
      out.attribute("style", "position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;"
                             "z-index:1;visibility:hidden");
      out.attribute("fillcolor", "#ffffe1");
      out.attribute("o:insetmode", "auto");
      emptyWith(out, "v:fill", {{"color2", "#ffffe1"}});
      emptyWith(out, "v:shadow", {{"on", "t"}, {"color", "black"}, {"obscured", "t"}});
      emptyWith(out, "v:path", {{"o:connecttype", "none"}});
      out.startElement("v:textbox");
      out.attribute("style", "mso-direction-alt:auto");
      out.emptyElement("div");
      out.endElement();
      out.startElement("x:ClientData");
      out.attribute("ObjectType", "Note");
      out.emptyElement("x:MoveWithCells");
      out.emptyElement("x:SizeWithCells");
      std::int32_t row = comment.Row, col = comment.Col;
      std::string anchor = std::to_string(col + 1) + ", 15, " + std::to_string(std::max(0, row - 1)) + ", 10, " +
                           std::to_string(col + 3) + ", 15, " + std::to_string(row + 3) + ", 4";
      out.textElement("x:Anchor", std::string_view(anchor));
      out.textElement("x:AutoFill", "False");
      out.textElement("x:Row", row);
      out.textElement("x:Column", col);
      out.endElement();
      out.endElement();
    }
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
