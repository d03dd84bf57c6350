/*
 * Writes a sheet's autoFilter element: the range, then a filterColumn for each column with a first
 * criterion or a top-N rule. writeAutoFilter chooses the columns, and writeCriteria tries the
 * forms in turn: top10, filters for blanks or plain values, and customFilters for the rest.
 */
#include "xlsx/auto_filter_element.h"

#include "formula/token_decoder.h"
#include "xlsx/defined_names.h"
#include "xlsx/package_context.h"
#include "xlsx/rule_names.h"

namespace qvorn::xlsx {

namespace {

using Criterion = model::CFilterCriterion;

const char* operatorOf(std::uint8_t comparison) {
  // A comparison outside the table gives "equal" instead of an index past its ends.
  bool known = comparison >= Criterion::kLess && comparison < std::size(kFilterOperators);
  return known ? kFilterOperators[comparison] : "equal";
}

bool isValue(const Criterion& c) {
  return c.kind == Criterion::Kind::Number || c.kind == Criterion::Kind::Text || c.kind == Criterion::Kind::Boolean;
}

std::string valueText(const Criterion& c) {
  if (c.kind == Criterion::Kind::Number) return formula::numberText(c.number);
  // A boolean is held in number, with any value but 0 as true.
  if (c.kind == Criterion::Kind::Boolean) return c.number != 0 ? "TRUE" : "FALSE";
  return c.text;
}

// Equal to values joined by "or", without wildcards: a list of values to show.
bool isValueList(const model::CFilterColumn& column) {
  auto plain = [](const Criterion& c) {
    // A text such as "A*" is not plain, so it goes out as a customFilter.
    return isValue(c) && c.comparison == Criterion::kEqual && c.text.find_first_of("*?") == std::string::npos;
  };
  if (!plain(column.first)) return false;
  // A filters list shows rows that match any of its values, so two values joined by "and" do not
  // qualify.
  return column.second.kind == Criterion::Kind::None || (column.joinWithOr && plain(column.second));
}

void writeCriteria(xmldom::XmlWriter& out, const model::CFilterColumn& column) {
  // Tested first because a top-N column may have no first criterion.
  if (column.topN) {
    out.startElement("top10");
    // Attributes are written only where they differ from the format's defaults, here top on and
    // percent off.
    if (!column.top) out.attribute("top", "0");
    if (column.percent) out.attribute("percent", "1");
    out.attribute("val", static_cast<std::int32_t>(column.count));
    out.endElement();
    return;
  }
  if (column.first.kind == Criterion::Kind::Blanks && column.second.kind == Criterion::Kind::None) {
    out.startElement("filters");
    out.attribute("blank", "1");
    out.endElement();
    return;
  }
  if (isValueList(column)) {
    out.startElement("filters");
    for (const Criterion* c : {&column.first, &column.second}) {
      if (c->kind == Criterion::Kind::None) continue;
      out.startElement("filter");
      ooxmlAttribute(out, "val", valueText(*c));
      out.endElement();
    }
    out.endElement();
    return;
  }
  out.startElement("customFilters");
  // customFilters joins its conditions by "or" unless told otherwise.
  if (!column.joinWithOr && column.second.kind != Criterion::Kind::None) out.attribute("and", "1");
  for (const Criterion* c : {&column.first, &column.second}) {
    if (c->kind == Criterion::Kind::None) continue;
    out.startElement("customFilter");
    // Non-blanks are the cells not equal to a blank.
    if (c->kind == Criterion::Kind::NonBlanks) {
      out.attribute("operator", "notEqual");
      out.attribute("val", " ");
    } else if (c->kind == Criterion::Kind::Blanks) {
      out.attribute("val", "");
    } else {
      // A customFilter without an operator means equal.
      if (c->comparison != Criterion::kEqual) out.attribute("operator", operatorOf(c->comparison));
      ooxmlAttribute(out, "val", valueText(*c));
    }
    out.endElement();
  }
  out.endElement();
}

}  // namespace

void writeAutoFilter(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex) {
  const model::CAutoFilter& filter = workbook.Worksheets.at(sheetIndex).AutoFilter;
  // Both early returns come before startElement, so no half-written element is left behind.
  if (!filter.present) return;
  std::optional<std::string> range = filterDatabaseRange(workbook, sheetIndex);
  if (!range) return;
  out.startElement("autoFilter");
  out.attribute("ref", std::string_view(*range));
  for (const model::CFilterColumn& column : filter.columns) {
    // Without a first criterion the second is not looked at. If all columns are skipped, the
    // element still carries the range.
    if (column.first.kind == Criterion::Kind::None && !column.topN) continue;
    out.startElement("filterColumn");
    out.attribute("colId", static_cast<std::int32_t>(column.column));
    writeCriteria(out, column);
    out.endElement();
  }
  out.endElement();
}

}  // namespace qvorn::xlsx
