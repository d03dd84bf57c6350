#include "sheet_parts.h"

#include <mutex>

#include "formula/cell_formula.h"
#include "model/worksheet_selection.h"
#include "xlsx/defined_names.h"
#include "xlsx/rule_names.h"

namespace qvorn::python {

namespace {

using Criterion = model::CFilterCriterion;

py::object text(std::string_view modelText) { return py::reinterpret_steal<py::object>(modelTextToPython(modelText)); }

std::size_t positionOf(const PySheet& s) {
  const auto& sheets = s.book->workbook().Worksheets;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (&sheets.at(i) == s.sheet.get()) return i;
  }
  return sheets.size();
}

py::object criterionOf(const Criterion& c) {
  static const char* const kKinds[] = {"none", "number", "text", "boolean", "error", "blanks", "non-blanks"};
  static const char* const kComparisons[] = {"", "<", "=", "<=", ">", "<>", ">="};
  if (c.kind == Criterion::Kind::None) return py::none();
  py::dict d;
  d["kind"] = kKinds[static_cast<int>(c.kind)];
  d["comparison"] = c.comparison < std::size(kComparisons) ? kComparisons[c.comparison] : "";
  if (c.kind == Criterion::Kind::Text) d["value"] = text(c.text);
  if (c.kind == Criterion::Kind::Number) d["value"] = c.number;
  if (c.kind == Criterion::Kind::Boolean) d["value"] = c.number != 0;
  if (c.kind == Criterion::Kind::Error) d["value"] = static_cast<int>(c.number);
  return d;
}

}  // namespace

py::object autoFilterOf(const PySheet& s) {
  std::lock_guard lock(s.book->mutex);
  const model::CAutoFilter& filter = s.sheet->AutoFilter;
  if (!filter.present) return py::none();
  py::dict d;
  std::size_t position = positionOf(s);
  std::optional<std::string> range = position < s.book->workbook().Worksheets.size()
                                         ? xlsx::filterDatabaseRange(s.book->workbook(), position)
                                         : std::nullopt;
  d["range"] = range ? text(*range) : py::none();
  d["buttons"] = filter.buttons;
  d["filtering"] = filter.filtering;
  py::list columns;
  for (const model::CFilterColumn& c : filter.columns) {
    py::dict column;
    column["column"] = c.column;
    if (c.topN) {
      column["top_n"] = py::make_tuple(c.top ? "top" : "bottom", c.count, c.percent ? "percent" : "items");
    } else {
      column["criteria"] = py::make_tuple(criterionOf(c.first), criterionOf(c.second));
      column["join"] = c.joinWithOr ? "or" : "and";
    }
    columns.append(column);
  }
  d["columns"] = columns;
  return d;
}

py::list dataValidationsOf(const PySheet& s) {
  static const char* const kTypes[] = {"any", "whole", "decimal", "list", "date", "time", "text_length", "custom"};
  static const char* const kOperators[] = {"between", "not_between", "equal", "not_equal", "greater",
                                           "less", "greater_or_equal", "less_or_equal"};
  static const char* const kStyles[] = {"stop", "warning", "information"};
  std::lock_guard lock(s.book->mutex);
  const CWorkbook& book = s.book->workbook();
  py::list rules;
  for (const model::CDataValidation& r : s.sheet->DataValidations.rules) {
    py::dict d;
    d["type"] = r.type() < std::size(kTypes) ? kTypes[r.type()] : "any";
    d["operator"] = r.comparison() < std::size(kOperators) ? kOperators[r.comparison()] : "between";
    d["error_style"] = r.errorStyle() < std::size(kStyles) ? kStyles[r.errorStyle()] : "stop";
    d["formula1"] = text(formula::validationFormula(book, r, false));
    d["formula2"] = text(formula::validationFormula(book, r, true));
    std::vector<model::CSelectionRange> ranges;
    for (const model::CValidationRange& range : r.ranges) {
      ranges.push_back({range.firstRow, range.lastRow, range.firstCol, range.lastCol});
    }
    d["ranges"] = text(model::selectionText(ranges));
    d["in_place_list"] = r.explicitList();
    d["allow_blank"] = r.allowBlank();
    d["show_input"] = r.showInput();
    d["show_error"] = r.showError();
    d["prompt_title"] = text(r.promptTitle);
    d["prompt"] = text(r.prompt);
    d["error_title"] = text(r.errorTitle);
    d["error"] = text(r.error);
    rules.append(d);
  }
  return rules;
}

