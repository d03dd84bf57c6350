#include "formula/formula_compiler.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "formula/function_table.h"
#include "model/cell_value.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {

namespace {

// Token classes, added to the reference and function tokens' base.
constexpr std::uint8_t kReferenceClass = 0x20;
constexpr std::uint8_t kValueClass = 0x40;

// Excel nests functions 64 deep; anything far deeper only exhausts the stack.
constexpr int kMaxDepth = 100;

struct Failure {
  std::size_t at;
  std::string reason;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$'; }

class Compiler {
 public:
  explicit Compiler(std::string_view text) : s_(text) {}

  CompileResult run() {
    CompileResult r;
    try {
      skipSpace();
      if (at_ < s_.size() && s_[at_] == '=') ++at_;
      skipSpace();
      if (at_ >= s_.size()) fail("empty formula");
      expression(kValueClass);
      skipSpace();
      if (at_ < s_.size()) fail(s_[at_] == ')' ? "closing parenthesis without its opening one" : "unexpected character");
      r.tokens = std::move(out_);
    } catch (const Failure& f) {
      r.error = f.reason;
      r.errorAt = f.at;
    }
    return r;
  }

 private:
  [[noreturn]] void fail(const char* reason) { throw Failure{at_, reason}; }
  [[noreturn]] void failAt(std::size_t at, const std::string& reason) { throw Failure{at, reason}; }

  void skipSpace() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  bool peekIs(std::string_view what) const { return s_.substr(at_, what.size()) == what; }

  void u8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  // The root token of the operand just compiled takes the class its operator wants.
  void setClass(std::size_t root, std::uint8_t cls) {
    std::uint8_t t = out_[root];
    if (t >= 0x20 && t < 0x80) out_[root] = static_cast<std::uint8_t>((t & 0x1F) | cls);
  }

  struct Depth {
    explicit Depth(Compiler& c) : c_(c) {
      if (++c_.depth_ > kMaxDepth) c_.fail("formula nested too deeply");
    }
    ~Depth() { --c_.depth_; }
    Compiler& c_;
  };

  // Binary levels from the loosest: comparison, "&", "+ -", "* /", "^"; each is
  // left-associative as in Excel.
  int binaryOperator(int level, std::size_t* length) {
    skipSpace();
    if (at_ >= s_.size()) return -1;
    char c = s_[at_];
    *length = 1;
    switch (level) {
      case 0:
        if (peekIs("<=")) return *length = 2, 0x0A;
        if (peekIs(">=")) return *length = 2, 0x0C;
        if (peekIs("<>")) return *length = 2, 0x0E;
        if (c == '<') return 0x09;
        if (c == '>') return 0x0D;
        if (c == '=') return 0x0B;
        return -1;
      case 1: return c == '&' ? 0x08 : -1;
      case 2: return c == '+' ? 0x03 : c == '-' ? 0x04 : -1;
      case 3: return c == '*' ? 0x05 : c == '/' ? 0x06 : -1;
      case 4: return c == '^' ? 0x07 : -1;
      default: return -1;
    }
  }

  void expression(std::uint8_t cls) { binaryLevel(0, cls); }

  void binaryLevel(int level, std::uint8_t cls) {
    if (level > 4) {
      percent(cls);
      return;
    }
    binaryLevel(level + 1, cls);
    std::size_t length = 0;
    int op;
    while ((op = binaryOperator(level, &length)) >= 0) {
      setClass(lastRoot_, kValueClass);
      at_ += length;
      binaryLevel(level + 1, kValueClass);
      setClass(lastRoot_, kValueClass);
      lastRoot_ = out_.size();
      u8(static_cast<unsigned>(op));
    }
  }

  void percent(std::uint8_t cls) {
    prefix(cls);
    for (;;) {
      skipSpace();
      if (at_ >= s_.size() || s_[at_] != '%') return;
      ++at_;
      setClass(lastRoot_, kValueClass);
      lastRoot_ = out_.size();
      u8(0x14);
    }
  }

