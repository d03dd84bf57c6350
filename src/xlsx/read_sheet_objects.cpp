/*
 * Turns the start, end and text events of a worksheet's elements into its tab colour, sheet
 * protection, AutoFilter, data validations and conditional formats. start() dispatches on the
 * element's name and on flags set by the enclosing element, and end() clears those flags, so
 * events must come in document order. Tab, protection and filter settings go straight to sheet_,
 * while validation and conditional rules gather in work_ with their formulas still as text. That
 * text runs through collecting_, which start() points at a field of the newest rule, text()
 * appends to and end() decodes and releases.
 */
#include "xlsx/read_sheet_objects.h"

#include <algorithm>
#include <cmath>

#include "model/cell_store.h"
#include "model/palette.h"
#include "xlsx/cell_reference.h"
#include "xlsx/read_style_values.h"
#include "xlsx/sheet_protection_actions.h"
#include "xlsx/rule_names.h"

namespace qvorn::xlsx {

namespace {

using Criterion = model::CFilterCriterion;
using Rule = model::CDataValidation;

constexpr std::uint32_t kModelRows = model::CCellStore::kRows;
constexpr std::uint32_t kModelCols = model::CCellStore::kCols;
constexpr std::size_t kMaxFilterColumns = kModelCols;  // one per column of the grid
constexpr std::size_t kMaxValidations = 65534;         // what a binary file's DVAL counts
constexpr std::size_t kMaxRanges = 4096;               // ranges of one rule
constexpr std::size_t kMaxFormula = 8192;              // bytes of a rule's formula, as Excel allows
constexpr std::size_t kMaxConditions = 65535;          // conditional formats of a sheet: BIFF8 counts them in 16 bits
constexpr std::size_t kMaxConditionRules = 65535;      // rules of one format, likewise

// The position of `value` in `names`, or `fallback`.
template <std::size_t N>
std::uint8_t indexOf(std::string_view value, const char* const (&names)[N], std::uint8_t fallback) {
  // The position found is itself the stored code, so reordering a name table changes what the
  // model receives.
  for (std::size_t i = 0; i < N; ++i) {
    if (value == names[i]) return static_cast<std::uint8_t>(i);
  }
  return fallback;
}

// The ranges of a space-separated list, cut to the model's grid; true when a range lay past it.
bool rangesOf(std::string_view sqref, std::vector<model::CValidationRange>& ranges) {
  bool pastGrid = false;
  while (!sqref.empty() && ranges.size() < kMaxRanges) {
    std::size_t space = sqref.find(' ');
    std::string_view piece = sqref.substr(0, space);
    sqref = space == std::string_view::npos ? std::string_view() : sqref.substr(space + 1);
    auto range = parseRangeReference(piece);
    // A piece that does not parse is skipped without counting as past the grid, so callers do not
    // warn about it.
    if (!range) continue;
    if (range->first.row >= kModelRows || range->first.col >= kModelCols) {
      pastGrid = true;
      continue;
    }
    // Only the end corner can still lie outside here. It is pulled back to the last row and column
    // before narrowing, and a range cut this way leaves pastGrid false.
    ranges.push_back({static_cast<std::uint16_t>(range->first.row),
                      static_cast<std::uint16_t>(std::min(range->last.row, kModelRows - 1)),
                      static_cast<std::uint16_t>(range->first.col),
                      static_cast<std::uint16_t>(std::min(range->last.col, kModelCols - 1))});
  }
  return pastGrid;
}

}  // namespace

// The order of the tests matters: skipped content is dropped first, then an open AutoFilter takes
// every element until it closes, and only then do the sheet-level names apply.
void SheetObjectsReader::start(std::string_view name, const Attributes& a) {
  if (name == "extLst" || name == "customSheetView") {
    // A depth rather than a flag, so that an extLst closing inside a customSheetView does not end
    // the skip. A custom view can hold an autoFilter of its own, which would otherwise replace the
    // sheet's.
    ++skipped_;
    return;
  }
  if (skipped_ > 0) return;
  if (inFilter_) {
    if (name == "filterColumn") {
      filterColumn(a);
    } else if (column_ != nullptr) {
      if (name == "filters") {
        // The blank entry uses up the first of the column's two criteria. With blank="1" and one
        // filter of "5", first becomes Blanks, criteria_ is 1, the join turns to "or", and second
        // becomes the number 5.
        if (booleanAttribute(a.get("blank"))) filterValue({}, Criterion::kEqual, true);
      } else if (name == "filter") {
        // Values of a list are shown when the cell holds either.
        if (criteria_ == 1) column_->joinWithOr = true;
        filterValue(a.get("val"), Criterion::kEqual, false);
      } else if (name == "customFilters") {
        // An absent "and" reads as false, so two custom criteria are joined with "or" unless the
        // part says otherwise.
        column_->joinWithOr = !booleanAttribute(a.get("and"));
      } else if (name == "customFilter") {
        std::uint8_t comparison = indexOf(a.get("operator"), kFilterOperators, Criterion::kEqual);
        // Table position 0 is folded into equality, the same result an unknown operator gets from
        // the fallback.
        if (comparison == 0) comparison = Criterion::kEqual;
        filterValue(a.get("val"), comparison, a.get("val").empty());
      } else if (name == "top10") {
        column_->topN = true;
        column_->top = booleanAttribute(a.get("top"), true);
        column_->percent = booleanAttribute(a.get("percent"));
        // Clamped while still 64 bits wide, so a large value cannot wrap when narrowed: 70000
        // becomes 500, not 4464.
        column_->count = static_cast<std::uint16_t>(std::clamp<std::int64_t>(integerAttribute(a.get("val")), 0, 500));
      }
    }
    return;
  }
  if (name == "sheetPr") {
    // autoFilter() sets its fields one by one instead of assigning a fresh object, so this flag
    // survives when that element follows.
    sheet_.AutoFilter.filtering = booleanAttribute(a.get("filterMode"));
  } else if (name == "tabColor") {
    tabColor(a);
  } else if (name == "sheetProtection") {
    protection(a);
  } else if (name == "autoFilter") {
    autoFilter(a);
  } else if (name == "dataValidations") {
    model::CDataValidations& group = sheet_.DataValidations;
    group.present = true;
    group.flags = booleanAttribute(a.get("disablePrompts")) ? 1 : 0;
    group.boxLeft = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("xWindow")), 0, 0x7FFFFFFF));
    group.boxTop = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("yWindow")), 0, 0x7FFFFFFF));
  } else if (name == "dataValidation") {
    validation(a);
  } else if (name == "conditionalFormatting") {
    conditionalFormat(a);
  } else if (name == "cfRule") {
    conditionRule(a);
  } else if (inCondition_ && (name == "colorScale" || name == "dataBar" || name == "iconSet" || name == "cfvo" ||
                              name == "color")) {
    // inCondition_ guarantees that a condition and a rule exist for byValue to take with back().
    // After a rejected cfRule it is false, so the children do not alter the previous rule.
    byValue(name, a);
  } else if (name == "formula" && inCondition_) {
    SheetWork::ConditionRule& r = work_.conditions.back().rules.back();
    // The first empty slot takes the text: for a rule with formulas 1 and 10, formula1 gets "1",
    // the next element finds it filled and uses formula2, and a third gets null, so its text is
    // ignored.
    collecting_ = r.formula1.empty() ? &r.formula1 : r.formula2.empty() ? &r.formula2 : nullptr;
    if (collecting_ != nullptr) collecting_->clear();
  } else if ((name == "formula1" || name == "formula2") && inRule_) {
    // collecting_ will point into this vector element, so it holds only until another validation
    // is added.
    SheetWork::Validation& v = work_.validations.back();
    collecting_ = name == "formula1" ? &v.formula1 : &v.formula2;
    collecting_->clear();
  }
}