namespace {

const char* typeName(std::uint8_t type) {
  switch (type) {
    case model::CConditionalRule::kFormula: return "formula";
    case model::CConditionalRule::kColorScale: return "color_scale";
    case model::CConditionalRule::kDataBar: return "data_bar";
    case model::CConditionalRule::kIconSet: return "icon_set";
    default: return "cell_value";
  }
}

// A colour scale's, data bar's or icon set's thresholds as (kind, number or formula text or
// None, greater or equal) and its colours as colour texts (model::colorText).
void addByValue(py::dict& d, const CWorkbook& book, const model::CValidationRange& at, const model::CConditionalRule& r) {
  static const char* const kKinds[] = {"", "num", "min", "max", "percent", "percentile", "", "formula"};
  auto values = [&](const std::vector<model::CConditionValue>& list) {
    py::list out;
    for (const model::CConditionValue& v : list) {
      py::object value = py::none();
      if (!v.formula.empty()) {
        model::CConditionalRule holder;
        holder.formula1 = v.formula;
        value = text(formula::conditionFormulaAt(book, holder, false, at.firstRow, at.firstCol));
      } else if (v.kind != model::CConditionValue::kMin && v.kind != model::CConditionValue::kMax) {
        value = py::float_(v.number);
      }
      out.append(py::make_tuple(v.kind < std::size(kKinds) ? kKinds[v.kind] : "", value, v.greaterOrEqual));
    }
    return out;
  };
  py::list colors;
  if (r.type == model::CConditionalRule::kColorScale) {
    d["values"] = values(r.colorScale.values);
    for (const model::CExtendedColor& c : r.colorScale.colors) colors.append(model::colorText(c));
    d["colors"] = colors;
  } else if (r.type == model::CConditionalRule::kDataBar) {
    d["values"] = values({r.dataBar.low, r.dataBar.high});
    colors.append(model::colorText(r.dataBar.color));
    d["colors"] = colors;
    d["min_length"] = r.dataBar.minLength;
    d["max_length"] = r.dataBar.maxLength;
    d["show_value"] = r.dataBar.showValue;
  } else {
    d["values"] = values(r.iconSet.values);
    d["icon_set"] = r.iconSet.set;
    d["reverse"] = r.iconSet.reverse;
    d["show_value"] = r.iconSet.showValue;
  }
}

}  // namespace

py::list conditionalFormatsOf(const PySheet& s) {
  static const char* const kOperators[] = {"", "between", "not_between", "equal", "not_equal", "greater",
                                           "less", "greater_or_equal", "less_or_equal"};
  std::lock_guard lock(s.book->mutex);
  const CWorkbook& book = s.book->workbook();
  auto flag = [](std::int8_t value) -> py::object {
    if (value < 0) return py::none();
    return py::bool_(value != 0);
  };
  py::list formats;
  for (const model::CConditionalFormat& f : s.sheet->ConditionalFormats) {
    std::vector<model::CSelectionRange> ranges;
    for (const model::CValidationRange& r : f.ranges) ranges.push_back({r.firstRow, r.lastRow, r.firstCol, r.lastCol});
    py::list rules;
    for (const model::CConditionalRule& r : f.rules) {
      py::dict d;
      d["type"] = typeName(r.type);
      d["operator"] = r.comparison < std::size(kOperators) && r.comparison != 0 ? py::object(py::str(kOperators[r.comparison]))
                                                                               : py::object(py::none());
      // Seen from the first range's first cell, as the dump and .xlsx give them.
      const model::CValidationRange at = f.ranges.empty() ? f.bound : f.ranges.front();
      d["formula1"] = text(formula::conditionFormulaAt(book, r, false, at.firstRow, at.firstCol));
      d["formula2"] = text(formula::conditionFormulaAt(book, r, true, at.firstRow, at.firstCol));
      d["bold"] = flag(r.style.bold);
      d["italic"] = flag(r.style.italic);
      d["strike"] = flag(r.style.strike);
      d["font_color_index"] = r.style.fontColor == model::CConditionalStyle::kNoColor
                                  ? py::object(py::none())
                                  : py::object(py::int_(r.style.fontColor));
      d["fill_pattern"] = r.style.patternSet ? py::object(py::int_(r.style.pattern)) : py::object(py::none());
      if (r.byValue()) addByValue(d, book, at, r);
      // Excel 2007's formula rule kinds by their .xlsx names ("top10", "containsText", ...).
      d["kind"] = r.kind != 0 && r.kind < std::size(xlsx::kRuleKinds) ? py::object(py::str(xlsx::kRuleKinds[r.kind]))
                                                                      : py::object(py::none());
      rules.append(d);
    }
    py::dict format;
    format["ranges"] = text(model::selectionText(ranges));
    format["rules"] = rules;
    formats.append(format);
  }
  return formats;
}

py::dict richTextRunsOf(const PySheet& s) {
  std::lock_guard lock(s.book->mutex);
  const SharedStringTable& strings = s.book->workbook().strings();
  py::dict out;
  if (!strings.hasRichText()) return out;
  s.sheet->Cells.store.forEachCell([&](const model::CellView& cell) {
    if (cell.type() != model::xlCellTypeString || cell.valueType() != automation::VT_UI4) return;
    const std::vector<TextRun>* runs = strings.runsAt(static_cast<std::uint32_t>(cell.valueBits()));
    if (runs == nullptr) return;
    py::list pairs;
    for (const TextRun& run : *runs) pairs.append(py::make_tuple(run.start, run.font));
    out[py::make_tuple(cell.row(), cell.col())] = pairs;
  });
  return out;
}

}  // namespace qvorn::python
