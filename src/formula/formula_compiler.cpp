#include "formula/formula_compiler.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "formula/compile_links.h"
#include "formula/formula_syntax.h"
#include "formula/formula_tokens.h"
#include "formula/command_table.h"
#include "formula/function_table.h"
#include "model/cell_value.h"
#include "platform/text/codepage.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::formula {

namespace {

using syntax::Node;
using syntax::Space;

// Excel nests functions 64 deep; anything far deeper only exhausts the stack.
constexpr int kMaxDepth = 100;
// A token's argument count is 7 bits; a formula's expression size is 16 bits.
constexpr std::size_t kMaxArguments = 127;
constexpr std::size_t kMaxExpression = 0xFFFF;

// Functions of the Analysis ToolPak and of later versions that a file calls through the
// add-in mechanism; a formula may name one the workbook does not list yet.
constexpr std::string_view kAddInFunctions[] = {
    "ACCRINT", "ACCRINTM", "AMORDEGRC", "AMORLINC", "BESSELI", "BESSELJ", "BESSELK", "BESSELY", "BIN2DEC",
    "BIN2HEX", "BIN2OCT", "COMPLEX", "CONVERT", "COUPDAYBS", "COUPDAYS", "COUPDAYSNC", "COUPNCD", "COUPNUM",
    "COUPPCD", "CUMIPMT", "CUMPRINC", "DEC2BIN", "DEC2HEX", "DEC2OCT", "DELTA", "DISC", "DOLLARDE", "DOLLARFR",
    "DURATION", "EDATE", "EFFECT", "EOMONTH", "ERF", "ERFC", "FACTDOUBLE", "FVSCHEDULE", "GCD", "GESTEP",
    "HEX2BIN", "HEX2DEC", "HEX2OCT", "IMABS", "IMAGINARY", "IMARGUMENT", "IMCONJUGATE", "IMCOS", "IMDIV", "IMEXP",
    "IMLN", "IMLOG10", "IMLOG2", "IMPOWER", "IMPRODUCT", "IMREAL", "IMSIN", "IMSQRT", "IMSUB", "IMSUM", "INTRATE",
    "ISEVEN", "ISODD", "LCM", "MDURATION", "MROUND", "MULTINOMIAL", "NETWORKDAYS", "NOMINAL", "OCT2BIN", "OCT2DEC",
    "OCT2HEX", "ODDFPRICE", "ODDFYIELD", "ODDLPRICE", "ODDLYIELD", "PRICE", "PRICEDISC", "PRICEMAT", "QUOTIENT",
    "RANDBETWEEN", "RECEIVED", "SERIESSUM", "SQRTPI", "TBILLEQ", "TBILLPRICE", "TBILLYIELD", "WEEKNUM", "WORKDAY",
    "XIRR", "XNPV", "YEARFRAC", "YIELD", "YIELDDISC", "YIELDMAT",
};

struct Failure {
  std::size_t at;
  std::string reason;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isNameChar(char c) {
  return isLetter(c) || isDigit(c) || isHigh(c) || c == '_' || c == '.' || c == '$' || c == '?' || c == '\\';
}
bool isSheetChar(char c) { return isLetter(c) || isDigit(c) || isHigh(c) || c == '_' || c == '.'; }

void put16(std::vector<std::uint8_t>& out, unsigned v) { cfb::append16(out, static_cast<std::uint16_t>(v)); }

// Where a sheet prefix points: sheets of this workbook, a deleted sheet, sheets of
// another book, or another book as a whole (for its names).
struct Target {
  enum class Kind { Sheets, Deleted, Book } kind = Kind::Sheets;
  std::uint16_t span = 0;  // Sheets, Deleted
  std::uint16_t book = 0;  // Book
  bool single = true;      // one sheet of this workbook
  std::int16_t sheet = 0;  // its position
};

class Parser {
 public:
  Parser(std::string_view text, CompileContext& context) : s_(text), c_(context) {}

