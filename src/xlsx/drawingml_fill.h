#pragma once

// DrawingML's colours as the drawing and chart parts write them.

#include <cstdint>
#include <string>

#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

// 0xRRGGBB as "RRGGBB".
std::string hexColor(std::uint32_t rgb);

// <a:solidFill><a:srgbClr val="RRGGBB"/></a:solidFill>
void solidFill(xmldom::XmlWriter& out, std::uint32_t rgb);

}  // namespace qvorn::xlsx
