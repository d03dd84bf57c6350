/*
 * Writes a sheet's validation rules in two passes. The first turns the formulas of each rule into
 * text and drops the rules that cannot be held; the second writes the survivors. The split is
 * needed because the count attribute comes before the rules and must equal their number.
 * Attributes equal to the format's defaults are left out.
 */
#include "xlsx/data_validation_element.h"

#include <optional>
#include <string>

#include "formula/cell_formula.h"
#include "xlsx/cell_reference.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/package_context.h"
#include "xlsx/rule_names.h"

namespace qvorn::xlsx {

namespace {

using Rule = model::CDataValidation;


// The package's text of a formula; a list given in place is one text whose items the
// binary format separates with zero characters and this format with commas.
std::optional<std::string> formulaText(const CWorkbook& workbook, const FormulaSpelling& spelling, const Rule& rule,
                                       bool second) {
  // An empty result means the rule has no such formula, which is fine; nothing means it cannot be
  // written, and the caller drops the rule.
  std::string decoded = formula::validationFormula(workbook, rule, second);
  if (decoded.empty()) return std::string();
  if (formula::isUndecoded(decoded)) return std::nullopt;
  std::optional<std::string> text = spelling.spell(decoded);
  if (!text) return std::nullopt;
  // Only the first formula can hold a list given in place. The separators are replaced after
  // spelling, so items a, b and c end up as a,b,c within one text.
  if (!second && rule.explicitList()) {
    for (char& c : *text) {
      if (c == '\0') c = ',';
    }
  }
  return text;
}

std::string rangesText(const Rule& rule) {
  std::string out;
  for (const model::CValidationRange& r : rule.ranges) {
    if (!out.empty()) out += ' ';
    out += rangeReference(r.firstRow, r.firstCol, r.lastRow, r.lastCol);
  }
  return out;
}

}  // namespace

void writeDataValidations(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex,
                          std::size_t& leftOut) {
  const model::CDataValidations& group = workbook.Worksheets.at(sheetIndex).DataValidations;
  if (group.rules.empty()) return;
  FormulaSpelling spelling(workbook);
  // Points into the sheet's own rules, which stay unchanged while this runs; the texts are owned
  // here.
  struct Written {
    const Rule* rule;
    std::string formula1, formula2;
  };
  std::vector<Written> written;
  for (const Rule& rule : group.rules) {
    std::optional<std::string> first = formulaText(workbook, spelling, rule, false);
    std::optional<std::string> second = formulaText(workbook, spelling, rule, true);
    // Types beyond the name table are refused here, so the second pass can index it without a
    // check.
    if (!first || !second || rule.type() >= std::size(kValidationTypes)) {
      ++leftOut;
      continue;
    }
    written.push_back({&rule, std::move(*first), std::move(*second)});
  }
  // With every rule dropped there must be no element at all, not one with a count of 0.
  if (written.empty()) return;
  out.startElement("dataValidations");
  out.attribute("count", static_cast<std::int32_t>(written.size()));
  for (const Written& w : written) {
    const Rule& rule = *w.rule;
    out.startElement("dataValidation");
    if (rule.type() != Rule::kAny) out.attribute("type", kValidationTypes[rule.type()]);
    if (rule.errorStyle() != Rule::kStop && rule.errorStyle() < std::size(kErrorStyles)) {
      out.attribute("errorStyle", kErrorStyles[rule.errorStyle()]);
    }
    // Between is the default operator. The table is indexed directly here, without the shift by
    // one that conditional rules need.
    if (rule.comparison() != Rule::kBetween && rule.comparison() < std::size(kRuleOperators)) {
      out.attribute("operator", kRuleOperators[rule.comparison()]);
    }
    if (rule.allowBlank()) out.attribute("allowBlank", "1");
    // The format's flag says the opposite of its name: 1 hides the drop-down.
    if (rule.suppressDropDown()) out.attribute("showDropDown", "1");
    if (rule.showInput()) out.attribute("showInputMessage", "1");
    if (rule.showError()) out.attribute("showErrorMessage", "1");
    auto text = [&](const char* name, const std::string& value) {
      if (!value.empty()) ooxmlAttribute(out, name, value);
    };
    text("errorTitle", rule.errorTitle);
    text("error", rule.error);
    text("promptTitle", rule.promptTitle);
    text("prompt", rule.prompt);
    // The last attribute; it has to come before the formulas, which are child elements.
    out.attribute("sqref", std::string_view(rangesText(rule)));
    for (const std::string* formula : {&w.formula1, &w.formula2}) {
      if (formula->empty()) continue;
      // Told apart by address, not by content, so two equal formulas still get their own element
      // names.
      out.startElement(formula == &w.formula1 ? "formula1" : "formula2");
      ooxmlTextValue(out, *formula);
      out.endElement();
    }
    out.endElement();
  }
  out.endElement();
}

}  // namespace qvorn::xlsx