void SheetObjectsReader::end(std::string_view name) {
  if (name == "extLst" || name == "customSheetView") {
    if (skipped_ > 0) --skipped_;
  } else if (name == "formula1" || name == "formula2" || name == "formula") {
    // Decoding waits for the end tag because text arrives in pieces, and a _xHHHH_ escape or a
    // multi-byte UTF-8 character may be split between two of them.
    if (collecting_ != nullptr) *collecting_ = modelText(*collecting_);
    collecting_ = nullptr;
  } else if (name == "cfRule") {
    inCondition_ = false;
  } else if (name == "conditionalFormatting") {
    inFormat_ = false;
  } else if (name == "dataValidation") {
    inRule_ = false;
  } else if (name == "filterColumn") {
    column_ = nullptr;
  } else if (name == "autoFilter") {
    inFilter_ = false;
    column_ = nullptr;
  }
}

void SheetObjectsReader::text(std::string_view piece) {
  if (collecting_ == nullptr) return;
  // The limit counts UTF-8 bytes before decoding, and passing it throws, which ends the parse
  // instead of cutting the formula short.
  if (collecting_->size() + piece.size() > kMaxFormula) throw xmlread::XmlError("a rule's formula too long for any workbook");
  collecting_->append(piece);
}

// An RGB colour is kept exactly beside the nearest palette index; a theme colour keeps none.
void SheetObjectsReader::tabColor(const Attributes& a) {
  // The first usable source wins: an rgb value, then an index the tab accepts. The theme attribute
  // is looked at only when both fail, and the tab then keeps the colour it had.
  model::CTab& tab = sheet_.Tab;
  if (auto rgb = rgbColorOf(a.get("rgb"))) {
    tab.ColorIndex = model::NearestColorIndex(*rgb);
    tab.ExactColor = *rgb;
  } else if (auto index = colorIndexOf(a); index && model::CTab::isColorIndex(*index)) {
    tab.ColorIndex = *index;
    tab.ExactColor = model::CTab::kNoExactColor;
  } else if (!a.get("theme").empty()) {
    work_.warn("tab colours given as theme colours left out");
  }
}

