#include "formula/token_decoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "formula/command_table.h"
#include "formula/function_table.h"
#include "model/cell_value.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {

namespace {

// Binding strength of what an operand's text ends with; an operand weaker than its
// operator needs parentheses the file did not keep (files from other programs).
enum Precedence : int {
  kCompare = 10,
  kConcat = 15,
  kAdditive = 20,
  kMultiplicative = 30,
  kPower = 40,
  kPercent = 50,
  kPrefix = 60,
  kUnion = 70,
  kIntersection = 80,
  kRange = 90,
  kAtom = 100,
};

struct Operand {
  std::string text;
  int precedence = kAtom;
};

// Reads little-endian fields from a byte range; any read past the end marks the cursor
// spent, so the caller checks once per token.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool atEnd() const { return at_ >= bytes_.size(); }
  std::size_t position() const { return at_; }
  bool failed() const { return failed_; }
  bool has(std::size_t n) const { return n <= bytes_.size() - at_; }

  std::uint8_t u8() {
    if (!has(1)) return fail();
    return bytes_[at_++];
  }
  std::uint16_t u16() {
    if (!has(2)) return fail();
    auto v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::uint64_t u64() {
    if (!has(8)) return fail();
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes_[at_ + static_cast<std::size_t>(i)];
    at_ += 8;
    return v;
  }
  bool skip(std::size_t n) {
    if (!has(n)) {
      fail();
      return false;
    }
    at_ += n;
    return true;
  }
  std::span<const std::uint8_t> take(std::size_t n) {
    if (!has(n)) {
      fail();
      return {};
    }
    auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::uint8_t fail() {
    failed_ = true;
    at_ = bytes_.size();
    return 0;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Functions that later versions made variable but earlier files (and programs that
// write the older table, Gnumeric among them) give as a fixed-count token: the count that
// fixed form had.
std::optional<std::size_t> fixedFormArguments(std::uint16_t index) {
  switch (index) {
    case 358: return 2;  // GETPIVOTDATA(data field, pivot table)
    default: return std::nullopt;
  }
}

struct Failure {
  std::string reason;
};

// Excel keeps a formula's text within 8,192 characters; a text far longer (here in UTF-8
// bytes) comes from no spreadsheet program, and refusing it bounds the copying that
// nested operators do.
constexpr std::size_t kMaxTextBytes = 32768;

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> expression, std::span<const std::uint8_t> extra, const DecodeContext& c)
      : tokens_(expression), extra_(extra), c_(c), stack_(reusedStack()) {
    lastRow_ = c.biffVersion >= 8 ? 0xFFFF : 0x3FFF;
    stack_.clear();
  }

  std::string run() {
    try {
      while (!tokens_.atEnd()) {
        step();
        if (!stack_.empty() && stack_.back().text.size() > kMaxTextBytes) failToken("formula text too long");
      }
      if (stack_.size() != 1) throw Failure{"the tokens leave " + std::to_string(stack_.size()) + " values"};
      std::string text;
      text.reserve(stack_.back().text.size() + 1);
      text += '=';
      text += stack_.back().text;
      return text;
    } catch (const Failure& f) {
      return std::string(kUndecoded) + f.reason;
    }
  }

 private:
  bool biff8() const { return c_.biffVersion >= 8; }

  [[noreturn]] void failToken(const char* what) {
    char buffer[96];
    if (functionIndex_ >= 0) {
      std::snprintf(buffer, sizeof buffer, "%s %d (token 0x%02X at byte %zu)", what, functionIndex_, token_, tokenAt_);
    } else {
      std::snprintf(buffer, sizeof buffer, "%s (token 0x%02X at byte %zu)", what, token_, tokenAt_);
    }
    throw Failure{buffer};
  }
  void checkRead() {
    if (tokens_.failed()) failToken("token cut short");
  }

  Operand pop() {
    if (stack_.empty()) failToken("operator without its operand");
    Operand o = std::move(stack_.back());
    stack_.pop_back();
    return o;
  }
  void push(std::string text, int precedence) {
    if (!space_.empty()) {
      text.insert(0, space_);
      space_.clear();
    }
    stack_.push_back(Operand{std::move(text), precedence});
  }
  // The operand's text, in parentheses when the operator binds it more strongly than its
  // own top operator does (`right`: the right operand, where equal strength needs them
  // too). A union is only ever an operand of another union without them: anywhere else
  // its comma would read as an argument separator.
  static std::string wrapped(Operand& o, int precedence, bool right) {
    bool needed = right ? o.precedence <= precedence : o.precedence < precedence;
    if (o.precedence == kUnion && precedence != kUnion) needed = true;
    if (!needed) return std::move(o.text);
    return "(" + o.text + ")";
  }

  void binary(const char* symbol, int precedence) {
    Operand right = pop();
    Operand left = pop();
    std::string text = wrapped(left, precedence, false);
    text += space_;
    space_.clear();
    text += symbol;
    text += wrapped(right, precedence, precedence != kUnion);
    stack_.push_back(Operand{std::move(text), precedence});
  }
  void prefix(const char* symbol) {
    Operand operand = pop();
    std::string text = space_ + symbol;
    space_.clear();
    text += wrapped(operand, kPrefix, false);
    stack_.push_back(Operand{std::move(text), kPrefix});
  }

  std::string stringConstant(Cursor& cursor, bool wideCount) {
    std::size_t count = wideCount ? cursor.u16() : cursor.u8();
    std::string value;
    if (biff8()) {
      bool wide = cursor.u8() & 0x01;
      auto bytes = cursor.take(count * (wide ? 2 : 1));
      std::u16string units;
      units.reserve(count);
      for (std::size_t i = 0; i < bytes.size(); i += wide ? 2 : 1) {
        units.push_back(static_cast<char16_t>(wide ? bytes[i] | (bytes[i + 1] << 8) : bytes[i]));
      }
      value = text::utf16ToAnsi(units);
    } else {
      auto bytes = cursor.take(count);
      std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      value = c_.links && c_.links->eightBitText ? c_.links->eightBitText(raw) : std::string(raw);
    }
    std::string quoted = "\"";
    for (char ch : value) {
      quoted += ch;
      if (ch == '"') quoted += '"';
    }
    return quoted + "\"";
  }

  // A reference's row and column fields: BIFF8 keeps the relative flags in the column
  // field, earlier versions in the row field's top bits.
  CellAddress address(std::uint16_t rowField, std::uint16_t colField, bool offsets) {
    CellAddress a;
    std::int32_t rowValue, colValue;
    std::uint32_t rowCount = lastRow_ + 1;
    if (biff8()) {
      a.rowRelative = colField & 0x8000;
      a.colRelative = colField & 0x4000;
      rowValue = offsets && a.rowRelative ? static_cast<std::int16_t>(rowField) : rowField;
      colField &= 0x00FF;
    } else {
      a.rowRelative = rowField & 0x8000;
      a.colRelative = rowField & 0x4000;
      rowField &= 0x3FFF;
      // A 14-bit offset: its top bit is the sign.
      rowValue = offsets && a.rowRelative ? (rowField & 0x2000 ? rowField - 0x4000 : rowField) : rowField;
    }
    colValue = offsets && a.colRelative ? static_cast<std::int8_t>(colField & 0xFF) : (colField & 0xFF);
    auto wrap = [](std::int64_t v, std::uint32_t n) { return static_cast<std::uint32_t>(((v % n) + n) % n); };
    if (offsets) {
      a.row = a.rowRelative ? wrap(std::int64_t{c_.row} + rowValue, rowCount) : static_cast<std::uint32_t>(rowValue);
      a.col = a.colRelative ? wrap(std::int64_t{c_.col} + colValue, 256) : static_cast<std::uint32_t>(colValue);
      a.rowOffset = rowValue;
      a.colOffset = colValue;
    } else {
      a.row = static_cast<std::uint32_t>(rowValue);
      a.col = static_cast<std::uint32_t>(colValue);
      a.rowOffset = static_cast<std::int32_t>(a.row) - static_cast<std::int32_t>(c_.row);
      a.colOffset = static_cast<std::int32_t>(a.col) - static_cast<std::int32_t>(c_.col);
    }
    return a;
  }

  std::string cellReference(bool offsets) {
    std::uint16_t row = tokens_.u16();
    std::uint16_t col = biff8() ? tokens_.u16() : tokens_.u8();
    checkRead();
    std::string text;
    appendCellText(text, address(row, col, offsets), c_.style);
    return text;
  }
  std::string areaReference(bool offsets) {
    std::uint16_t row1 = tokens_.u16(), row2 = tokens_.u16();
    std::uint16_t col1 = biff8() ? tokens_.u16() : tokens_.u8();
    std::uint16_t col2 = biff8() ? tokens_.u16() : tokens_.u8();
    checkRead();
    return areaText(address(row1, col1, offsets), address(row2, col2, offsets), c_.style, lastRow_, 0xFF);
  }

  const model::FormulaLinks& links() {
    if (c_.links == nullptr) failToken("no workbook tables for a name or sheet");
    return *c_.links;
  }
  std::string sheetName(std::int32_t index) {
    const auto& names = links().sheetNames;
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) failToken("sheet not in the workbook");
    return names[static_cast<std::size_t>(index)];
  }

  // The "Sheet!" prefix of a 3-D reference: BIFF8 through an EXTERNSHEET entry, BIFF5
  // through an EXTERNSHEET record (negative: this workbook, with the sheets given).
  std::string sheetsPrefix() {
    if (biff8()) {
      std::uint16_t index = tokens_.u16();
      checkRead();
      const auto& l = links();
      if (index >= l.sheetSpans.size()) failToken("external sheet entry not in the file");
      const model::SheetSpan& span = l.sheetSpans[index];
      if (span.book >= l.books.size()) failToken("external book not in the file");
      const model::ExternalBook& book = l.books[span.book];
      if (span.firstSheet == -1 || span.lastSheet == -1) return "#REF!";
      if (span.firstSheet < 0 || span.lastSheet < 0) failToken("reference to a whole book");
      if (book.kind == model::ExternalBook::Kind::Self) {
        std::string first = sheetName(span.firstSheet);
        std::string last = span.lastSheet != span.firstSheet ? sheetName(span.lastSheet) : std::string();
        return sheetPrefix({}, first, last);
      }
      if (book.kind != model::ExternalBook::Kind::External) failToken("reference into an add-in");
      auto sheetOf = [&](std::int16_t i) -> std::string {
        if (static_cast<std::size_t>(i) >= book.sheets.size()) failToken("external sheet not listed");
        return book.sheets[static_cast<std::size_t>(i)];
      };
      std::string first = sheetOf(span.firstSheet);
      std::string last = span.lastSheet != span.firstSheet ? sheetOf(span.lastSheet) : std::string();
      return sheetPrefix(book.fileName, first, last);
    }
    auto index = static_cast<std::int16_t>(tokens_.u16());
    tokens_.skip(8);
    std::uint16_t first = tokens_.u16();
    std::uint16_t last = tokens_.u16();
    checkRead();
    if (index >= 0) failToken("reference into another file");
    if (first == 0xFFFF || last == 0xFFFF) return "#REF!";
    std::string firstName = sheetName(first);
    std::string lastName = last != first ? sheetName(last) : std::string();
    return sheetPrefix({}, firstName, lastName);
  }

  std::string definedName(std::uint16_t index) {
    const auto& names = links().names;
    if (index == 0 || index > names.size()) failToken("name not in the file");
    return names[index - 1u].name;
  }

  std::string externalName() {
    const auto& l = links();
    std::uint16_t bookIndex;
    std::uint16_t nameIndex;
    if (biff8()) {
      std::uint16_t sheet = tokens_.u16();
      nameIndex = tokens_.u16();
      tokens_.skip(2);
      checkRead();
      if (sheet >= l.sheetSpans.size()) failToken("external sheet entry not in the file");
      bookIndex = l.sheetSpans[sheet].book;
    } else {
      auto index = static_cast<std::int16_t>(tokens_.u16());
      tokens_.skip(8);
      nameIndex = tokens_.u16();
      tokens_.skip(12);
      checkRead();
      if (index == 0) failToken("external sheet record 0");
      bookIndex = static_cast<std::uint16_t>((index < 0 ? -index : index) - 1);
    }
    if (bookIndex >= l.books.size()) failToken("external book not in the file");
    const model::ExternalBook& book = l.books[bookIndex];
    if (nameIndex == 0) failToken("external name 0");
    if (nameIndex <= book.names.size()) {
      const std::string& name = book.names[nameIndex - 1u];
      if (book.kind == model::ExternalBook::Kind::External) {
        std::string directory;
        std::string file = decodedFileName(book.fileName, &directory);
        std::string where = directory + file;
        return (sheetNeedsQuotes(where) ? quotedText(where) : where) + "!" + name;
      }
      return name;
    }
    if (book.kind == model::ExternalBook::Kind::Self) {
      // A name of this workbook reached through a sheet: a sheet's own name carries the
      // sheet, as it reads from anywhere else.
      std::string name = definedName(nameIndex);
      std::uint16_t sheet = l.names[nameIndex - 1u].sheet;
      return sheet == 0 ? name : sheetPrefix({}, sheetName(sheet - 1), {}) + name;
    }
    failToken("external name not in the file");
  }

  void function(std::uint16_t index, std::size_t argc) {
    if (argc > stack_.size()) failToken("function without its arguments");
    std::string name;
    std::size_t first = stack_.size() - argc;
    std::size_t from = first;
    if (index == kExternalFunction) {
      if (argc == 0) failToken("add-in function without its name");
      name = stack_[first].text;
      from = first + 1;
    } else {
      const BuiltinFunction* f = builtinFunction(index);
      functionIndex_ = index;
      if (f == nullptr) failToken("unknown function");
      name = f->name;
    }
    callText(name, first, from);
  }

  // A macro sheet's command: its name, with "?" when it shows its dialog box.
  void command(std::uint16_t index, std::size_t argc, bool prompt) {
    functionIndex_ = index;
    const BuiltinFunction* c = macroCommand(index);
    if (c == nullptr) failToken("macro command");
    if (argc > stack_.size()) failToken("function without its arguments");
    std::size_t first = stack_.size() - argc;
    callText(std::string(c->name) + (prompt ? "?" : ""), first, first);
  }

  // The call of `name` with the operands from `from` on, which replaces those from `first`.
  void callText(const std::string& name, std::size_t first, std::size_t from) {
    std::string text = space_ + name + "(";
    space_.clear();
    for (std::size_t i = from; i < stack_.size(); ++i) {
      if (i > from) text += ",";
      // A union inside an argument list needs its parentheses, or it reads as two arguments.
      text += wrapped(stack_[i], 0, false);
    }
    text += closeSpace_ + ")";
    closeSpace_.clear();
    stack_.resize(first);
    stack_.push_back(Operand{std::move(text), kAtom});
  }

  std::string arrayConstant() {
    // BIFF8 counts columns and rows less one; earlier versions count them, 0 columns
    // being 256.
    std::size_t cols = extra_.u8();
    std::size_t rows = extra_.u16();
    if (biff8()) {
      ++cols;
      ++rows;
    } else if (cols == 0) {
      cols = 256;
    }
    if (rows == 0) failToken("constant array without rows");
    if (extra_.failed()) failToken("constant array without its values");
    // Every value takes at least two bytes: refuse counts the bytes cannot hold.
    if (!extra_.has(rows * cols * 2)) failToken("constant array larger than its data");
    std::string text = "{";
    for (std::size_t r = 0; r < rows; ++r) {
      if (r > 0) text += ";";
      for (std::size_t col = 0; col < cols; ++col) {
        if (col > 0) text += ",";
        std::uint8_t kind = extra_.u8();
        switch (kind) {
          case 0x00: extra_.skip(8); break;
          case 0x01: text += numberText(std::bit_cast<double>(extra_.u64())); break;
          case 0x02: text += stringConstant(extra_, biff8()); break;
          case 0x04: {
            std::uint8_t b = extra_.u8();
            extra_.skip(7);
            text += b ? "TRUE" : "FALSE";
            break;
          }
          case 0x10: {
            std::string_view e = model::errorText(extra_.u8());
            extra_.skip(7);
            if (e == model::kUnknownErrorText) failToken("unknown error in a constant array");
            text += e;
            break;
          }
          default: failToken("unknown value in a constant array");
        }
        if (extra_.failed()) failToken("constant array cut short");
      }
    }
    return text + "}";
  }

  void attribute() {
    std::uint8_t flags = tokens_.u8();
    std::uint16_t data = c_.biffVersion <= 2 ? tokens_.u8() : tokens_.u16();
    checkRead();
    if (flags & 0x04) {  // CHOOSE: a jump table of data + 1 offsets
      tokens_.skip((std::size_t{data} + 1) * (c_.biffVersion <= 2 ? 1 : 2));
      checkRead();
      return;
    }
    if (flags & 0x10) {  // SUM of one argument
      function(4, 1);
      return;
    }
    if (flags & 0x40) {  // white space
      std::uint8_t kind = data & 0xFF;
      std::size_t count = data >> 8;
      switch (kind) {
        case 0: space_ += std::string(count, ' '); break;
        case 1: space_ += std::string(count, '\n'); break;
        case 2: openSpace_ += std::string(count, ' '); break;
        case 3: openSpace_ += std::string(count, '\n'); break;
        case 4: closeSpace_ += std::string(count, ' '); break;
        case 5: closeSpace_ += std::string(count, '\n'); break;
        case 6: break;  // before the "=": not part of the text
        default: failToken("unknown white space");
      }
      return;
    }
    // Volatile (0x01), IF (0x02), GOTO (0x08) and assignment (0x20) leave the text alone.
    if (flags & (0x01 | 0x02 | 0x08 | 0x20)) return;
    failToken("unknown attribute");
  }

  // The tokens that compute a reference at run time (memory areas) carry only the size
  // of the expression that follows; a memory area also lists its ranges in the extra data.
  void memoryToken(std::uint8_t base) {
    if (c_.biffVersion < 5) failToken("memory token of an early version");
    if (base == 0x29 || base == 0x2E || base == 0x2F) {
      tokens_.skip(2);
    } else {
      tokens_.skip(6);
    }
    checkRead();
    if (base == 0x26) {
      std::size_t count = extra_.u16();
      extra_.skip(count * (biff8() ? 8 : 6));
      if (extra_.failed()) failToken("memory area without its ranges");
    }
  }

  void step() {
    tokenAt_ = tokens_.position();
    token_ = tokens_.u8();
    functionIndex_ = -1;
    std::uint8_t base = token_ < 0x20 ? token_ : static_cast<std::uint8_t>((token_ & 0x1F) | 0x20);
    if (token_ >= 0x80) failToken("unknown token");
    switch (base) {
      case 0x03: binary("+", kAdditive); return;
      case 0x04: binary("-", kAdditive); return;
      case 0x05: binary("*", kMultiplicative); return;
      case 0x06: binary("/", kMultiplicative); return;
      case 0x07: binary("^", kPower); return;
      case 0x08: binary("&", kConcat); return;
      case 0x09: binary("<", kCompare); return;
      case 0x0A: binary("<=", kCompare); return;
      case 0x0B: binary("=", kCompare); return;
      case 0x0C: binary(">=", kCompare); return;
      case 0x0D: binary(">", kCompare); return;
      case 0x0E: binary("<>", kCompare); return;
      case 0x0F: binary(" ", kIntersection); return;
      case 0x10: binary(",", kUnion); return;
      case 0x11: binary(":", kRange); return;
      case 0x12: prefix("+"); return;
      case 0x13: prefix("-"); return;
      case 0x14: {
        Operand o = pop();
        std::string text = wrapped(o, kPercent, false) + space_ + "%";
        space_.clear();
        stack_.push_back(Operand{std::move(text), kPercent});
        return;
      }
      case 0x15: {
        Operand o = pop();
        std::string text = openSpace_ + "(" + o.text + closeSpace_ + ")";
        openSpace_.clear();
        closeSpace_.clear();
        stack_.push_back(Operand{std::move(text), kAtom});
        return;
      }
      case 0x16: push("", kAtom); return;
      case 0x17: {
        std::string s = stringConstant(tokens_, false);
        checkRead();
        push(std::move(s), kAtom);
        return;
      }
      case 0x19: attribute(); return;
      case 0x1C: {
        std::string_view e = model::errorText(tokens_.u8());
        checkRead();
        if (e == model::kUnknownErrorText) failToken("unknown error code");
        push(std::string(e), kAtom);
        return;
      }
      case 0x1D: {
        std::uint8_t b = tokens_.u8();
        checkRead();
        push(b ? "TRUE" : "FALSE", kAtom);
        return;
      }
      case 0x1E: {
        std::uint16_t v = tokens_.u16();
        checkRead();
        push(std::to_string(v), kAtom);
        return;
      }
      case 0x1F: {
        std::uint64_t bits = tokens_.u64();
        checkRead();
        push(numberText(std::bit_cast<double>(bits)), kAtom);
        return;
      }
      case 0x20: {
        if (c_.biffVersion < 5) failToken("constant array of an early version");
        tokens_.skip(7);
        checkRead();
        push(arrayConstant(), kAtom);
        return;
      }
      case 0x21: {
        std::uint16_t index = c_.biffVersion >= 4 ? tokens_.u16() : tokens_.u8();
        checkRead();
        if (index & 0x8000) {
          const BuiltinFunction* c = macroCommand(index & 0x7FFF);
          functionIndex_ = index & 0x7FFF;
          if (c != nullptr && c->minArgs != c->maxArgs) failToken("macro command of a variable argument count given a fixed one");
          command(index & 0x7FFF, c ? c->minArgs : 0, false);
          return;
        }
        const BuiltinFunction* f = builtinFunction(index);
        if (f == nullptr) failToken("unknown function");
        std::size_t argc = f->minArgs;
        if (f->minArgs != f->maxArgs) {
          std::optional<std::size_t> fixed = fixedFormArguments(index);
          functionIndex_ = index;
          if (!fixed) failToken("function of a variable argument count given a fixed one");
          argc = *fixed;
        }
        function(index, argc);
        return;
      }
      case 0x22: {
        std::uint8_t count = tokens_.u8();
        std::uint16_t index = c_.biffVersion >= 4 ? tokens_.u16() : tokens_.u8();
        checkRead();
        if (index & 0x8000) {
          command(index & 0x7FFF, count & 0x7F, count & 0x80);
          return;
        }
        function(index, count & 0x7F);
        return;
      }
      case 0x38: {
        // The early versions' command token: the count and prompt flag, then the command.
        if (biff8()) failToken("unknown token");
        std::uint8_t count = tokens_.u8();
        std::uint8_t index = tokens_.u8();
        checkRead();
        command(index, count & 0x7F, count & 0x80);
        return;
      }
      case 0x23: {
        if (c_.biffVersion < 3) failToken("name of an early version");
        std::uint16_t index = tokens_.u16();
        tokens_.skip(biff8() ? 2 : c_.biffVersion >= 5 ? 12 : 8);
        checkRead();
        push(definedName(index), kAtom);
        return;
      }
      case 0x24: push(cellReference(false), kAtom); return;
      case 0x25: push(areaReference(false), kAtom); return;
      case 0x26: case 0x27: case 0x28: case 0x29: case 0x2E: case 0x2F: memoryToken(base); return;
      case 0x2A:
        tokens_.skip(biff8() ? 4 : 3);
        checkRead();
        push("#REF!", kAtom);
        return;
      case 0x2B:
        tokens_.skip(biff8() ? 8 : 6);
        checkRead();
        push("#REF!", kAtom);
        return;
      case 0x2C: push(cellReference(true), kAtom); return;
      case 0x2D: push(areaReference(true), kAtom); return;
      case 0x39: {
        if (c_.biffVersion < 5) failToken("external name of an early version");
        push(externalName(), kAtom);
        return;
      }
      case 0x3A: case 0x3C: {
        if (c_.biffVersion < 5) failToken("3-D reference of an early version");
        std::string prefix = sheetsPrefix();
        std::string cell = cellReference(false);
        push(prefix + (base == 0x3C ? std::string("#REF!") : cell), kAtom);
        return;
      }
      case 0x3B: case 0x3D: {
        if (c_.biffVersion < 5) failToken("3-D reference of an early version");
        std::string prefix = sheetsPrefix();
        std::string area = areaReference(false);
        push(prefix + (base == 0x3D ? std::string("#REF!") : area), kAtom);
        return;
      }
      case 0x18: failToken(biff8() ? "unknown token, an extension for natural-language labels or pivot names" : "unknown token");
      case 0x1A: case 0x1B: failToken(c_.biffVersion < 5 ? "external sheet scope of an early version" : "unknown token");
      case 0x01: failToken("shared or array formula reference inside a formula");
      case 0x02: failToken("data table reference inside a formula");
      default: failToken("unknown token");
    }
  }

  // One operand stack per thread, kept between formulas: a sheet's formulas are decoded
  // one after another, and a new stack for each would cost a few allocations apiece.
  static std::vector<Operand>& reusedStack() {
    thread_local std::vector<Operand> stack;
    return stack;
  }

  Cursor tokens_;
  Cursor extra_;
  const DecodeContext& c_;
  std::vector<Operand>& stack_;
  std::uint32_t lastRow_;
  std::string space_;       // white space before the next operand or operator
  std::string openSpace_;   // before the next opening parenthesis
  std::string closeSpace_;  // before the next closing parenthesis
  std::uint8_t token_ = 0;
  std::size_t tokenAt_ = 0;
  int functionIndex_ = -1;  // the function a failure names
};

}  // namespace

std::string decodeFormula(std::span<const std::uint8_t> expression, std::span<const std::uint8_t> extra,
                          const DecodeContext& context) {
  return Decoder(expression, extra, context).run();
}

std::string numberText(double value) {
  if (std::isnan(value) || std::isinf(value)) return "#NUM!";
  char buffer[64];
  double magnitude = std::fabs(value);
  std::to_chars_result r;
  if (magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e15)) {
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
  }
  r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string s(buffer, r.ptr);
  // "1e+100" -> "1E+100", "1e-07" stays with its two digits: Excel's form.
  std::size_t e = s.find('e');
  if (e != std::string::npos) s[e] = 'E';
  return s;
}

}  // namespace qvorn::formula