  CompileResult run() {
    CompileResult r;
    // What the tables held before: a text that fails leaves them so.
    std::size_t spans = 0, books = 0;
    std::vector<std::size_t> bookNames;
    if (c_.links) {
      spans = c_.links->sheetSpans.size();
      books = c_.links->books.size();
      for (const model::ExternalBook& b : c_.links->books) bookNames.push_back(b.names.size());
    }
    try {
      skipBlank();
      if (at_ < s_.size() && s_[at_] == '=') ++at_;
      if (blankToEnd()) fail("empty formula");
      // A name's formula may be a union at its top ("=Sheet1!$A:$A,Sheet1!$1:$1").
      tree_.root = c_.kind == FormulaKind::Name ? parenContent() : expression();
      // White space after the formula is no part of it.
      skipBlank();
      if (at_ < s_.size()) fail(s_[at_] == ')' ? "closing parenthesis without its opening one" : "unexpected character");
      EmittedTokens tokens = emitTokens(tree_, c_.kind);
      if (tokens.expression > kMaxExpression) failAt(0, "formula too long");
      r.tokens = std::move(tokens.bytes);
      r.expression = tokens.expression;
      r.volatileMark = tokens.volatileMark;
    } catch (const Failure& f) {
      r = CompileResult();
      r.error = f.reason;
      r.errorAt = f.at;
      if (c_.links) {
        c_.links->sheetSpans.resize(spans);
        c_.links->books.resize(books);
        for (std::size_t i = 0; i < books; ++i) c_.links->books[i].names.resize(bookNames[i]);
      }
    }
    return r;
  }

 private:
  [[noreturn]] void fail(const std::string& reason) { throw Failure{at_, reason}; }
  [[noreturn]] void failAt(std::size_t at, const std::string& reason) { throw Failure{at, reason}; }

  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) p_.fail("formula nested too deeply");
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }
  void skipBlank() {
    while (at_ < s_.size() && isBlank(s_[at_])) ++at_;
  }
  bool blankToEnd() const {
    for (std::size_t i = at_; i < s_.size(); ++i) {
      if (!isBlank(s_[i])) return false;
    }
    return true;
  }
  // White space as attributes: `base` 0 for before a token, 2 before "(", 4 before ")".
  // A carriage return is no part of a line break's attribute.
  static std::vector<Space> spacesOf(std::string_view run, std::uint8_t base) {
    std::vector<Space> out;
    for (char c : run) {
      if (c == '\r') continue;
      auto kind = static_cast<std::uint8_t>(base + (c == '\n' ? 1 : 0));
      if (!out.empty() && out.back().kind == kind && out.back().count < 255) {
        ++out.back().count;
      } else {
        out.push_back(Space{kind, 1});
      }
    }
    return out;
  }
  // The white space at the cursor, read past.
  std::vector<Space> readSpace(std::uint8_t base = 0) {
    std::size_t from = at_;
    skipBlank();
    return spacesOf(s_.substr(from, at_ - from), base);
  }
  bool peekIs(std::string_view what) const { return s_.substr(at_, what.size()) == what; }

  int add(Node n) {
    tree_.nodes.push_back(std::move(n));
    return static_cast<int>(tree_.nodes.size() - 1);
  }
  Node& node(int i) { return tree_.nodes[static_cast<std::size_t>(i)]; }
  int binary(std::uint8_t token, int left, int right, std::vector<Space> before) {
    Node n;
    n.kind = Node::Kind::Binary;
    n.token = token;
    n.children = {left, right};
    n.before = std::move(before);
    return add(std::move(n));
  }

  // ---- Operators, loosest first: comparison, "&", "+ -", "* /", "^", "%", prefix,
  // intersection, range. Each binary level is left-associative as in Excel.

