#pragma once

// What a formula's tokens point to outside their cell, for the whole workbook: the
// defined names, the books and sheets of 3-D and external references, and the names of
// other books and add-ins. The reader fills it from NAME, EXTERNSHEET, SUPBOOK and
// EXTERNNAME; formula/ reads it when it makes a formula's text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::model {

struct DefinedName {
  std::string name;             // model text; a built-in name by its English name
  std::uint16_t sheet = 0;      // 0 for a workbook name, else the sheet's position + 1
  bool builtIn = false;
  bool function = false;        // a macro or add-in function
  std::uint16_t options = 0;    // the NAME record's option flags as the file has them (bit 0: hidden)

  bool hidden() const { return (options & 0x0001) != 0; }
  std::vector<std::uint8_t> tokens;  // the name's formula, expression then extra data
  std::uint16_t expression = 0;
};

// One cell of another file's sheet as this workbook last saw it: the value a formula
// referring to it computes with while the file is not open.
struct CachedCell {
  enum class Kind : std::uint8_t { Empty, Number, Text, Boolean, Error };
  std::uint16_t row = 0;
  std::uint16_t col = 0;
  Kind kind = Kind::Empty;
  double number = 0;   // Number; Boolean 1 or 0; Error its code (7 for #DIV/0!)
  std::string text;    // Text, model text

  // Error: the code as the files hold it; #N/A for a number that is no code.
  std::uint8_t errorCode() const { return number >= 0 && number <= 255 ? static_cast<std::uint8_t>(number) : 0x2A; }
};

// The cached cells of one sheet of an external book, in row then column order.
struct CachedSheet {
  std::uint16_t sheet = 0;        // the sheet's index in the book's `sheets`
  std::vector<CachedCell> cells;
};

// A book that references point to: this workbook, an add-in's functions or another
// file (SUPBOOK in BIFF8; each EXTERNSHEET record before BIFF8).
struct ExternalBook {
  enum class Kind : std::uint8_t { Self, AddIn, External, Other };
  Kind kind = Kind::Other;
  std::string fileName;              // External: the file as written in the formula
  std::vector<std::string> sheets;   // the book's sheet names (BIFF8), or the one sheet named (earlier)
  std::vector<std::string> names;    // EXTERNNAME records in order
  std::vector<CachedSheet> cache = {};  // External: the values cached of its sheets (XCT, CRN)
};

// One BIFF8 EXTERNSHEET entry: a book and a range of its sheets (-1: not found, -2:
// the whole book).
struct SheetSpan {
  std::uint16_t book = 0;
  std::int16_t firstSheet = 0;
  std::int16_t lastSheet = 0;
};

struct FormulaLinks {
  int biffVersion = 8;                     // 2, 3, 4, 5 (also 7) or 8: how the tokens are laid out
  std::vector<std::string> sheetNames;     // every sheet the workbook announces, in order
  std::vector<DefinedName> names;          // NAME records in order (a token's index is one more)
  std::vector<ExternalBook> books;         // SUPBOOK, or EXTERNSHEET before BIFF8, in order
  std::vector<SheetSpan> sheetSpans;       // BIFF8 EXTERNSHEET entries
  // 8-bit text of BIFF2 to BIFF7 string constants in the file's code page, to model text.
  std::function<std::string(std::string_view)> eightBitText;
  // The sheet object at each position of sheetNames, once the workbook's sheets have
  // been followed (empty before): what lets a move or a delete be told from a rename.
  std::vector<std::weak_ptr<const void>> sheetObjects;
  // Some of sheetNames are no sheet of the workbook's (a chart or macro sheet the model
  // does not hold): the tables then are not followed, and keep the sheets as read.
  bool otherSheets = false;
  // Installed by the workbook's sheet collection while it lives: brings the tables in
  // step with the sheets (see CWorksheets::followFormulaLinks) and answers the position
  // of the sheet whose cell store is `store` (-1 for none or a null store).
  std::function<std::int32_t(const void* store)> followSheets;

  // Empties the tables; the follower stays installed.
  void clear() {
    auto follower = std::move(followSheets);
    *this = FormulaLinks();
    followSheets = std::move(follower);
  }
};

}  // namespace qvorn::model