// The actions a protected sheet allows: an action whose attribute is absent takes the
// format's default (selecting cells allowed, every other action locked).
void SheetObjectsReader::protection(const Attributes& a) {
  model::CSheetProtection& p = sheet_.Protection;
  if (!booleanAttribute(a.get("sheet"))) return;  // the element without sheet="1" protects nothing
  p.ProtectContents = 1;
  p.ProtectDrawingObjects = booleanAttribute(a.get("objects")) ? 1 : 0;
  p.ProtectScenarios = booleanAttribute(a.get("scenarios")) ? 1 : 0;
  p.PasswordHash = passwordVerifier(a.get("password"));
  // Only the password is dropped in this case; ProtectContents stays set, so the sheet remains
  // protected with a verifier of 0.
  if (p.PasswordHash == 0 && !a.get("hashValue").empty()) {
    work_.warn("sheet passwords given only as a hash the binary format has no place for left out");
  }
  // Editing objects and scenarios is allowed where they are not protected, as the binary
  // format's enhanced protection says.
  p.AllowFlags = (p.ProtectDrawingObjects ? 0 : model::kAllowEditObjects) | (p.ProtectScenarios ? 0 : model::kAllowEditScenarios);
  for (const SheetProtectionAction& action : kSheetProtectionActions) {
    // The attributes name locks while AllowFlags holds permissions, hence the inversion:
    // formatCells="0" means not locked and sets its bit. has() separates an absent attribute,
    // which takes the default, from an empty one, which reads as not locked.
    bool locked = a.has(action.name) ? booleanAttribute(a.get(action.name)) : action.lockedByDefault;
    if (!locked) p.AllowFlags |= action.action;
  }
}

void SheetObjectsReader::autoFilter(const Attributes& a) {
  auto range = parseRangeReference(a.get("ref"));
  // Leaving inFilter_ false makes start() ignore the filter's children as well.
  if (!range) return;
  if (range->first.row >= kModelRows || range->first.col >= kModelCols) {
    work_.warn("AutoFilters past the model's grid left out");
    return;
  }
  range->last.row = std::min(range->last.row, kModelRows - 1);
  range->last.col = std::min(range->last.col, kModelCols - 1);
  model::CAutoFilter& filter = sheet_.AutoFilter;
  filter.present = true;
  // One button per column, both ends included: columns B to D give 3 - 1 + 1 = 3. filterColumn
  // checks colId against this count, so here 0 to 2 are accepted.
  filter.buttons = static_cast<std::uint16_t>(range->last.col - range->first.col + 1);
  filter.columns.clear();
  work_.filterRange = model::FormulaRange{static_cast<std::uint16_t>(range->first.row), static_cast<std::uint16_t>(range->last.row),
                                          static_cast<std::uint8_t>(range->first.col), static_cast<std::uint8_t>(range->last.col)};
  inFilter_ = true;
}

