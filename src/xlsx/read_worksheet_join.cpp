// A parsed worksheet joined to the workbook (read_parts.h, sheet_work.h): its texts
// into the shared strings and its formulas compiled in the workbook's link tables, in
// the part's order, one sheet after another. A shared formula's first cell gives the
// group (its tokens relative) and every cell of it points there, as BIFF8 keeps them;
// an array formula likewise for every cell of its range. A formula the compiler cannot
// express leaves its cell a plain value, counted in the warnings.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "formula/formula_compiler.h"
#include "formula/reference_text.h"
#include "xlsx/cell_reference.h"
#include "model/cell_store.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

constexpr std::uint8_t kPtgExp = 0x01;
using Kind = SheetWork::Formula::Kind;

std::uint8_t plainType(std::uint8_t type) {
  switch (type) {
    case model::xlCellTypeNumberFormula: return model::xlCellTypeFloat;
    case model::xlCellTypeStringFormula: return model::xlCellTypeString;
    case model::xlCellTypeBooleanFormula: return model::xlCellTypeBoolean;
    case model::xlCellTypeErrorFormula: return model::xlCellTypeError;
    default: return type;
  }
}

class SheetJoin {
 public:
  SheetJoin(ReadPackage& package, model::CWorksheet& sheet, std::int32_t sheetIndex, bool macroSheet)
      : package_(package), store_(sheet.Cells.store), sheetIndex_(sheetIndex), macroSheet_(macroSheet) {}

  void texts(SheetWork& work) {
    SharedStringTable& strings = package_.workbook.strings();
    for (const SheetWork::Text& text : work.texts) {
      store_.insertScalar(text.row, text.col, text.type, text.format, automation::VT_UI4,
                          strings.findOrAdd(work.textOf(text)));
    }
    // Freed as soon as they are in the shared strings, before the formulas are compiled.
    std::vector<SheetWork::Text>().swap(work.texts);
    std::vector<std::string>().swap(work.textBytes);
  }

  void formula(const SheetWork::Formula& job) {
    if (!place(job)) plain(job);
  }

 private:
  bool place(const SheetWork::Formula& job) {
    switch (job.kind) {
      case Kind::Own: {
        auto result = compile(job, formula::FormulaKind::Cell, false);
        if (!result) return false;
        keep(job, result->tokens, result->expression);
        return true;
      }
      case Kind::SharedFirst: {
        auto result = compile(job, formula::FormulaKind::Cell, true);
        if (!result) return false;
        formulas().addGroup(model::SheetFormulas::GroupKind::Shared, job.range, result->tokens,
                            static_cast<std::uint16_t>(result->expression));
        shared_[job.shared] = job.range;
        pointAt(job, job.row, job.col);
        return true;
      }
      case Kind::SharedMember: {
        auto group = shared_.find(job.shared);
        if (group == shared_.end() || !group->second.contains(job.row, job.col)) {
          package_.warn("shared formula cells outside their group kept as their cached values");
          return false;
        }
        pointAt(job, group->second.firstRow, group->second.firstCol);
        return true;
      }
      case Kind::Array: {
        auto result = compile(job, formula::FormulaKind::Array, false);
        if (!result) return false;
        formulas().addGroup(model::SheetFormulas::GroupKind::Array, job.range, result->tokens,
                            static_cast<std::uint16_t>(result->expression));
        arrays_.insert(keyOf(job.row, job.col));
        pointAt(job, job.row, job.col);
        return true;
      }
      case Kind::ArrayMember:
        if (!arrays_.count(keyOf(job.range.firstRow, job.range.firstCol))) return false;
        pointAt(job, job.range.firstRow, job.range.firstCol);
        return true;
    }
    return false;
  }

  // The cell keeps its value as a plain one (an uncached formula's cell is blank).
  void plain(const SheetWork::Formula& job) {
    std::optional<model::CellView> cell = store_.lookup(job.row, job.col);
    if (!cell) return;
    if (!job.cached) {
      store_.insertScalar(job.row, job.col, model::xlCellTypeBlank, cell->formatIndex(), automation::VT_EMPTY, 0);
      return;
    }
    store_.insertScalar(job.row, job.col, plainType(cell->type()), cell->formatIndex(), cell->valueType(), cell->valueBits());
  }

  static std::uint32_t keyOf(std::uint16_t row, std::uint8_t col) { return (std::uint32_t{row} << 8) | col; }

  model::SheetFormulas& formulas() {
    model::SheetFormulas& formulas = store_.formulas();
    if (formulas.links() != package_.workbook.formulaLinks) formulas.setLinks(package_.workbook.formulaLinks);
    return formulas;
  }

  formula::CompileContext contextAt(std::uint16_t row, std::uint16_t col) const {
    formula::CompileContext context;
    context.numberedBooks = true;
    context.links = package_.workbook.formulaLinks.get();
    context.row = row;
    context.col = col;
    context.sheet = sheetIndex_;
    return context;
  }

