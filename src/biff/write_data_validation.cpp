// Data validation: DVAL and a DV for each rule, after the hyperlinks. A rule's tokens are
// written as read while the file keeps the link tables they were read with; otherwise
// its formulas are compiled again from their texts, and a rule that does not compile to
// tokens of the same meaning without new link entries is left out and counted.

#include "biff/formula_plan.h"
#include "biff/writer_context.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kDval = 0x01B2;
constexpr std::uint16_t kDv = 0x01BE;
constexpr std::size_t kMaxText = 255;  // what Excel keeps of a title or message

std::optional<std::vector<std::uint8_t>> tokensFor(WriterContext& c, const model::CDataValidation& rule, bool second) {
  const model::CValidationRange& first = rule.ranges.front();
  return relativeTokensFor(c, second ? rule.formula2 : rule.formula1,
                           [&] { return formula::validationFormula(c.workbook, rule, second); }, first.firstRow, first.firstCol);
}

// A title or message as written: cut to what Excel keeps, an empty one as Excel writes
// it, one zero character.
std::u16string textUnits(const std::string& text) {
  std::u16string units = text::ansiToUtf16(text);
  if (units.size() > kMaxText) units.resize(kMaxText);
  if (units.empty()) units.push_back(u'\0');
  return units;
}

void appendText(RecordBody& b, const std::string& text) {
  std::u16string units = textUnits(text);
  b.u16(static_cast<std::uint16_t>(units.size())).u8(1);
  for (char16_t unit : units) b.u16(unit);
}

void appendFormula(RecordBody& b, const std::vector<std::uint8_t>& tokens) {
  b.u16(static_cast<std::uint16_t>(tokens.size())).u16(0);
  for (std::uint8_t byte : tokens) b.u8(byte);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> relativeTokensFor(WriterContext& c, const std::vector<std::uint8_t>& read,
                                                           const std::function<std::string()>& textOf, std::uint16_t row,
                                                           std::uint16_t col, bool offsets) {
  if (read.empty() || c.formulas == nullptr || c.formulas->keepsLinks()) return read;
  std::string text = textOf();
  if (formula::isUndecoded(text)) return std::nullopt;
  model::FormulaLinks links = c.formulas->links();
  const std::size_t names = links.names.size(), spans = links.sheetSpans.size(), books = links.books.size();
  formula::CompileContext context;
  context.links = &links;
  context.relative = offsets;
  context.row = row;
  context.col = static_cast<std::uint16_t>(std::min<std::uint16_t>(col, 255));
  formula::CompileResult result = formula::compileFormula(text, context);
  // Tokens that would need link entries the file does not hold are no tokens.
  bool grew = links.names.size() != names || links.sheetSpans.size() != spans || links.books.size() != books;
  if (!result.ok() || grew || result.expression != result.tokens.size()) return std::nullopt;
  return result.tokens;
}

void writeDataValidations(WriterContext& c) {
  const model::CDataValidations& group = c.sheet().DataValidations;
  if (!group.present && group.rules.empty()) return;
  struct Written {
    const model::CDataValidation* rule;
    std::vector<std::uint8_t> formula1, formula2;
  };
  std::vector<Written> written;
  for (const model::CDataValidation& rule : group.rules) {
    if (rule.ranges.empty()) continue;
    std::optional<std::vector<std::uint8_t>> first = tokensFor(c, rule, false);
    std::optional<std::vector<std::uint8_t>> second = tokensFor(c, rule, true);
    // The record holds the texts, the formulas and the ranges in one record.
    std::size_t size = 4 + 8 + (first ? first->size() : 0) + (second ? second->size() : 0) + 2 + 8 * rule.ranges.size();
    for (const std::string* text : {&rule.promptTitle, &rule.errorTitle, &rule.prompt, &rule.error}) {
      size += 3 + 2 * textUnits(*text).size();
    }
    if (!first || !second || size > c.stream.maxRecordSize()) {
      if (c.formulas) c.formulas->countValidationDropped();
      continue;
    }
    written.push_back({&rule, std::move(*first), std::move(*second)});
  }
  // The drop-down's drawing object is not written: the file names none.
  c.body()
      .u16(group.flags)
      .u32(static_cast<std::uint32_t>(group.boxLeft))
      .u32(static_cast<std::uint32_t>(group.boxTop))
      .u32(0xFFFFFFFFu)
      .u32(static_cast<std::uint32_t>(written.size()));
  c.write(kDval);
  for (const Written& w : written) {
    const model::CDataValidation& rule = *w.rule;
    RecordBody& b = c.body();
    b.u32(rule.flags);
    for (const std::string* text : {&rule.promptTitle, &rule.errorTitle, &rule.prompt, &rule.error}) appendText(b, *text);
    appendFormula(b, w.formula1);
    appendFormula(b, w.formula2);
    b.u16(static_cast<std::uint16_t>(rule.ranges.size()));
    for (const model::CValidationRange& r : rule.ranges) b.u16(r.firstRow).u16(r.lastRow).u16(r.firstCol).u16(r.lastCol);
    c.write(kDv);
  }
}

}  // namespace qvorn::biff
