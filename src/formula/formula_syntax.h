#pragma once

// The compiler's parse tree: what the text says, with the operands' token bytes already
// resolved, before the tokens get their classes and jump offsets (formula_tokens.h).

#include <cstdint>
#include <vector>

namespace qvorn::formula::syntax {

// White space the text keeps, as the attribute token's kind and count: 0 spaces or 1
// line breaks before a token, 2/3 before an opening and 4/5 before a closing parenthesis.
struct Space {
  std::uint8_t kind;
  std::uint8_t count;
};

struct Node {
  enum class Kind : std::uint8_t {
    Operand,  // one token: `token` then `payload` (and `extra` for a constant array)
    Missing,  // an argument left out
    Prefix,   // unary + or -: `token`, one child
    Percent,  // one child
    Binary,   // `token` is the operator, two children
    Paren,    // one child
    Call,     // a function: its arguments are the children
  };
  Kind kind = Kind::Operand;
  std::uint8_t token = 0;
  bool classed = false;  // an operand whose class follows its place (references, names, arrays)
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> extra;
  std::vector<int> children;

  // Call: a built-in function's index (its classes and argument count from the table),
  // or 255 for an add-in or macro function whose name token is `payload` after `token`.
  std::uint16_t function = 0;
  bool fixedCount = false;
  bool command = false;  // `function` is a macro sheet's command
  bool prompt = false;   // the command shows its dialog box ("OPEN?")
  bool volatileCall = false;  // a volatile function: the formula gets the volatile mark

  std::vector<Space> before;  // before the node's own token (operator symbol, function name, operand)
  std::vector<Space> open;    // Paren: before "("
  std::vector<Space> close;   // Paren, Call: before ")"
};

struct Tree {
  std::vector<Node> nodes;
  int root = -1;
};

}  // namespace qvorn::formula::syntax