  std::optional<formula::CompileResult> compile(const SheetWork::Formula& job, formula::FormulaKind kind, bool relative) {
    formula::CompileContext context = contextAt(job.row, job.col);
    context.kind = kind;
    context.relative = relative;
    context.macroSheet = macroSheet_;
    std::string text = job.text;
    formula::CompileResult result = formula::compileFormula(text, context);
    // Functions this format has built in that the binary format keeps as add-in names
    // ("IFERROR" is "_xlfn.IFERROR" there): spelled that way and compiled again.
    for (int retry = 0; retry < 16 && !result.ok() && result.error.rfind("unknown function ", 0) == 0; ++retry) {
      std::string_view name = std::string_view(result.error).substr(17);
      if (!isBuiltInLaterFunction(name) || text.compare(result.errorAt, name.size(), name) != 0) break;
      text.insert(result.errorAt, "_xlfn.");
      result = formula::compileFormula(text, context);
    }
    if (!result.ok() || result.tokens.empty() || result.expression > 0xFFFF) {
      package_.warn("formulas the compiler cannot express kept as their cached values");
      return std::nullopt;
    }
    return result;
  }

  void pointAt(const SheetWork::Formula& job, std::uint16_t firstRow, std::uint8_t firstCol) {
    const std::vector<std::uint8_t> tokens = {kPtgExp, static_cast<std::uint8_t>(firstRow & 0xFF),
                                              static_cast<std::uint8_t>(firstRow >> 8), firstCol, 0};
    keep(job, tokens, tokens.size());
  }

  void keep(const SheetWork::Formula& job, const std::vector<std::uint8_t>& tokens, std::size_t expression) {
    auto count = static_cast<std::uint16_t>(expression);
    if (job.cached) {
      formulas().addCell(job.row, job.col, tokens, count);
    } else {
      formulas().replaceCell(job.row, job.col, tokens, count, false);
    }
    store_.markFormula(job.row, job.col);
  }

 public:
  // A rule's formula compiled at `at`'s first cell (`relative`: relative references as
  // offsets); none when it does not compile to one expression.
  std::optional<std::vector<std::uint8_t>> ruleTokens(const std::string& text, const model::CValidationRange& at, bool relative) {
    formula::CompileContext context = contextAt(at.firstRow, at.firstCol);
    context.relative = relative;
    formula::CompileResult result = formula::compileFormula(text, context);
    if (!result.ok() || result.tokens.empty() || result.expression != result.tokens.size()) return std::nullopt;
    return std::move(result.tokens);
  }

  // A rule's formulas compiled at the first cell of its first range, as the binary
  // format keeps them; a list given in place ("a,b,c") has its items separated by zero
  // characters there, with the explicit-list flag. A rule that does not compile is left out.
  void validation(model::CWorksheet& sheet, SheetWork::Validation& v) {
    model::CDataValidation& rule = v.rule;
    if (rule.type() == model::CDataValidation::kList && v.formula1.size() >= 2 && v.formula1.front() == '"' &&
        v.formula1.back() == '"') {
      std::replace(v.formula1.begin() + 1, v.formula1.end() - 1, ',', '\0');
      rule.flags |= 0x80;
    }
    for (auto [text, tokens] : {std::pair{&v.formula1, &rule.formula1}, std::pair{&v.formula2, &rule.formula2}}) {
      if (text->empty()) continue;
      std::optional<std::vector<std::uint8_t>> compiled = ruleTokens(*text, rule.ranges.front(), false);
      if (!compiled) {
        package_.warn("data validations whose formula the compiler cannot express left out");
        return;
      }
      *tokens = std::move(*compiled);
    }
    sheet.DataValidations.rules.push_back(std::move(rule));
  }

  // A format's rules in their priority order, their formulas compiled at the first cell of
  // its first range with relative references as offsets, so that the tokens say the same
  // from the bounding range's first cell, where BIFF8 has them. A rule that does not compile
  // is left out, a format left without rules too.
  void condition(model::CWorksheet& sheet, SheetWork::Condition& c) {
    model::CConditionalFormat& format = c.format;
    const model::CValidationRange& first = format.ranges.front();
    format.bound = first;
    for (const model::CValidationRange& r : format.ranges) {
      format.bound.firstRow = std::min(format.bound.firstRow, r.firstRow);
      format.bound.lastRow = std::max(format.bound.lastRow, r.lastRow);
      format.bound.firstCol = std::min(format.bound.firstCol, r.firstCol);
      format.bound.lastCol = std::max(format.bound.lastCol, r.lastCol);
    }
    std::stable_sort(c.rules.begin(), c.rules.end(), [](const auto& a, const auto& b) { return a.priority < b.priority; });
    const std::vector<model::CConditionalStyle>& dxfs = package_.differentialFormats;
    for (SheetWork::ConditionRule& r : c.rules) {
      model::CConditionalRule& rule = r.rule;
      // Excel 2007's kinds need no formula; the others do.
      bool compiled = rule.byValue() ? thresholds(r, first) : !r.formula1.empty() || rule.kind != 0;
      for (auto [text, tokens] : {std::pair{&r.formula1, &rule.formula1}, std::pair{&r.formula2, &rule.formula2}}) {
        if (text->empty() || !compiled) continue;
        std::optional<std::vector<std::uint8_t>> made = ruleTokens(*text, first, true);
        compiled = made.has_value();
        if (compiled) *tokens = std::move(*made);
      }
      if (!compiled) {
        package_.warn("conditional format rules whose formula the compiler cannot express left out");
        continue;
      }
      if (r.dxf >= 0 && static_cast<std::size_t>(r.dxf) < dxfs.size()) {
        rule.style = dxfs[static_cast<std::size_t>(r.dxf)];
      } else if (r.dxf >= 0) {
        package_.warn("conditional format rules naming a dxf the package does not hold kept without a format");
      }
      format.rules.push_back(std::move(rule));
    }
    if (!format.rules.empty()) sheet.ConditionalFormats.push_back(std::move(format));
  }