void SheetObjectsReader::filterColumn(const Attributes& a) {
  // Cleared first, so that when this column is rejected its criteria are ignored and do not land
  // in the column before it.
  column_ = nullptr;
  std::int64_t id = integerAttribute(a.get("colId"), -1);
  model::CAutoFilter& filter = sheet_.AutoFilter;
  if (id < 0 || id >= filter.buttons || filter.columns.size() >= kMaxFilterColumns) return;
  filter.columns.emplace_back();
  // Taken after emplace_back, which may move the vector's elements and invalidate an earlier
  // pointer. Columns stand in the order read, so the id, an offset from the range's first column,
  // is stored with each.
  column_ = &filter.columns.back();
  column_->column = static_cast<std::uint16_t>(id);
  criteria_ = 0;
}

// One value a column compares with: a number, TRUE or FALSE, or a text (with the
// wildcards * and ?); blank: the empty cells, or with "not equal" the cells not empty.
// The binary format keeps two criteria a column.
void SheetObjectsReader::filterValue(std::string_view value, std::uint8_t comparison, bool blank) {
  if (criteria_ >= 2) {
    work_.warn("filter columns of more than two values keep the first two");
    return;
  }
  // The post-increment sends the first value to first and the second to second; filterColumn
  // resets the counter for each accepted column.
  Criterion& c = criteria_++ == 0 ? column_->first : column_->second;
  c = Criterion();
  c.comparison = comparison;
  // Spreadsheet programs write "non-blanks" as notEqual with a single space, so that pair is not
  // taken as a text comparison.
  if (blank || (comparison == Criterion::kNotEqual && value == " ")) {
    c.kind = comparison == Criterion::kNotEqual ? Criterion::Kind::NonBlanks : Criterion::Kind::Blanks;
    // The incoming comparison is normalised: Blanks goes with kEqual and NonBlanks with kNotEqual,
    // so even "greater than" with an empty value ends as Blanks and kEqual.
    c.comparison = Criterion::kEqual;
    if (c.kind == Criterion::Kind::NonBlanks) c.comparison = Criterion::kNotEqual;
    return;
  }
  // NaN serves as the "not a number" answer, since any real number could be a valid criterion. "5
  // " becomes the number 5, while "5a" stays text.
  double number = numberAttribute(value, std::nan(""));
  if (!std::isnan(number)) {
    c.kind = Criterion::Kind::Number;
    c.number = number;
  } else if (value == "TRUE" || value == "FALSE") {
    c.kind = Criterion::Kind::Boolean;
    c.number = value == "TRUE" ? 1 : 0;
  } else {
    c.kind = Criterion::Kind::Text;
    c.text = modelText(value);
  }
}

