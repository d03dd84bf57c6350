#include "biff/formula_compile_adapter.h"

#include "formula/formula_compiler.h"
#include "formula/token_decoder.h"

namespace qvorn::biff {

std::optional<CompiledFormula> compileForWriting(std::string_view text, model::FormulaLinks& links, bool relative,
                                                 std::uint16_t row, std::uint16_t col) {
  // The compiler in use knows no link tables and no positions: it makes cell tokens
  // only, and refuses names and sheet references.
  (void)links;
  (void)row;
  (void)col;
  if (relative || text.empty() || formula::isUndecoded(std::string(text))) return std::nullopt;
  formula::CompileResult result = formula::compileFormula(text);
  if (!result.ok() || result.tokens.empty() || result.tokens.size() > 0xFFFF) return std::nullopt;
  CompiledFormula compiled;
  compiled.expression = static_cast<std::uint16_t>(result.tokens.size());
  compiled.bytes = std::move(result.tokens);
  return compiled;
}

}  // namespace qvorn::biff