  void prefix(std::uint8_t cls) {
    skipSpace();
    if (at_ < s_.size() && (s_[at_] == '-' || s_[at_] == '+')) {
      Depth d(*this);
      bool minus = s_[at_] == '-';
      ++at_;
      prefix(kValueClass);
      setClass(lastRoot_, kValueClass);
      lastRoot_ = out_.size();
      u8(minus ? 0x13 : 0x12);
      return;
    }
    intersection(cls);
  }

  // Whether an operand starts here (after white space, an operand means an intersection).
  bool operandStarts() const {
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    return isLetter(c) || isDigit(c) || c == '$' || c == '(' || c == '"' || c == '#' || c == '_' || c == '.';
  }

  void intersection(std::uint8_t cls) {
    range(cls);
    for (;;) {
      std::size_t before = at_;
      skipSpace();
      if (at_ == before || !operandStarts()) {
        at_ = before;
        return;
      }
      setClass(lastRoot_, kReferenceClass);
      range(kReferenceClass);
      setClass(lastRoot_, kReferenceClass);
      lastRoot_ = out_.size();
      u8(0x0F);
    }
  }

  void range(std::uint8_t cls) {
    primary(cls);
    for (;;) {
      std::size_t before = at_;
      skipSpace();
      if (at_ >= s_.size() || s_[at_] != ':') {
        at_ = before;
        return;
      }
      requireRangeOperand();
      ++at_;
      setClass(lastRoot_, kReferenceClass);
      skipSpace();
      primary(kReferenceClass);
      requireRangeOperand();
      setClass(lastRoot_, kReferenceClass);
      lastRoot_ = out_.size();
      u8(0x11);
    }
  }

  // ":" joins references (or what yields one: a function, an expression in parentheses);
  // "1:3" of numbers would read back as whole rows.
  void requireRangeOperand() {
    std::uint8_t t = out_[lastRoot_];
    if (t < 0x20 && t != 0x15 && t != 0x0F && t != 0x10 && t != 0x11) fail("an operand of \":\" must be a reference");
  }

  // A cell reference part: column letters and/or row digits with their "$" marks.
  struct Part {
    bool hasCol = false, hasRow = false;
    bool colAbs = false, rowAbs = false;
    std::uint32_t col = 0, row = 0;
    std::size_t end = 0;
  };

  // Reads a column, a row or a cell at `from`; false when the text there is none of them
  // (or a name or function continues it).
  bool readPart(std::size_t from, Part& p) const {
    std::size_t i = from;
    if (i < s_.size() && s_[i] == '$') p.colAbs = true, ++i;
    std::size_t letters = i;
    std::uint32_t col = 0;
    while (i < s_.size() && isLetter(s_[i]) && i - letters < 4) col = col * 26 + static_cast<std::uint32_t>(upper(s_[i]) - 'A' + 1), ++i;
    if (i > letters) {
      if (i - letters > 3 || col > 256) return false;
      p.hasCol = true;
      p.col = col - 1;
    } else if (p.colAbs) {
      // "$1" is an absolute row
      p.colAbs = false;
      p.rowAbs = true;
    }
    if (i < s_.size() && s_[i] == '$' && p.hasCol) p.rowAbs = true, ++i;
    std::size_t digits = i;
    std::uint64_t row = 0;
    while (i < s_.size() && isDigit(s_[i]) && i - digits < 7) row = row * 10 + static_cast<std::uint64_t>(s_[i] - '0'), ++i;
    if (i > digits) {
      if (row == 0 || row > 65536) return false;
      p.hasRow = true;
      p.row = static_cast<std::uint32_t>(row - 1);
    } else if (p.rowAbs) {
      return false;
    }
    if (!p.hasCol && !p.hasRow) return false;
    // A reference ends where a name could not go on.
    if (i < s_.size() && (isNameChar(s_[i]) || s_[i] == '(' || s_[i] == '!')) return false;
    p.end = i;
    return true;
  }

  unsigned colField(const Part& p) const {
    return p.col | (p.hasRow && !p.rowAbs ? 0x8000u : 0) | (p.hasCol && !p.colAbs ? 0x4000u : 0);
  }

