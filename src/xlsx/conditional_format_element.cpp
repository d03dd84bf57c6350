/*
 * Turns a sheet's conditional rules into conditionalFormatting elements and the whole workbook's
 * rule styles into one dxfs list. The two public functions do not call each other but share a
 * numbering: both go through sheets, formats and rules in the same order, and a rule's place in
 * that order is its dxfId. A rule's formulas become text before anything of it is written, so a
 * refused rule leaves no half-written element. Colour scales, data bars and icon sets go through
 * thresholdTexts and writeByValueRule; other rules get a cfRule with a dxfId and up to two
 * formulas.
 */
#include "xlsx/conditional_format_element.h"

#include <optional>
#include <string>

#include "formula/cell_formula.h"
#include "model/palette.h"
#include "xlsx/cell_reference.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/package_context.h"
#include "xlsx/style_names.h"
#include "xlsx/rule_names.h"

namespace qvorn::xlsx {

namespace {

using Rule = model::CConditionalRule;
using Style = model::CConditionalStyle;

// A rule's formulas as the package holds them: relative to the first cell of the format's
// first range, where BIFF8 takes the bounding range's; the tokens' offsets (ptgRefN, as
// Excel writes them) say the same from either cell.


std::optional<std::string> formulaText(const CWorkbook& workbook, const FormulaSpelling& spelling,
                                       const model::CConditionalFormat& format, const Rule& rule, bool second) {
  // The format must have a range; writeConditionalFormats skips those without one before it gets
  // here. The result has three cases: text, an empty string for a formula that is not there, and
  // nothing for one that cannot be written, which makes the caller drop the rule.
  const model::CValidationRange& first = format.ranges.front();
  std::string decoded = formula::conditionFormulaAt(workbook, rule, second, first.firstRow, first.firstCol);
  if (decoded.empty()) return std::string();
  if (formula::isUndecoded(decoded)) return std::nullopt;
  return spelling.spell(decoded);
}

// With 2, 0 and 3 rules on three sheets, index 2 gives 2, the dxfId of the third sheet's first
// rule. An index equal to the number of sheets gives the total, here 5.
std::size_t rulesBefore(const CWorkbook& workbook, std::size_t sheetIndex) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < sheetIndex; ++i) {
    for (const model::CConditionalFormat& format : workbook.Worksheets.at(i).ConditionalFormats) count += format.rules.size();
  }
  return count;
}

// A negative value means the style does not set the property, so nothing is written. 0 switches it
// off, as in <b val="0"/>, and a positive value gives the bare <b/>, which means on.
void writeFlag(xmldom::XmlWriter& out, std::string_view element, std::int8_t value) {
  if (value < 0) return;
  out.startElement(element);
  if (value == 0) out.attribute("val", "0");
  out.endElement();
}

void writeFont(xmldom::XmlWriter& out, const Style& s) {
  out.startElement("font");
  writeFlag(out, "b", s.bold);
  writeFlag(out, "i", s.italic);
  writeFlag(out, "strike", s.strike);
  if (s.underline >= 0) {
    out.startElement("u");
    switch (s.underline) {
      case 0: out.attribute("val", "none"); break;
      case 2: out.attribute("val", "double"); break;
      case 0x21: out.attribute("val", "singleAccounting"); break;
      case 0x22: out.attribute("val", "doubleAccounting"); break;
      default: break;  // single is the default value
    }
    out.endElement();
  }
  // Tested before the general case, which would otherwise mask the automatic colour to its low 15
  // bits and write it as a palette index.
  if (s.fontColor == model::ColorPalette::kAutomaticFont) {
    out.startElement("color");
    out.attribute("auto", "1");
    out.endElement();
  } else if (s.fontColor != Style::kNoColor) {
    writeIndexedColor(out, "color", static_cast<std::int32_t>(s.fontColor & 0x7FFF));
  }
  out.endElement();
}