  // A colour scale's, data bar's or icon set's thresholds: a number as it is, a formula (or a
  // number given as one) compiled like a rule's formulas; false when one does not compile.
  bool thresholds(SheetWork::ConditionRule& r, const model::CValidationRange& first) {
    model::CConditionalRule& rule = r.rule;
    std::vector<model::CConditionValue*> values;
    if (rule.type == model::CConditionalRule::kColorScale) {
      for (model::CConditionValue& v : rule.colorScale.values) values.push_back(&v);
    } else if (rule.type == model::CConditionalRule::kIconSet) {
      for (model::CConditionValue& v : rule.iconSet.values) values.push_back(&v);
    } else {
      values = {&rule.dataBar.low, &rule.dataBar.high};
    }
    for (std::size_t i = 0; i < values.size() && i < r.values.size(); ++i) {
      model::CConditionValue& v = *values[i];
      const std::string& text = r.values[i];
      if (text.empty() || v.kind == model::CConditionValue::kMin || v.kind == model::CConditionValue::kMax) continue;
      double number = v.kind == model::CConditionValue::kFormula ? std::nan("") : numberAttribute(text, std::nan(""));
      if (std::isfinite(number)) {
        v.number = number;
        continue;
      }
      std::optional<std::vector<std::uint8_t>> tokens = ruleTokens(text, first, true);
      if (!tokens) return false;
      v.formula = std::move(*tokens);
    }
    return true;
  }

  // The AutoFilter's range is the sheet's built-in _FilterDatabase name; a package that
  // does not define it gets one, as the binary format needs it.
  void filterDatabase(const model::CWorksheet& sheet, const model::FormulaRange& range) {
    model::FormulaLinks& links = *package_.workbook.formulaLinks;
    const auto sheetNumber = static_cast<std::uint16_t>(sheetIndex_ + 1);
    for (const model::DefinedName& name : links.names) {
      if (name.builtIn && name.name == kFilterDatabase && name.sheet == sheetNumber) return;
    }
    auto absolute = [](std::uint32_t row, std::uint32_t col) {
      std::string out = "$";
      appendColumnLetters(out, col);
      return out + "$" + std::to_string(row + 1);
    };
    std::string text = formula::quotedText(sheet.Name) + "!" + absolute(range.firstRow, range.firstCol) + ":" +
                       absolute(range.lastRow, range.lastCol);
    formula::CompileContext context;
    context.numberedBooks = true;
    context.links = &links;
    context.kind = formula::FormulaKind::Name;
    context.sheet = sheetIndex_;
    formula::CompileResult result = formula::compileFormula(text, context);
    if (!result.ok() || result.tokens.empty()) {
      package_.warn("AutoFilters whose range the compiler cannot express kept without their _FilterDatabase name");
      return;
    }
    model::DefinedName defined;
    defined.name = std::string(kFilterDatabase);
    defined.builtIn = true;
    defined.options = 0x0001 | 0x0020;  // hidden, built in
    defined.sheet = sheetNumber;
    defined.tokens = std::move(result.tokens);
    defined.expression = static_cast<std::uint16_t>(result.expression);
    links.names.push_back(std::move(defined));
  }

 private:
  static constexpr std::string_view kFilterDatabase = "_FilterDatabase";

  ReadPackage& package_;
  model::CCellStore& store_;
  std::int32_t sheetIndex_;
  bool macroSheet_;
  std::unordered_map<std::int64_t, model::FormulaRange> shared_;
  std::unordered_set<std::uint32_t> arrays_;  // first cells of the arrays compiled
};

}  // namespace

void joinWorksheet(ReadPackage& package, model::CWorksheet& sheet, std::int32_t sheetIndex, bool macroSheet,
                   SheetWork& work) {
  SheetJoin join(package, sheet, sheetIndex, macroSheet);
  join.texts(work);  // first: a text cell's value is replaced, which would drop a formula mark
  for (const SheetWork::Formula& job : work.formulas) join.formula(job);
  for (SheetWork::Validation& v : work.validations) join.validation(sheet, v);
  for (SheetWork::Condition& c : work.conditions) join.condition(sheet, c);
  if (sheet.AutoFilter.present && work.filterRange) join.filterDatabase(sheet, *work.filterRange);
  for (const auto& [what, count] : work.warnings) package.warn(what, count);
}

}  // namespace qvorn::xlsx
