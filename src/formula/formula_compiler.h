#pragma once

// Formula text in A1 style to BIFF8 parsed-expression tokens: the inverse of the
// decoder. References to other sheets and books, defined and external names, add-in
// functions, constant arrays, the attribute tokens Excel writes (IF and CHOOSE jumps,
// one-argument SUM, volatile marks, white space) and the classes each function expects
// of its arguments. A text it cannot compile gives the position and the reason, never
// tokens that mean something else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/formula_links.h"

namespace qvorn::formula {

struct CompileResult {
  std::vector<std::uint8_t> tokens;  // the expression, then its extra data; empty when the text failed
  std::size_t expression = 0;        // how many of `tokens` are the expression
  bool volatileMark = false;         // the formula calls a volatile function
  std::string error;                 // empty on success
  std::size_t errorAt = 0;           // byte offset in the text of the failure
  bool ok() const { return error.empty(); }
};

// What the tokens are for: the class a reference at the top of the formula takes.
enum class FormulaKind : std::uint8_t {
  Cell,   // a cell's formula: its result is a value
  Name,   // a defined name's formula: its result is a reference
  Array,  // an array formula: its result is an array
};

struct CompileContext {
  // The workbook's BIFF8 link tables: references to other sheets resolve through
  // sheetNames and get (or append) an EXTERNSHEET entry in sheetSpans, with this
  // workbook's book in books; names resolve through names, add-in functions through the
  // add-in book's names (appended when new). A text that fails leaves them as they were.
  // Null: no sheet references or names.
  model::FormulaLinks* links = nullptr;
  bool relative = false;  // shared-formula form: relative references become offsets (ptgRefN/ptgAreaN)
  std::uint16_t row = 0;  // the cell the formula belongs to
  std::uint16_t col = 0;
  // The position of the formula's sheet in links->sheetNames, for its sheet-local names
  // (which come before the workbook's); -1: the workbook's names only.
  std::int32_t sheet = -1;
  FormulaKind kind = FormulaKind::Cell;
  // A macro sheet's formula: a command's name (BEEP, SELECT, OPEN? ...) calls the command.
  bool macroSheet = false;
  // "[N]" names the N-th other file among links->books, as packages number their links
  // ("[1]Sheet1!A1"), rather than a file called N.
  bool numberedBooks = false;
};

// `text` with or without its leading "="; strings are in the ANSI code page.
CompileResult compileFormula(std::string_view text, CompileContext& context);
// The same without workbook tables, for a cell at A1.
CompileResult compileFormula(std::string_view text);

}  // namespace qvorn::formula