  int binaryOperator(int level, std::size_t* length) const {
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

  int expression() { return binaryLevel(0); }

  int binaryLevel(int level) {
    if (level > 4) return percent();
    int left = binaryLevel(level + 1);
    for (;;) {
      std::size_t before = at_;
      std::vector<Space> space = readSpace();
      std::size_t length = 0;
      int op = binaryOperator(level, &length);
      if (op < 0) {
        at_ = before;
        return left;
      }
      at_ += length;
      int right = binaryLevel(level + 1);
      left = binary(static_cast<std::uint8_t>(op), left, right, std::move(space));
    }
  }

  int percent() {
    int operand = prefix();
    for (;;) {
      std::size_t before = at_;
      std::vector<Space> space = readSpace();
      if (at_ >= s_.size() || s_[at_] != '%') {
        at_ = before;
        return operand;
      }
      ++at_;
      Node n;
      n.kind = Node::Kind::Percent;
      n.token = 0x14;
      n.children = {operand};
      n.before = std::move(space);
      operand = add(std::move(n));
    }
  }

  int prefix() {
    std::size_t before = at_;
    std::vector<Space> space = readSpace();
    if (at_ < s_.size() && (s_[at_] == '-' || s_[at_] == '+')) {
      Depth d(*this);
      bool minus = s_[at_] == '-';
      ++at_;
      int operand = prefix();
      Node n;
      n.kind = Node::Kind::Prefix;
      n.token = minus ? 0x13 : 0x12;
      n.children = {operand};
      n.before = std::move(space);
      return add(std::move(n));
    }
    at_ = before;
    return intersection();
  }

  // Whether an operand starts here (after white space, an operand means an intersection).
  bool operandStarts() const {
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    return isLetter(c) || isDigit(c) || isHigh(c) || c == '$' || c == '(' || c == '"' || c == '#' || c == '_' ||
           c == '.' || c == '\'' || c == '[' || c == '\\';
  }

  int intersection() {
    int left = range();
    for (;;) {
      std::size_t before = at_;
      while (at_ < s_.size() && isBlank(s_[at_])) ++at_;
      std::size_t runEnd = at_;
      std::size_t space = s_.find(' ', before);
      if (runEnd == before || !operandStarts() || space == std::string_view::npos || space >= runEnd) {
        at_ = before;
        return left;
      }
      // One space is the operator; what comes before it is white space before the
      // operator, what follows belongs to the right operand.
      std::vector<Space> ahead = spacesOf(s_.substr(before, space - before), 0);
      at_ = space + 1;
      asReference(left);
      int right = range();
      asReference(right);
      left = binary(0x0F, left, right, std::move(ahead));
    }
  }

  int range() {
    int left = primary();
    for (;;) {
      std::size_t before = at_;
      std::vector<Space> space = readSpace();
      if (at_ >= s_.size() || s_[at_] != ':') {
        at_ = before;
        return left;
      }
      asReference(left, "an operand of \":\" must be a reference");
      ++at_;
      int right = primary();
      asReference(right, "an operand of \":\" must be a reference");
      left = binary(0x11, left, right, std::move(space));
    }
  }

  // An operand of ":", " " or ",": a reference or what yields one (a name, a function,
  // an expression in parentheses). "#REF!" there is a deleted reference.
  void asReference(int index, const char* reason = nullptr) {
    Node& n = node(index);
    if (n.kind == Node::Kind::Operand && n.token == 0x1C && n.payload.size() == 1 && n.payload[0] == 23) {
      n.token = 0x2A;
      n.classed = true;
      n.payload.assign(4, 0);
      return;
    }
    if (reason == nullptr) return;
    bool reference = (n.kind == Node::Kind::Operand && n.classed && n.token != 0x20) || n.kind == Node::Kind::Call ||
                     n.kind == Node::Kind::Paren ||
                     (n.kind == Node::Kind::Binary && (n.token == 0x0F || n.token == 0x10 || n.token == 0x11));
    if (!reference) fail(reason);
  }

  // A union binds more tightly than any arithmetic: "(1+A1,B1)" would mean 1+(A1,B1),
  // which no one writes without its parentheses; such operands are refused.
  void requireUnionOperand(int index) {
    const Node& n = node(index);
    bool arithmetic = n.kind == Node::Kind::Prefix || n.kind == Node::Kind::Percent ||
                      (n.kind == Node::Kind::Binary && n.token >= 0x03 && n.token <= 0x0E);
    if (arithmetic) fail("an operand of \",\" (union) needs parentheses");
    asReference(index);
  }

  // Inside parentheses a comma is the union operator.
  int parenContent() {
    int left = expression();
    for (;;) {
      std::size_t before = at_;
      std::vector<Space> space = readSpace();
      if (at_ >= s_.size() || s_[at_] != ',') {
        at_ = before;
        return left;
      }
      requireUnionOperand(left);
      ++at_;
      int right = expression();
      requireUnionOperand(right);
      left = binary(0x10, left, right, std::move(space));
    }
  }

  // ---- References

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

  // The row and column fields of one end: absolute, or (shared-formula form, `offsets`)
  // the relative parts as offsets from the formula's cell.
  void fields(const Part& p, bool offsets, unsigned* row, unsigned* col) const {
    bool rowRelative = p.hasRow && !p.rowAbs;
    bool colRelative = p.hasCol && !p.colAbs;
    *row = p.row;
    unsigned c = p.col;
    if (offsets && rowRelative) *row = (p.row - c_.row) & 0xFFFF;
    if (offsets && colRelative) c = (p.col - c_.col) & 0xFF;
    *col = c | (rowRelative ? 0x8000u : 0) | (colRelative ? 0x4000u : 0);
  }

  // A reference at the cursor: a cell, an area of cells, whole columns or whole rows;
  // with a sheet prefix's EXTERNSHEET entry (`span`), its 3-D form.
  bool reference(Node& out, const std::uint16_t* span) {
    Part first;
    if (!readPart(at_, first)) return false;
    Part second;
    bool area = false;
    if (first.end < s_.size() && s_[first.end] == ':' && readPart(first.end + 1, second)) {
      // Both ends alike: cells with cells, columns with columns, rows with rows.
      area = first.hasCol == second.hasCol && first.hasRow == second.hasRow;
    }
    if (!area && !(first.hasCol && first.hasRow)) return false;
    out.kind = Node::Kind::Operand;
    out.classed = true;
    // 3-D references keep their positions even in shared formulas, and so does a
    // reference without a relative part.
    bool relativePart = (first.hasRow && !first.rowAbs) || (first.hasCol && !first.colAbs) ||
                        (area && ((second.hasRow && !second.rowAbs) || (second.hasCol && !second.colAbs)));
    bool offsets = c_.relative && span == nullptr && relativePart;
    if (span) put16(out.payload, *span);
    unsigned r1, c1, r2, c2;
    if (!area) {
      out.token = span ? 0x3A : offsets ? 0x2C : 0x24;
      fields(first, offsets, &r1, &c1);
      put16(out.payload, r1);
      put16(out.payload, c1);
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
    out.token = span ? 0x3B : offsets ? 0x2D : 0x25;
    fields(first, offsets, &r1, &c1);
    fields(second, offsets, &r2, &c2);
    put16(out.payload, r1);
    put16(out.payload, r2);
    put16(out.payload, c1);
    put16(out.payload, c2);
    at_ = second.end;
    return true;
  }

  model::FormulaLinks& links(std::size_t at, const char* what) {
    if (c_.links == nullptr) failAt(at, std::string(what) + " need the workbook's tables");
    return *c_.links;
  }

  std::uint16_t span(std::size_t at, std::uint16_t book, std::int16_t first, std::int16_t last) {
    std::optional<std::uint16_t> s = sheetSpan(*c_.links, book, first, last);
    if (!s) failAt(at, "too many sheet references");
    return *s;
  }

  // The sheets of a prefix's text ("Sheet1", "Sheet1:Sheet3") in `book` (-1: this workbook).
  Target sheets(std::size_t at, std::string_view text, int book) {
    model::FormulaLinks& l = links(at, "sheet references");
    std::size_t colon = text.find(':');
    std::string_view firstName = text.substr(0, colon);
    std::string_view lastName = colon == std::string_view::npos ? firstName : text.substr(colon + 1);
    Target t;
    if (book < 0) {
      int first = sheetIndex(l, firstName);
      int last = sheetIndex(l, lastName);
      if (first < 0 || last < 0) {
        failAt(at, "unknown sheet " + std::string(first < 0 ? firstName : lastName));
      }
      t.span = span(at, selfBook(l), static_cast<std::int16_t>(first), static_cast<std::int16_t>(last));
      t.single = first == last;
      t.sheet = static_cast<std::int16_t>(first);
      return t;
    }
    const model::ExternalBook& b = l.books[static_cast<std::size_t>(book)];
    auto find = [&](std::string_view name) {
      for (std::size_t i = 0; i < b.sheets.size() && i < 0x7FFF; ++i) {
        if (sameName(b.sheets[i], name)) return static_cast<int>(i);
      }
      failAt(at, "unknown sheet " + std::string(name) + " in " + b.fileName);
    };
    int first = find(firstName);
    int last = find(lastName);
    t.span = span(at, static_cast<std::uint16_t>(book), static_cast<std::int16_t>(first), static_cast<std::int16_t>(last));
    t.single = false;
    return t;
  }

  // The N-th other file of the tables (from 1), or -1.
  static int numberedBook(const model::FormulaLinks& l, std::string_view number) {
    std::size_t n = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || end != number.data() + number.size() || n == 0) return -1;
    for (std::size_t i = 0; i < l.books.size(); ++i) {
      if (l.books[i].kind == model::ExternalBook::Kind::External && --n == 0) return static_cast<int>(i);
    }
    return -1;
  }

  int bookOf(std::size_t at, std::string_view directory, std::string_view file) {
    model::FormulaLinks& l = links(at, "references to other books");
    int book = c_.numberedBooks && directory.empty() ? numberedBook(l, file) : externalBook(l, directory, file);
    if (book < 0) failAt(at, "unknown book " + std::string(directory) + std::string(file));
    return book;
  }

  // A prefix's text, unquoted: "[file]Sheet", "dir\[file]Sheet:Sheet", "Sheet", or a
  // file for its names.
  Target resolve(std::size_t at, std::string_view text) {
    std::size_t open = text.find('[');
    std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
      int book = bookOf(at, text.substr(0, open), text.substr(open + 1, close - open - 1));
      return sheets(at, text.substr(close + 1), book);
    }
    model::FormulaLinks& l = links(at, "sheet references");
    if (sheetIndex(l, text.substr(0, text.find(':'))) < 0) {
      // Not a sheet of this workbook: another book's file, for its names.
      std::size_t slash = text.find_last_of("\\/");
      int book = slash == std::string_view::npos ? externalBook(l, {}, text)
                                                 : externalBook(l, text.substr(0, slash + 1), text.substr(slash + 1));
      if (book >= 0) return Target{Target::Kind::Book, 0, static_cast<std::uint16_t>(book)};
    }
    return sheets(at, text, -1);
  }