void writeFill(xmldom::XmlWriter& out, const Style& s) {
  out.startElement("fill");
  out.startElement("patternFill");
  // A pattern number beyond the table drops only the attribute; the colours are still written.
  if (s.patternSet && s.pattern < std::size(kPatterns)) out.attribute("patternType", kPatterns[s.pattern]);
  if (s.foreSet) writeIndexedColor(out, "fgColor", s.fore);
  if (s.backSet) writeIndexedColor(out, "bgColor", s.back);
  out.endElement();
  out.endElement();
}

void writeBorder(xmldom::XmlWriter& out, const Style& s) {
  static constexpr const char* kSides[] = {"left", "right", "top", "bottom"};
  out.startElement("border");
  for (std::size_t side = 0; side < 4; ++side) {
    const model::CConditionalBorder& b = s.borders[side];
    if (!b.set) continue;
    out.startElement(kSides[side]);
    // A side that is set with style 0 is still written, as an empty element, so it differs from a
    // side that is not set, which is absent.
    if (b.style != 0 && b.style < std::size(kLineStyles)) {
      out.attribute("style", kLineStyles[b.style]);
      writeIndexedColor(out, "color", b.color);
    }
    out.endElement();
  }
  out.endElement();
}

// The settings of Excel 2007's formula rule kinds, where they differ from the defaults.
void writeKindSettings(xmldom::XmlWriter& out, const Rule& rule) {
  // The table is read without a range check: the one caller passes only rules whose kind it has
  // already found inside kRuleKinds.
  const std::string_view kind = kRuleKinds[rule.kind];
  if (kind == "top10") {
    if (rule.percent) out.attribute("percent", "1");
    if (rule.bottom) out.attribute("bottom", "1");
    out.attribute("rank", rule.rank);
  } else if (kind == "aboveAverage") {
    // The format's aboveAverage is true by default, so only the opposite is written.
    if (rule.belowAverage) out.attribute("aboveAverage", "0");
    if (rule.equalAverage) out.attribute("equalAverage", "1");
    if (rule.stdDev != 0) out.attribute("stdDev", rule.stdDev);
  } else if (rule.kind >= 3 && rule.kind <= 6) {
    // Kinds 3 to 6 take entries 0 to 3 of the operator table, so kind 5 reads entry 2.
    out.attribute("operator", kTextOperators[rule.kind - 3]);
    ooxmlAttribute(out, "text", rule.text);
  } else if (kind == "timePeriod" && rule.timePeriod < std::size(kTimePeriods)) {
    out.attribute("timePeriod", kTimePeriods[rule.timePeriod]);
  }
}

// Leaves the element open for the rules; the caller ends it after the format's last rule.
void startFormat(xmldom::XmlWriter& out, const model::CConditionalFormat& format) {
  out.startElement("conditionalFormatting");
  std::string ranges;
  for (const model::CValidationRange& r : format.ranges) {
    if (!ranges.empty()) ranges += ' ';
    ranges += rangeReference(r.firstRow, r.firstCol, r.lastRow, r.lastCol);
  }
  out.attribute("sqref", std::string_view(ranges));
}

// A threshold's formula seen from the first range's first cell; empty for none (a number,
// the lowest, the highest); nothing when it does not decode.
std::optional<std::string> valueText(const CWorkbook& workbook, const FormulaSpelling& spelling,
                                     const model::CConditionalFormat& format, const model::CConditionValue& v) {
  // A kind beyond the table or with an empty name there refuses the whole rule. This check is also
  // what lets writeByValueRule index the same table freely.
  if (v.kind >= std::size(kConditionValueKinds) || *kConditionValueKinds[v.kind] == '\0') return std::nullopt;
  if (!v.formula.empty()) {
    // formulaText reads its formula from a rule, so the threshold's tokens are lent to a blank one
    // as its first formula. A threshold that has tokens but yields no text is refused rather than
    // written as a number.
    Rule holder;
    holder.formula1 = v.formula;
    std::optional<std::string> text = formulaText(workbook, spelling, format, holder, false);
    if (!text || text->empty()) return std::nullopt;
    return text;
  }
  return std::string();
}

