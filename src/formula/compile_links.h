#pragma once

// What the compiler looks up in (and adds to) a workbook's link tables: sheets by name,
// EXTERNSHEET entries for a range of sheets, other books by file, defined names and
// add-in function names.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/formula_links.h"

namespace qvorn::formula {

// Whether two names are the same to a spreadsheet program (ASCII letters in any case).
bool sameName(std::string_view a, std::string_view b);

// The sheet's position in the workbook, or -1.
int sheetIndex(const model::FormulaLinks& links, std::string_view name);

// The EXTERNSHEET entry for sheets `first` to `last` of `book` (-1 for a deleted
// sheet), appended when the tables have none; nothing when the table is full.
std::optional<std::uint16_t> sheetSpan(model::FormulaLinks& links, std::uint16_t book, std::int16_t first,
                                       std::int16_t last);
// This workbook's own entry in the books, appended when missing.
std::uint16_t selfBook(model::FormulaLinks& links);
// The other book whose file is `file` in `directory` (as the formula shows them), or -1.
int externalBook(const model::FormulaLinks& links, std::string_view directory, std::string_view file);

// The defined name called `name` as a token names it (its position + 1): the sheet's
// own name first, then the workbook's; 0 when there is none.
std::uint16_t definedName(const model::FormulaLinks& links, std::string_view name, std::int32_t sheet);

// The EXTERNSHEET entry and the name's position + 1 of an add-in function; with
// `add`, a new name is appended to the add-in book (made when missing).
struct ExternalNameRef {
  std::uint16_t span;
  std::uint16_t name;
};
std::optional<ExternalNameRef> addInFunction(model::FormulaLinks& links, std::string_view name, bool add);
// A name of another book, reached through any of the book's EXTERNSHEET entries.
std::optional<ExternalNameRef> externalName(model::FormulaLinks& links, std::uint16_t book, std::string_view name);

}  // namespace qvorn::formula