  // A sheet prefix at the cursor, read with its "!"; nothing (cursor unmoved) when none.
  std::optional<Target> sheetPrefix() {
    std::size_t from = at_;
    if (at_ >= s_.size()) return std::nullopt;
    if (s_[at_] == '\'') {
      std::string text;
      std::size_t i = at_ + 1;
      for (;;) {
        if (i >= s_.size()) failAt(from, "sheet name without its closing quote");
        if (s_[i] == '\'') {
          if (i + 1 < s_.size() && s_[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          break;
        }
        text += s_[i++];
      }
      if (i + 1 >= s_.size() || s_[i + 1] != '!') failAt(from, "a quoted sheet name without its \"!\"");
      at_ = i + 2;
      return resolve(from, text);
    }
    if (peekIs("#REF!")) {
      // A reference into a deleted sheet: "#REF!A1", "#REF!#REF!".
      std::size_t after = at_ + 5;
      Part p;
      bool refFollows = s_.substr(after, 5) == "#REF!" || readPart(after, p) ||
                        (after < s_.size() && (s_[after] == '$' || isLetter(s_[after])));
      if (!refFollows) return std::nullopt;
      model::FormulaLinks& l = links(from, "sheet references");
      at_ = after;
      Target t;
      t.kind = Target::Kind::Deleted;
      t.single = false;
      t.span = span(from, selfBook(l), -1, -1);
      return t;
    }
    std::size_t i = at_;
    if (s_[i] == '[') {
      std::size_t close = s_.find(']', i);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
    } else if (!(isLetter(s_[i]) || isHigh(s_[i]) || s_[i] == '_')) {
      return std::nullopt;
    }
    while (i < s_.size() && isSheetChar(s_[i])) ++i;
    if (i < s_.size() && s_[i] == ':') {
      std::size_t j = i + 1;
      while (j < s_.size() && isSheetChar(s_[j])) ++j;
      if (j > i + 1 && j < s_.size() && s_[j] == '!') i = j;
    }
    if (i >= s_.size() || s_[i] != '!' || i == at_) return std::nullopt;
    std::string_view text = s_.substr(at_, i - at_);
    at_ = i + 1;
    return resolve(from, text);
  }

  // What follows a sheet prefix: a reference, "#REF!", a name, or a function of
  // another book.
  // `spans`: how many external-sheet entries there were before the prefix.
  int afterPrefix(const Target& t, std::size_t from, std::size_t spans, std::vector<Space> before) {
    Node n;
    n.before = std::move(before);
    if (t.kind != Target::Kind::Book) {
      if (peekIs("#REF!")) {
        at_ += 5;
        n.token = 0x3C;
        n.classed = true;
        put16(n.payload, t.span);
        n.payload.resize(6, 0);
        return add(std::move(n));
      }
      if (reference(n, &t.span)) return add(std::move(n));
    }
    std::size_t nameAt = at_;
    while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
    std::string_view name = s_.substr(nameAt, at_ - nameAt);
    if (name.empty()) failAt(from, "expected a reference or a name after the sheet");
    std::optional<ExternalNameRef> ref;
    if (t.kind == Target::Kind::Book) {
      ref = externalName(*c_.links, t.book, name);
    } else if (t.kind == Target::Kind::Sheets && t.single) {
      // A sheet's own name, reached (as Excel writes it) through the entry for this
      // workbook as a whole: the name itself tells its sheet.
      const auto& names = c_.links->names;
      for (std::size_t i = 0; i < names.size() && i < 0xFFFF; ++i) {
        if (names[i].sheet == t.sheet + 1 && sameName(names[i].name, name)) {
          // The sheet's own entry, if the prefix added it, is not needed.
          if (t.span >= spans) c_.links->sheetSpans.resize(spans);
          ref = ExternalNameRef{span(nameAt, selfBook(*c_.links), -2, -2), static_cast<std::uint16_t>(i + 1)};
          break;
        }
      }
    }
    if (!ref) failAt(nameAt, "unknown name " + std::string(name));
    n.token = 0x39;
    n.classed = true;
    put16(n.payload, ref->span);
    put16(n.payload, ref->name);
    put16(n.payload, 0);
    if (at_ < s_.size() && s_[at_] == '(') {
      std::vector<Space> space = std::move(n.before);
      return call(kExternalFunction, std::move(n), nameAt, std::move(space));
    }
    return add(std::move(n));
  }

  // ---- Constants

  double numberAt(std::size_t* end) {
    std::size_t from = at_;
    std::size_t i = at_;
    while (i < s_.size() && isDigit(s_[i])) ++i;
    if (i < s_.size() && s_[i] == '.') {
      ++i;
      while (i < s_.size() && isDigit(s_[i])) ++i;
    }
    if (i < s_.size() && (s_[i] == 'E' || s_[i] == 'e')) {
      std::size_t e = i++;
      if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
      if (i >= s_.size() || !isDigit(s_[i])) failAt(e, "number with an incomplete exponent");
      while (i < s_.size() && isDigit(s_[i])) ++i;
    }
    double value = 0;
    auto r = std::from_chars(s_.data() + from, s_.data() + i, value);
    if (r.ec != std::errc() || r.ptr != s_.data() + i || !std::isfinite(value)) failAt(from, "number out of range");
    *end = i;
    return value;
  }

  int number(std::vector<Space> before) {
    std::size_t end = 0;
    double value = numberAt(&end);
    at_ = end;
    Node n;
    n.before = std::move(before);
    if (value >= 0 && value <= 65535 && value == std::floor(value)) {
      n.token = 0x1E;
      put16(n.payload, static_cast<unsigned>(value));
    } else {
      n.token = 0x1F;
      auto bits = std::bit_cast<std::uint64_t>(value);
      for (int i = 0; i < 8; ++i) n.payload.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
    }
    return add(std::move(n));
  }

  // A quoted string at the cursor, as BIFF8 keeps it: its count (8 or 16 bits), the
  // compressed flag, its characters.
  void stringValue(std::vector<std::uint8_t>& out, bool wideCount) {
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
    if (wideCount) {
      put16(out, static_cast<unsigned>(units.size()));
    } else {
      out.push_back(static_cast<std::uint8_t>(units.size()));
    }
    out.push_back(wide ? 1 : 0);
    for (char16_t u : units) {
      if (wide) {
        put16(out, u);
      } else {
        out.push_back(static_cast<std::uint8_t>(u));
      }
    }
  }

  // An error value at the cursor, or -1.
  int errorCode() const {
    static constexpr std::uint8_t kCodes[] = {0, 7, 15, 23, 29, 36, 42};
    for (std::uint8_t code : kCodes) {
      std::string_view e = model::errorText(code);
      if (s_.size() - at_ < e.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < e.size() && same; ++i) same = upper(s_[at_ + i]) == e[i];
      if (same) return code;
    }
    return -1;
  }

  // "{1,2;3,4}": numbers, strings, booleans and errors by rows.
  int array(std::vector<Space> before) {
    Depth d(*this);
    std::size_t from = at_++;
    std::vector<std::uint8_t> values;
    std::size_t rows = 1, cols = 0, col = 0;
    for (;;) {
      skipBlank();
      if (at_ >= s_.size()) failAt(from, "constant array without its closing brace");
      char c = s_[at_];
      bool negative = false;
      if (c == '-' || c == '+') {
        negative = c == '-';
        ++at_;
        c = at_ < s_.size() ? s_[at_] : '\0';
        if (!(isDigit(c) || c == '.')) fail("expected a number in the constant array");
      }
      if (isDigit(c) || c == '.') {
        std::size_t end = 0;
        double v = numberAt(&end);
        at_ = end;
        if (negative) v = -v;
        values.push_back(0x01);
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) values.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
      } else if (c == '"') {
        values.push_back(0x02);
        stringValue(values, true);
      } else if (c == '#') {
        int code = errorCode();
        if (code < 0) fail("unknown error value");
        at_ += model::errorText(static_cast<std::uint8_t>(code)).size();
        values.push_back(0x10);
        values.push_back(static_cast<std::uint8_t>(code));
        values.insert(values.end(), 7, 0);
      } else if (isLetter(c)) {
        std::size_t w = at_;
        while (at_ < s_.size() && isLetter(s_[at_])) ++at_;
        std::string word;
        for (char ch : s_.substr(w, at_ - w)) word += upper(ch);
        if (word != "TRUE" && word != "FALSE") failAt(w, "a constant array holds only constants");
        values.push_back(0x04);
        values.push_back(word == "TRUE" ? 1 : 0);
        values.insert(values.end(), 7, 0);
      } else {
        fail("a constant array holds only constants");
      }
      ++col;
      skipBlank();
      if (at_ >= s_.size()) failAt(from, "constant array without its closing brace");
      char sep = s_[at_++];
      if (sep == ',') continue;
      if (sep == ';' || sep == '}') {
        if (cols == 0) cols = col;
        if (col != cols) failAt(from, "the rows of a constant array differ in length");
        col = 0;
        if (sep == '}') break;
        ++rows;
        continue;
      }
      failAt(at_ - 1, "expected \",\", \";\" or \"}\" in the constant array");
    }
    if (cols > 256 || rows > 65536) failAt(from, "constant array too large");
    Node n;
    n.before = std::move(before);
    n.token = 0x20;
    n.classed = true;
    n.payload.assign(7, 0);
    n.extra.push_back(static_cast<std::uint8_t>(cols - 1));
    put16(n.extra, static_cast<unsigned>(rows - 1));
    n.extra.insert(n.extra.end(), values.begin(), values.end());
    return add(std::move(n));
  }

  // ---- Functions and names

  // A function call at "(": `function` a built-in index, or 255 with `name` the add-in's
  // name token.
  // A macro sheet's command comes with its entry: `function` is then its index.
  int call(std::uint16_t function, Node name, std::size_t nameAt, std::vector<Space> before,
           const BuiltinFunction* command = nullptr, bool prompt = false) {
    Depth d(*this);
    ++at_;  // "("
    Node n;
    n.kind = Node::Kind::Call;
    n.function = function;
    n.command = command != nullptr;
    n.prompt = prompt;
    n.before = std::move(before);
    if (command != nullptr) {
      n.volatileCall = false;
    } else if (function == kExternalFunction) {
      n.token = name.token;
      n.payload = std::move(name.payload);
      n.volatileCall = name.volatileCall;
    } else {
      n.volatileCall = isVolatileFunction(function);
    }
    std::size_t saved = at_;
    std::vector<Space> inside = readSpace(4);
    if (at_ < s_.size() && s_[at_] == ')') {
      ++at_;
      n.close = std::move(inside);
    } else {
      at_ = saved;
      for (;;) {
        std::size_t argAt = at_;
        std::vector<Space> space = readSpace();
        if (at_ < s_.size() && (s_[at_] == ',' || s_[at_] == ')')) {
          Node missing;
          missing.kind = Node::Kind::Missing;
          missing.before = std::move(space);
          n.children.push_back(add(std::move(missing)));
        } else {
          at_ = argAt;
          n.children.push_back(expression());
        }
        std::size_t afterArg = at_;
        std::vector<Space> close = readSpace(4);
        if (at_ >= s_.size()) failAt(nameAt, "function without its closing parenthesis");
        if (s_[at_] == ')') {
          ++at_;
          n.close = std::move(close);
          break;
        }
        if (s_[at_] != ',') {
          at_ = afterArg;
          skipBlank();
          fail("expected \",\" or \")\" in the arguments");
        }
        ++at_;
      }
    }
    std::size_t argc = n.children.size();
    if (function == kExternalFunction) {
      if (argc + 1 > kMaxArguments) failAt(nameAt, "too many arguments");
    } else {
      const BuiltinFunction* f = command != nullptr ? command : builtinFunction(function);
      if (argc < f->minArgs || argc > f->maxArgs) {
        failAt(nameAt, std::string(f->name) + " takes " + std::to_string(f->minArgs) +
                           (f->minArgs == f->maxArgs ? "" : " to " + std::to_string(f->maxArgs)) + " arguments, not " +
                           std::to_string(argc));
      }
      n.fixedCount = f->minArgs == f->maxArgs;
    }
    return add(std::move(n));
  }

  bool knownAddIn(std::string_view name) const {
    if (name.size() > 6 && sameName(name.substr(0, 6), "_xlfn.")) return true;
    for (std::string_view known : kAddInFunctions) {
      if (sameName(known, name)) return true;
    }
    return false;
  }

  int function(std::string_view name, std::size_t nameAt, std::vector<Space> before) {
    // A data table's cells show "=TABLE(row,col)", but the file keeps a table record
    // for them, never tokens.
    if (sameName(name, "TABLE")) failAt(nameAt, "TABLE is a data table, not a function");
    int index = builtinFunctionIndex(name);
    if (index >= 0) return call(static_cast<std::uint16_t>(index), Node(), nameAt, std::move(before));
    if (c_.macroSheet) {
      // "OPEN?(...)": the command showing its dialog box.
      bool prompt = name.size() > 1 && name.back() == '?';
      int command = macroCommandIndex(prompt ? name.substr(0, name.size() - 1) : name);
      if (command >= 0) {
        auto i = static_cast<std::uint16_t>(command);
        return call(i, Node(), nameAt, std::move(before), macroCommand(i), prompt);
      }
    }
    if (c_.links == nullptr) failAt(nameAt, "unknown function " + std::string(name));
    Node token;
    token.classed = true;
    // A function the workbook defines as a name (later versions' "_xlfn." functions,
    // macros), then an add-in's, then a new add-in name for one known to be an add-in's.
    std::uint16_t defined = 0;
    for (std::size_t i = 0; i < c_.links->names.size() && i < 0xFFFF; ++i) {
      if (sameName(c_.links->names[i].name, name)) {
        defined = static_cast<std::uint16_t>(i + 1);
        break;
      }
    }
    if (defined != 0) {
      token.token = 0x23;
      put16(token.payload, defined);
      put16(token.payload, 0);
      return call(kExternalFunction, std::move(token), nameAt, std::move(before));
    }
    std::optional<ExternalNameRef> ref = addInFunction(*c_.links, name, false);
    if (!ref && knownAddIn(name)) ref = addInFunction(*c_.links, name, true);
    if (!ref) failAt(nameAt, "unknown function " + std::string(name));
    token.token = 0x39;
    put16(token.payload, ref->span);
    put16(token.payload, ref->name);
    put16(token.payload, 0);
    token.volatileCall = sameName(name, "RANDBETWEEN");
    return call(kExternalFunction, std::move(token), nameAt, std::move(before));
  }

  int name(std::string_view name, std::size_t nameAt, std::vector<Space> before) {
    std::uint16_t index = c_.links ? definedName(*c_.links, name, c_.sheet) : 0;
    if (index == 0 && c_.links) {
      // Another sheet's own name, as a formula of that sheet's names shows it.
      for (std::size_t i = 0; i < c_.links->names.size() && i < 0xFFFF; ++i) {
        if (sameName(c_.links->names[i].name, name)) {
          index = static_cast<std::uint16_t>(i + 1);
          break;
        }
      }
    }
    if (index == 0) failAt(nameAt, "unknown name " + std::string(name));
    Node n;
    n.before = std::move(before);
    n.token = 0x23;
    n.classed = true;
    put16(n.payload, index);
    put16(n.payload, 0);
    return add(std::move(n));
  }

  int primary() {
    std::vector<Space> before = readSpace();
    if (at_ >= s_.size()) fail("operand missing at the end");
    char c = s_[at_];
    if (c == '(') {
      Depth d(*this);
      Node n;
      n.kind = Node::Kind::Paren;
      for (Space s : before) n.open.push_back(Space{static_cast<std::uint8_t>(s.kind + 2), s.count});
      ++at_;
      int inner = parenContent();
      std::vector<Space> close = readSpace(4);
      if (at_ >= s_.size() || s_[at_] != ')') fail("expected \")\"");
      ++at_;
      n.close = std::move(close);
      n.children = {inner};
      return add(std::move(n));
    }
    if (c == '"') {
      Node n;
      n.before = std::move(before);
      n.token = 0x17;
      stringValue(n.payload, false);
      return add(std::move(n));
    }
    if (c == '{') return array(std::move(before));
    std::size_t from = at_;
    std::size_t spans = c_.links ? c_.links->sheetSpans.size() : 0;
    if (std::optional<Target> t = sheetPrefix()) return afterPrefix(*t, from, spans, std::move(before));
    if (c == '#') {
      int code = errorCode();
      if (code < 0) fail("unknown error value");
      at_ += model::errorText(static_cast<std::uint8_t>(code)).size();
      Node n;
      n.before = std::move(before);
      n.token = 0x1C;
      n.payload = {static_cast<std::uint8_t>(code)};
      int index = add(std::move(n));
      // "#REF!" is what a deleted reference reads as: it compiles back to one.
      asReference(index);
      return index;
    }
    Node ref;
    ref.before = before;
    if (reference(ref, nullptr)) return add(std::move(ref));
    if (isDigit(c) || c == '.') return number(std::move(before));
    if (isLetter(c) || isHigh(c) || c == '_' || c == '\\') {
      while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
      std::string_view word = s_.substr(from, at_ - from);
      if (at_ < s_.size() && s_[at_] == '(') return function(word, from, std::move(before));
      if (sameName(word, "TRUE") || sameName(word, "FALSE")) {
        Node n;
        n.before = std::move(before);
        n.token = 0x1D;
        n.payload = {static_cast<std::uint8_t>(sameName(word, "TRUE") ? 1 : 0)};
        return add(std::move(n));
      }
      return name(word, from, std::move(before));
    }
    fail("expected an operand");
  }

  std::string_view s_;
  CompileContext& c_;
  std::size_t at_ = 0;
  syntax::Tree tree_;
  int depth_ = 0;
};

}  // namespace

CompileResult compileFormula(std::string_view text, CompileContext& context) { return Parser(text, context).run(); }

CompileResult compileFormula(std::string_view text) {
  CompileContext context;
  return compileFormula(text, context);
}

}  // namespace qvorn::formula
