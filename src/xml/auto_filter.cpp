// The AutoFilter of a worksheet as SpreadsheetML holds it: x:AutoFilter over the range of
// the sheet's _FilterDatabase name (R1C1, as the format spells ranges), with each filtered
// column's conditions (two at most, joined by AutoFilterAnd or AutoFilterOr), its top or
// bottom N, or its blanks and non-blanks.

#include <optional>
#include <string>

#include "model/formula_placement.h"
#include "xml/document_parts.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using Criterion = model::CFilterCriterion;

// "Sheet!$A$1:$C$9" (the name's formula) as "R1C1:R9C3"; nothing for what is no range.
std::optional<std::string> r1c1Range(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  std::size_t bang = text.rfind('!');
  if (bang != std::string_view::npos) text.remove_prefix(bang + 1);
  std::string out;
  std::size_t at = 0;
  for (int corner = 0; corner < 2 && at < text.size(); ++corner) {
    if (corner == 1) {
      if (text[at] != ':') return std::nullopt;
      ++at;
      out += ':';
    }
    std::uint32_t col = 0, row = 0;
    if (at < text.size() && text[at] == '$') ++at;
    std::size_t letters = at;
    while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && at - letters < 3) col = col * 26 + (text[at++] - 'A' + 1);
    if (at < text.size() && text[at] == '$') ++at;
    std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 7) row = row * 10 + (text[at++] - '0');
    if (col == 0 || row == 0) return std::nullopt;
    out += "R" + std::to_string(row) + "C" + std::to_string(col);
  }
  if (at != text.size() || out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> filterRange(const CWorkbook& workbook, std::size_t sheetIndex) {
  if (!workbook.formulaLinks) return std::nullopt;
  const std::vector<model::DefinedName>& names = workbook.formulaLinks->names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const model::DefinedName& name = names[i];
    if (name.builtIn && name.name == "_FilterDatabase" && name.sheet == sheetIndex + 1) {
      return r1c1Range(model::storedNameFormula(workbook, i));
    }
  }
  return std::nullopt;
}

const char* operatorName(std::uint8_t comparison) {
  switch (comparison) {
    case Criterion::kLess: return "LessThan";
    case Criterion::kLessOrEqual: return "LessThanOrEqual";
    case Criterion::kGreater: return "GreaterThan";
    case Criterion::kNotEqual: return "DoesNotEqual";
    case Criterion::kGreaterOrEqual: return "GreaterThanOrEqual";
    default: return "Equals";
  }
}

void writeCondition(xmldom::XmlWriter& out, const Criterion& c) {
  out.startElement("AutoFilterCondition");
  out.attribute("x:Operator", c.kind == Criterion::Kind::NonBlanks ? "DoesNotEqual" : operatorName(c.comparison));
  if (c.kind == Criterion::Kind::Number) {
    out.attribute("x:Value", c.number);
  } else if (c.kind == Criterion::Kind::Boolean) {
    out.attribute("x:Value", c.number != 0 ? "TRUE" : "FALSE");
  } else if (c.kind == Criterion::Kind::Text) {
    modelTextAttribute(out, "x:Value", c.text);
  } else {
    out.attribute("x:Value", "");
  }
  out.endElement();
}

void writeColumn(xmldom::XmlWriter& out, const model::CFilterColumn& column) {
  out.startElement("AutoFilterColumn");
  out.attribute("x:Index", static_cast<std::int32_t>(column.column) + 1);
  if (column.topN) {
    out.attribute("x:Type", column.top ? (column.percent ? "TopPercent" : "Top") : (column.percent ? "BottomPercent" : "Bottom"));
    out.attribute("x:Value", static_cast<std::int32_t>(column.count));
  } else if (column.second.kind == Criterion::Kind::None &&
             (column.first.kind == Criterion::Kind::Blanks || column.first.kind == Criterion::Kind::NonBlanks)) {
    out.attribute("x:Type", column.first.kind == Criterion::Kind::Blanks ? "Blanks" : "NonBlanks");
  } else {
    out.attribute("x:Type", "Custom");
    bool both = column.second.kind != Criterion::Kind::None;
    if (both) out.startElement(column.joinWithOr ? "AutoFilterOr" : "AutoFilterAnd");
    writeCondition(out, column.first);
    if (both) {
      writeCondition(out, column.second);
      out.endElement();
    }
  }
  out.endElement();
}

}  // namespace

bool writeAutoFilter(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex) {
  const model::CAutoFilter& filter = workbook.Worksheets.at(sheetIndex).AutoFilter;
  if (!filter.present) return true;
  std::optional<std::string> range = filterRange(workbook, sheetIndex);
  if (!range) return false;
  out.startElement("AutoFilter");
  out.attribute("x:Range", std::string_view(*range));
  out.attribute("xmlns", "urn:schemas-microsoft-com:office:excel");
  for (const model::CFilterColumn& column : filter.columns) {
    if (column.first.kind != Criterion::Kind::None || column.topN) writeColumn(out, column);
  }
  out.endElement();
  return true;
}

}  // namespace qvorn::xml