// The pointers lead into `rule`, which must outlive them. thresholdTexts and writeByValueRule both
// take their order from here, and that is what pairs texts[i] with the i-th threshold.
std::vector<const model::CConditionValue*> valuesOf(const Rule& rule) {
  std::vector<const model::CConditionValue*> values;
  if (rule.type == Rule::kColorScale) {
    for (const model::CConditionValue& v : rule.colorScale.values) values.push_back(&v);
  } else if (rule.type == Rule::kIconSet) {
    for (const model::CConditionValue& v : rule.iconSet.values) values.push_back(&v);
  } else {
    values = {&rule.dataBar.low, &rule.dataBar.high};
  }
  return values;
}

// The formulas of a rule's thresholds, or nothing when one does not decode.
std::optional<std::vector<std::string>> thresholdTexts(const CWorkbook& workbook, const FormulaSpelling& spelling,
                                                       const model::CConditionalFormat& format, const Rule& rule) {
  std::vector<std::string> texts;
  for (const model::CConditionValue* v : valuesOf(rule)) {
    std::optional<std::string> text = valueText(workbook, spelling, format, *v);
    if (!text) return std::nullopt;
    texts.push_back(std::move(*text));
  }
  if (texts.empty()) return std::nullopt;
  return texts;
}

// A colour scale, data bar or icon set rule with its thresholds' formulas.
void writeByValueRule(xmldom::XmlWriter& out, const Rule& rule, const std::vector<std::string>& texts, std::int32_t& priority) {
  // Writes the thresholds inside whichever element is open. A formula's text wins over the number;
  // without one, the lowest and highest kinds get no val at all, as they have no number to give.
  auto values = [&] {
    std::size_t i = 0;
    for (const model::CConditionValue* v : valuesOf(rule)) {
      out.startElement("cfvo");
      out.attribute("type", kConditionValueKinds[v->kind]);
      if (!texts[i].empty()) {
        out.attribute("val", std::string_view(texts[i]));
      } else if (v->kind != model::CConditionValue::kMin && v->kind != model::CConditionValue::kMax) {
        out.attribute("val", v->number);
      }
      if (!v->greaterOrEqual) out.attribute("gte", "0");
      out.endElement();
      ++i;
    }
  };
  out.startElement("cfRule");
  out.attribute("type", rule.type == Rule::kColorScale ? "colorScale" : rule.type == Rule::kDataBar ? "dataBar" : "iconSet");
  out.attribute("priority", priority++);
  if (rule.type == Rule::kColorScale) {
    out.startElement("colorScale");
    values();
    // The schema wants all cfvo elements before the colours, so this loop must stay after
    // values().
    for (const model::CExtendedColor& color : rule.colorScale.colors) writeExtendedColor(out, "color", color);
  } else if (rule.type == Rule::kDataBar) {
    const model::CDataBar& bar = rule.dataBar;
    out.startElement("dataBar");
    // 10 and 90 are the format's default lengths and are left out.
    if (bar.minLength != 10) out.attribute("minLength", bar.minLength);
    if (bar.maxLength != 90) out.attribute("maxLength", bar.maxLength);
    if (!bar.showValue) out.attribute("showValue", "0");
    values();
    writeExtendedColor(out, "color", bar.color);
  } else {
    const model::CIconSet& set = rule.iconSet;
    out.startElement("iconSet");
    if (set.set != model::CIconSet::kTrafficLights && set.set < std::size(kIconSets)) out.attribute("iconSet", kIconSets[set.set]);
    if (!set.showValue) out.attribute("showValue", "0");
    if (set.reverse) out.attribute("reverse", "1");
    values();
  }
  out.endElement();
  out.endElement();
}

}  // namespace