  // A reference at the cursor: a cell, an area of cells, whole columns or whole rows.
  bool reference(std::uint8_t cls) {
    Part first;
    if (!readPart(at_, first)) return false;
    Part second;
    bool area = false;
    if (first.end < s_.size() && s_[first.end] == ':' && readPart(first.end + 1, second)) {
      // Both ends alike: cells with cells, columns with columns, rows with rows.
      area = first.hasCol == second.hasCol && first.hasRow == second.hasRow;
    }
    if (!area && !(first.hasCol && first.hasRow)) return false;
    lastRoot_ = out_.size();
    if (!area) {
      u8(0x04 | cls);
      u16(first.row);
      u16(colField(first));
      at_ = first.end;
      return true;
    }
    if (!first.hasRow) {  // whole columns: every row, relative flags as Excel writes them
      first.row = 0;
      second.row = 0xFFFF;
    }
    if (!first.hasCol) {
      first.col = 0;
      second.col = 0xFF;
    }
    u8(0x05 | cls);
    u16(first.row);
    u16(second.row);
    u16(colField(first));
    u16(colField(second));
    at_ = second.end;
    return true;
  }

  void number() {
    std::size_t from = at_;
    while (at_ < s_.size() && isDigit(s_[at_])) ++at_;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      while (at_ < s_.size() && isDigit(s_[at_])) ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == 'E' || s_[at_] == 'e')) {
      std::size_t e = at_++;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (at_ >= s_.size() || !isDigit(s_[at_])) failAt(e, "number with an incomplete exponent");
      while (at_ < s_.size() && isDigit(s_[at_])) ++at_;
    }
    double value = 0;
    auto r = std::from_chars(s_.data() + from, s_.data() + at_, value);
    if (r.ec != std::errc() || r.ptr != s_.data() + at_ || !std::isfinite(value)) failAt(from, "number out of range");
    lastRoot_ = out_.size();
    if (value >= 0 && value <= 65535 && value == std::floor(value)) {
      u8(0x1E);
      u16(static_cast<unsigned>(value));
      return;
    }
    u8(0x1F);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) u8(static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
  }

  void string() {
    std::size_t from = at_++;
    std::string value;
    for (;;) {
      if (at_ >= s_.size()) failAt(from, "string without its closing quote");
      char c = s_[at_++];
      if (c == '"') {
        if (at_ < s_.size() && s_[at_] == '"') {
          value += '"';
          ++at_;
          continue;
        }
        break;
      }
      value += c;
    }
    std::u16string units = text::ansiToUtf16(value);
    if (units.size() > 255) failAt(from, "string longer than 255 characters");
    bool wide = false;
    for (char16_t u : units) wide = wide || u > 0xFF;
    lastRoot_ = out_.size();
    u8(0x17);
    u8(static_cast<unsigned>(units.size()));
    u8(wide ? 1 : 0);
    for (char16_t u : units) wide ? u16(u) : u8(u);
  }

  void error() {
    static constexpr std::uint8_t kCodes[] = {0, 7, 15, 23, 29, 36, 42};
    for (std::uint8_t code : kCodes) {
      std::string_view e = model::errorText(code);
      if (s_.size() - at_ >= e.size()) {
        bool same = true;
        for (std::size_t i = 0; i < e.size() && same; ++i) same = upper(s_[at_ + i]) == e[i];
        if (same) {
          at_ += e.size();
          // "#REF!A1": a reference into a deleted sheet, written with its prefix
          if (code == 23 && at_ < s_.size() && (isLetter(s_[at_]) || s_[at_] == '$')) {
            failAt(at_ - e.size(), "sheet references are not supported");
          }
          lastRoot_ = out_.size();
          u8(0x1C);
          u8(code);
          return;
        }
      }
    }
    fail("unknown error value");
  }