void SheetObjectsReader::validation(const Attributes& a) {
  if (work_.validations.size() >= kMaxValidations) {
    work_.warn("data validations past the 65,534 a sheet holds left out");
    return;
  }
  SheetWork::Validation v;
  Rule& rule = v.rule;
  // The rule's settings are packed into one word: type from bit 0, error style from bit 4,
  // single-bit switches, and the operator from bit 20. Type position 3, style position 1,
  // allowBlank and operator position 2 give 0x3 | 0x10 | 0x100 | 0x200000 = 0x200113.
  std::uint32_t flags = indexOf(a.get("type"), kValidationTypes, Rule::kAny);
  flags |= std::uint32_t{indexOf(a.get("errorStyle"), kErrorStyles, Rule::kStop)} << 4;
  if (booleanAttribute(a.get("allowBlank"))) flags |= 0x100;
  if (booleanAttribute(a.get("showDropDown"))) flags |= 0x200;  // 1 hides the drop-down, as the binary flag
  if (booleanAttribute(a.get("showInputMessage"))) flags |= 0x40000;
  if (booleanAttribute(a.get("showErrorMessage"))) flags |= 0x80000;
  flags |= std::uint32_t{indexOf(a.get("operator"), kRuleOperators, Rule::kBetween)} << 20;
  rule.flags = flags;
  rule.errorTitle = modelText(a.get("errorTitle"));
  rule.error = modelText(a.get("error"));
  rule.promptTitle = modelText(a.get("promptTitle"));
  rule.prompt = modelText(a.get("prompt"));
  bool pastGrid = rangesOf(a.get("sqref"), rule.ranges);
  if (rule.ranges.empty()) {
    work_.warn("data validations without a range in the model's grid left out");
    return;
  }
  if (pastGrid) work_.warn("data validation ranges past the model's grid left out");
  work_.validations.push_back(std::move(v));
  // Set only once the rule is stored, so formula1 and formula2 of a rejected validation are
  // ignored and back() in start() is this rule.
  inRule_ = true;
}

// A conditional format's ranges; its rules follow.
void SheetObjectsReader::conditionalFormat(const Attributes& a) {
  // Cleared before the checks, so the cfRule elements of a rejected format are passed over and not
  // added to the format before it.
  inFormat_ = false;
  if (work_.conditions.size() >= kMaxConditions) {
    work_.warn("conditional formats past the 65,535 a sheet holds left out");
    return;
  }
  SheetWork::Condition condition;
  bool pastGrid = rangesOf(a.get("sqref"), condition.format.ranges);
  if (pastGrid) work_.warn("conditional format ranges past the model's grid left out");
  if (condition.format.ranges.empty()) {
    work_.warn("conditional formats without a range in the model's grid left out");
    return;
  }
  work_.conditions.push_back(std::move(condition));
  inFormat_ = true;
}

// A cell-value (cellIs) or formula (expression) rule with its dxf; the rules of other kinds
// are counted.
void SheetObjectsReader::conditionRule(const Attributes& a) {
  inCondition_ = false;
  if (!inFormat_) return;
  using Rule = model::CConditionalRule;
  std::string_view type = a.get("type");
  SheetWork::ConditionRule r;
  if (type == "cellIs") {
    r.rule.type = Rule::kCellValue;
    // 0xFF stands for "not found", because position 0 is a real comparison here and could not
    // serve as the fallback.
    std::uint8_t comparison = indexOf(a.get("operator"), kRuleOperators, 0xFF);
    if (comparison == 0xFF) {
      work_.warn("conditional format rules without a comparison left out");
      return;
    }
    // The model numbers comparisons from 1, so table position 0 is stored as 1.
    r.rule.comparison = static_cast<std::uint8_t>(comparison + 1);
  } else if (type == "expression") {
    r.rule.type = Rule::kFormula;
  } else if (std::uint8_t kind = indexOf(type, kRuleKinds, 0); kind != 0) {
    // These kinds are stored as formula rules with a kind beside them. Position 0 of the table
    // doubles as "no match", so a name placed there would not be recognised by this branch.
    Rule& rule = r.rule;
    rule.type = Rule::kFormula;
    rule.kind = kind;
    rule.rank = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("rank")), 0, 1000));
    rule.stdDev = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("stdDev")), 0, 3));
    rule.percent = booleanAttribute(a.get("percent"));
    rule.bottom = booleanAttribute(a.get("bottom"));
    // The attribute is inverted and defaults to true, so a rule without aboveAverage is an
    // above-average one.
    rule.belowAverage = !booleanAttribute(a.get("aboveAverage"), true);
    rule.equalAverage = booleanAttribute(a.get("equalAverage"));
    rule.text = modelText(a.get("text").substr(0, 255));
    rule.timePeriod = indexOf(a.get("timePeriod"), kTimePeriods, 0);
  } else if (type == "colorScale") {
    r.rule.type = Rule::kColorScale;
  } else if (type == "dataBar") {
    r.rule.type = Rule::kDataBar;
  } else if (type == "iconSet") {
    r.rule.type = Rule::kIconSet;
  } else {
    // The kind comes from the part, so at most 32 bytes of it enter the warning's text.
    work_.warn("conditional format rules of kind \"" + std::string(type.substr(0, 32)) + "\" left out");
    return;
  }
  std::vector<SheetWork::ConditionRule>& rules = work_.conditions.back().rules;
  if (rules.size() >= kMaxConditionRules) {
    work_.warn("conditional format rules past the 65,535 a format holds left out");
    return;
  }
  // The index is kept as read, -1 when absent, and is not checked here against the package's
  // differentialFormats.
  r.dxf = integerAttribute(a.get("dxfId"), -1);
  r.priority = integerAttribute(a.get("priority"), 0);
  rules.push_back(std::move(r));
  inCondition_ = true;
}

