#include "xlsx/chart_part.h"

namespace qvorn::xlsx {

namespace {
constexpr std::string_view kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
}

// For now a chart space with an empty plot area: the chart's content is yet to be written.
void writeChartPart(PackageContext& context, std::string_view partName, const model::CChart& /*chart*/) {
  writeXmlPart(context, partName, [](xmldom::XmlWriter& out) {
    out.startElement("c:chartSpace");
    out.attribute("xmlns:c", kChartNamespace);
    out.startElement("c:chart");
    out.startElement("c:plotArea");
    out.emptyElement("c:layout");
    out.endElement();
    out.endElement();
    out.endElement();
  });
}

}  // namespace qvorn::xlsx