void writeConditionalFormats(xmldom::XmlWriter& out, const CWorkbook& workbook, std::size_t sheetIndex,
                             std::size_t& leftOut) {
  const std::vector<model::CConditionalFormat>& formats = workbook.Worksheets.at(sheetIndex).ConditionalFormats;
  if (formats.empty()) return;
  FormulaSpelling spelling(workbook);
  std::size_t dxf = rulesBefore(workbook, sheetIndex);
  // Counts only the rules written, so a dropped rule leaves no gap, unlike dxfId. It runs on
  // through all formats of the sheet.
  std::int32_t priority = 1;
  for (const model::CConditionalFormat& format : formats) {
    // The element is started by the first rule that can be written, so a format whose rules are
    // all dropped leaves no empty conditionalFormatting.
    bool started = false;
    for (const Rule& rule : format.rules) {
      // Taken before any check can skip the rule, because writeDifferentialFormats writes a dxf
      // for dropped and by-value rules too. If the sheet's first rule is dropped, its second still
      // gets the start number plus 1.
      std::size_t dxfId = dxf++;
      if (format.ranges.empty()) {
        ++leftOut;
        continue;
      }
      if (rule.byValue()) {
        std::optional<std::vector<std::string>> texts = thresholdTexts(workbook, spelling, format, rule);
        if (!texts) {
          ++leftOut;
          continue;
        }
        if (!started) startFormat(out, format);
        started = true;
        writeByValueRule(out, rule, *texts, priority);
        continue;
      }
      std::optional<std::string> first = formulaText(workbook, spelling, format, rule, false);
      std::optional<std::string> second = formulaText(workbook, spelling, format, rule, true);
      bool cellIs = rule.type == Rule::kCellValue;
      bool comparable = !cellIs || (rule.comparison >= Rule::kBetween && rule.comparison <= Rule::kLessOrEqual);
      // A missing first formula is accepted only for a rule with a kind of its own, such as one
      // described by its rank; a plain expression or comparison would have nothing to test.
      if (!first || !second || (first->empty() && rule.kind == 0) || !comparable) {
        ++leftOut;
        continue;
      }
      if (!started) startFormat(out, format);
      started = true;
      out.startElement("cfRule");
      bool kind = !cellIs && rule.kind != 0 && rule.kind < std::size(kRuleKinds);
      out.attribute("type", cellIs ? "cellIs" : kind ? kRuleKinds[rule.kind] : "expression");
      out.attribute("dxfId", static_cast<std::int32_t>(dxfId));
      out.attribute("priority", priority++);
      // The rule's comparison is one higher than its table position, so comparison 3 reads entry
      // 2. The check on `comparable` has already refused other values.
      if (cellIs) out.attribute("operator", kRuleOperators[rule.comparison - 1]);
      if (kind) writeKindSettings(out, rule);
      for (const std::string* text : {&*first, &*second}) {
        if (text->empty()) continue;
        out.startElement("formula");
        ooxmlTextValue(out, *text);
        out.endElement();
      }
      out.endElement();
    }
    if (started) out.endElement();
  }
}

void writeDifferentialFormats(xmldom::XmlWriter& out, const CWorkbook& workbook) {
  // Must equal the number of dxf elements written below, which holds because both count every rule
  // of every sheet.
  std::size_t count = rulesBefore(workbook, workbook.Worksheets.size());
  out.startElement("dxfs");
  out.attribute("count", static_cast<std::int32_t>(count));
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    for (const model::CConditionalFormat& format : workbook.Worksheets.at(i).ConditionalFormats) {
      for (const Rule& rule : format.rules) {
        const Style& s = rule.style;
        // Written even when the style sets nothing: an empty dxf keeps the place, and without it
        // all later dxfIds would point to the wrong style.
        out.startElement("dxf");
        if (s.hasFont) writeFont(out, s);
        if (s.hasFill) writeFill(out, s);
        if (s.hasBorders) writeBorder(out, s);
        out.endElement();
      }
    }
  }
  out.endElement();
}

}  // namespace qvorn::xlsx