  void function(std::string_view name, std::size_t nameAt) {
    int index = builtinFunctionIndex(name);
    if (index < 0) failAt(nameAt, "unknown function " + std::string(name));
    const BuiltinFunction* f = builtinFunction(static_cast<std::uint16_t>(index));
    Depth d(*this);
    ++at_;  // "("
    std::size_t argc = 0;
    skipSpace();
    if (at_ < s_.size() && s_[at_] == ')') {
      ++at_;
    } else {
      for (;;) {
        skipSpace();
        if (at_ < s_.size() && (s_[at_] == ',' || s_[at_] == ')')) {
          lastRoot_ = out_.size();
          u8(0x16);  // an argument left out
        } else {
          expression(kReferenceClass);
        }
        ++argc;
        skipSpace();
        if (at_ >= s_.size()) failAt(nameAt, "function without its closing parenthesis");
        if (s_[at_] == ')') {
          ++at_;
          break;
        }
        if (s_[at_] != ',') fail("expected \",\" or \")\" in the arguments");
        ++at_;
      }
    }
    if (argc < f->minArgs || argc > f->maxArgs) {
      failAt(nameAt, std::string(f->name) + " takes " + std::to_string(f->minArgs) +
                         (f->minArgs == f->maxArgs ? "" : " to " + std::to_string(f->maxArgs)) + " arguments, not " +
                         std::to_string(argc));
    }
    lastRoot_ = out_.size();
    if (f->minArgs == f->maxArgs) {
      u8(0x41);
      u16(static_cast<unsigned>(index));
    } else {
      u8(0x42);
      u8(static_cast<unsigned>(argc));
      u16(static_cast<unsigned>(index));
    }
  }

  void primary(std::uint8_t cls) {
    skipSpace();
    if (at_ >= s_.size()) fail("operand missing at the end");
    char c = s_[at_];
    if (c == '(') {
      Depth d(*this);
      ++at_;
      skipSpace();
      referenceOrExpressionInParens();
      skipSpace();
      if (at_ >= s_.size() || s_[at_] != ')') fail("expected \")\"");
      ++at_;
      lastRoot_ = out_.size();
      u8(0x15);
      return;
    }
    if (c == '"') return string();
    if (c == '#') return error();
    if (reference(cls)) return;
    if (isDigit(c) || c == '.') return number();
    if (isLetter(c) || c == '_' || c == '\\') {
      std::size_t from = at_;
      while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
      std::string_view name = s_.substr(from, at_ - from);
      if (at_ < s_.size() && s_[at_] == '(') return function(name, from);
      std::string word;
      for (char ch : name) word += upper(ch);
      if (word == "TRUE" || word == "FALSE") {
        lastRoot_ = out_.size();
        u8(0x1D);
        u8(word == "TRUE" ? 1 : 0);
        return;
      }
      if (at_ < s_.size() && s_[at_] == '!') failAt(from, "sheet references are not supported");
      failAt(from, "names are not supported");
    }
    if (c == '\'' || c == '[') fail("sheet references are not supported");
    if (c == '{') fail("constant arrays are not supported");
    fail("expected an operand");
  }

  // A union binds more tightly than any arithmetic: "(1+A1,B1)" would mean 1+(A1,B1),
  // which no one writes without its parentheses; such operands are refused.
  void requireUnionOperand() {
    std::uint8_t t = out_[lastRoot_];
    if ((t >= 0x03 && t <= 0x0E) || (t >= 0x12 && t <= 0x14)) fail("an operand of \",\" (union) needs parentheses");
  }

  // Inside parentheses a comma is the union operator.
  void referenceOrExpressionInParens() {
    expression(kValueClass);
    for (;;) {
      skipSpace();
      if (at_ >= s_.size() || s_[at_] != ',') return;
      requireUnionOperand();
      ++at_;
      setClass(lastRoot_, kReferenceClass);
      expression(kReferenceClass);
      requireUnionOperand();
      setClass(lastRoot_, kReferenceClass);
      lastRoot_ = out_.size();
      u8(0x10);
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t lastRoot_ = 0;
  int depth_ = 0;
};

}  // namespace

CompileResult compileFormula(std::string_view text) { return Compiler(text).run(); }

}  // namespace qvorn::formula