// The parts of a colour scale, data bar or icon set: its settings, thresholds and colours.
void SheetObjectsReader::byValue(std::string_view name, const Attributes& a) {
  constexpr std::size_t kMaxValues = 5;  // the most icons a set has
  SheetWork::ConditionRule& r = work_.conditions.back().rules.back();
  model::CConditionalRule& rule = r.rule;
  if (name == "dataBar" && rule.type == model::CConditionalRule::kDataBar) {
    rule.dataBar.minLength = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerAttribute(a.get("minLength"), 10), 0, 100));
    rule.dataBar.maxLength = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerAttribute(a.get("maxLength"), 90), 0, 100));
    rule.dataBar.showValue = booleanAttribute(a.get("showValue"), true);
  } else if (name == "iconSet" && rule.type == model::CConditionalRule::kIconSet) {
    std::string_view set = a.get("iconSet");
    // A missing set name takes traffic lights silently; an unknown one yields 0xFF and reaches the
    // same set with a warning.
    rule.iconSet.set = set.empty() ? model::CIconSet::kTrafficLights : indexOf(set, kIconSets, 0xFF);
    if (rule.iconSet.set == 0xFF) {
      work_.warn("icon sets of kinds the binary format does not have kept as traffic lights");
      rule.iconSet.set = model::CIconSet::kTrafficLights;
    }
    rule.iconSet.reverse = booleanAttribute(a.get("reverse"));
    rule.iconSet.showValue = booleanAttribute(a.get("showValue"), true);
  } else if (name == "cfvo") {
    // r.values grows by one for each threshold accepted, so its size is also the count of
    // thresholds so far.
    if (r.values.size() >= kMaxValues) return;
    model::CConditionValue value;
    value.kind = indexOf(a.get("type"), kConditionValueKinds, model::CConditionValue::kMin);
    // Positions 0 and 6 of the kind table are treated like an unknown kind and become kMin.
    if (value.kind == 0 || value.kind == 6) value.kind = model::CConditionValue::kMin;
    value.greaterOrEqual = booleanAttribute(a.get("gte"), true);
    if (rule.type == model::CConditionalRule::kColorScale) {
      rule.colorScale.values.push_back(value);
    } else if (rule.type == model::CConditionalRule::kIconSet) {
      rule.iconSet.values.push_back(value);
    } else if (rule.type == model::CConditionalRule::kDataBar) {
      // A data bar has two thresholds: the first cfvo fills low, the second high, and a third is
      // dropped.
      if (r.values.size() >= 2) return;
      (r.values.empty() ? rule.dataBar.low : rule.dataBar.high) = value;
    } else {
      return;
    }
    // Added after the threshold was stored, so text i belongs to threshold i. The early returns
    // above keep the two in step.
    r.values.push_back(modelText(a.get("val")));
  } else if (name == "color") {
    // A colour scale collects its colours in order up to the limit, while a data bar holds one, so
    // a later colour replaces an earlier one. Other rule types ignore the element.
    if (rule.type == model::CConditionalRule::kColorScale && rule.colorScale.colors.size() < kMaxValues) {
      rule.colorScale.colors.push_back(extendedColorOf(a));
    } else if (rule.type == model::CConditionalRule::kDataBar) {
      rule.dataBar.color = extendedColorOf(a);
    }
  }
}

}  // namespace qvorn::xlsx
