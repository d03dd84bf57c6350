#include "biff/formula_compile_adapter.h"

#include "formula/token_decoder.h"

namespace qvorn::biff {

std::optional<CompiledFormula> compileForWriting(std::string_view text, model::FormulaLinks& links, bool relative,
                                                 std::uint16_t row, std::uint16_t col, std::int32_t sheet,
                                                 formula::FormulaKind kind) {
  if (text.empty() || formula::isUndecoded(std::string(text))) return std::nullopt;
  formula::CompileContext context;
  context.links = &links;
  context.relative = relative;
  context.row = row;
  context.col = col;
  context.sheet = sheet;
  context.kind = kind;
  formula::CompileResult result = formula::compileFormula(text, context);
  if (!result.ok() || result.tokens.empty() || result.tokens.size() > 0xFFFF || result.expression > result.tokens.size()) {
    return std::nullopt;
  }
  CompiledFormula compiled;
  compiled.expression = static_cast<std::uint16_t>(result.expression);
  compiled.bytes = std::move(result.tokens);
  return compiled;
}

}  // namespace qvorn::biff
