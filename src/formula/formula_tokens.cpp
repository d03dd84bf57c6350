#include "formula/formula_tokens.h"

#include "formula/function_table.h"

namespace qvorn::formula {

namespace {

using syntax::Node;

constexpr std::uint8_t kReference = 0x20;
constexpr std::uint8_t kValue = 0x40;
constexpr std::uint8_t kArray = 0x60;

constexpr std::uint16_t kIf = 1;
constexpr std::uint16_t kSum = 4;
constexpr std::uint16_t kChoose = 100;

std::uint8_t classOf(char c) { return c == 'R' ? kReference : c == 'A' ? kArray : kValue; }

class Emitter {
 public:
  explicit Emitter(const syntax::Tree& tree) : tree_(tree) {}

  EmittedTokens run(FormulaKind kind) {
    std::uint8_t expected = kind == FormulaKind::Name ? kReference : kind == FormulaKind::Array ? kArray : kValue;
    emit(tree_.root, expected, kind == FormulaKind::Array);
    EmittedTokens out;
    if (volatile_) {
      // The mark leads the formula, so a program sees it before anything else.
      out.bytes = {0x19, 0x01, 0x00, 0x00};
    }
    out.bytes.insert(out.bytes.end(), code_.begin(), code_.end());
    out.expression = out.bytes.size();
    out.bytes.insert(out.bytes.end(), extra_.begin(), extra_.end());
    out.volatileMark = volatile_;
    return out;
  }

 private:
  void u8(unsigned v) { code_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void patch16(std::size_t at, std::size_t v) {
    code_[at] = static_cast<std::uint8_t>(v & 0xFF);
    code_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  void spaces(const std::vector<syntax::Space>& list) {
    for (const syntax::Space& s : list) {
      u8(0x19);
      u8(0x40);
      u8(s.kind);
      u8(s.count);
    }
  }
  // A jump to just before the end of the function token at `end`, as Excel counts it.
  void patchGoto(std::size_t gotoAt, std::size_t end) { patch16(gotoAt + 2, end - (gotoAt + 4) - 1); }
  std::size_t attribute(unsigned flags, unsigned data) {
    std::size_t at = code_.size();
    u8(0x19);
    u8(flags);
    u16(data);
    return at;
  }

  // An operand of an operator: a value, or an array inside an array argument.
  static std::uint8_t operandClass(bool forced) { return forced ? kArray : kValue; }

  // What the operator asks of its operands: references for range, union and
  // intersection, values (or arrays) for the others.
  static std::uint8_t operatorClass(const Node& n, bool forced) {
    bool referenceOperator = n.token == 0x0F || n.token == 0x10 || n.token == 0x11;
    return referenceOperator ? kReference : operandClass(forced);
  }

  void emit(int index, std::uint8_t expected, bool forced) {
    const Node& n = tree_.nodes[static_cast<std::size_t>(index)];
    switch (n.kind) {
      case Node::Kind::Operand: {
        spaces(n.before);
        std::uint8_t token = n.token;
        if (n.classed) {
          std::uint8_t cls = expected == kReference ? kReference : (expected == kArray || forced) ? kArray : kValue;
          // A constant array is never a reference.
          if (token == 0x20 && cls == kReference) cls = kArray;
          token = static_cast<std::uint8_t>((token & 0x1F) | cls);
        }
        u8(token);
        code_.insert(code_.end(), n.payload.begin(), n.payload.end());
        extra_.insert(extra_.end(), n.extra.begin(), n.extra.end());
        return;
      }
      case Node::Kind::Missing:
        spaces(n.before);
        u8(0x16);
        return;
      case Node::Kind::Prefix:
      case Node::Kind::Percent:
        emit(n.children[0], operandClass(forced), forced);
        spaces(n.before);
        u8(n.token);
        return;
      case Node::Kind::Binary: {
        // A long chain ("1+2+3+...") nests to the left: walked down without recursion.
        std::vector<const Node*> spine{&n};
        while (true) {
          const Node& left = tree_.nodes[static_cast<std::size_t>(spine.back()->children[0])];
          if (left.kind != Node::Kind::Binary) break;
          spine.push_back(&left);
        }
        emit(spine.back()->children[0], operatorClass(*spine.back(), forced), forced);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
          emit((*it)->children[1], operatorClass(**it, forced), forced);
          spaces((*it)->before);
          u8((*it)->token);
        }
        return;
      }
      case Node::Kind::Paren:
        emit(n.children[0], expected, forced);
        spaces(n.open);
        spaces(n.close);
        u8(0x15);
        return;
      case Node::Kind::Call: call(n, expected, forced); return;
    }
  }

  void argument(const Node& f, std::size_t position, const FunctionClasses& classes, bool forced) {
    char c = classes.parameter(position);
    int child = f.children[position];
    if (c == 'X') {
      // A reference stays one; anything else is evaluated as an array.
      if (isReference(child)) {
        emit(child, kReference, forced);
      } else {
        emit(child, kArray, true);
      }
      return;
    }
    emit(child, classOf(c), forced || c == 'A');
  }

  bool isReference(int index) const {
    const Node& n = tree_.nodes[static_cast<std::size_t>(index)];
    switch (n.kind) {
      case Node::Kind::Operand: return n.classed && n.token != 0x20;
      case Node::Kind::Paren: return isReference(n.children[0]);
      case Node::Kind::Binary: return n.token == 0x0F || n.token == 0x10 || n.token == 0x11;
      default: return false;
    }
  }

  // The white space before a function's name and its ")": Excel writes it after the last
  // argument, before that argument's jump to the end.
  void spaceBeforeEnd(const Node& f) {
    spaces(f.before);
    spaces(f.close);
  }

  void call(const Node& f, std::uint8_t expected, bool forced) {
    std::size_t argc = f.children.size();
    FunctionClasses classes = f.function == kExternalFunction || f.command ? FunctionClasses{'V', "R"} : functionClasses(f.function);
    if (f.volatileCall) volatile_ = true;
    // Where a reference is expected, a function gives what it returns; elsewhere a value,
    // or an array inside an array argument.
    std::uint8_t cls = expected == kReference ? (classes.returns == 'V' ? kValue : classOf(classes.returns))
                       : (expected == kArray || forced) ? kArray
                                                        : kValue;
    std::vector<std::size_t> gotos;
    std::size_t jump = 0;
    if (f.command) {
      for (std::size_t i = 0; i < argc; ++i) argument(f, i, classes, forced);
    } else if (f.function == kExternalFunction) {
      // The add-in's name token comes first, as a reference.
      u8(static_cast<std::uint8_t>((f.token & 0x1F) | kReference));
      code_.insert(code_.end(), f.payload.begin(), f.payload.end());
      for (std::size_t i = 0; i < argc; ++i) argument(f, i, classes, forced);
    } else if (f.function == kIf && argc >= 2) {
      argument(f, 0, classes, forced);
      jump = attribute(0x02, 0);
      argument(f, 1, classes, forced);
      if (argc == 2) spaceBeforeEnd(f);
      gotos.push_back(attribute(0x08, 0));
      patch16(jump + 2, code_.size() - (jump + 4));
      if (argc == 3) {
        argument(f, 2, classes, forced);
        spaceBeforeEnd(f);
        gotos.push_back(attribute(0x08, 0));
      }
    } else if (f.function == kChoose && argc >= 2) {
      argument(f, 0, classes, forced);
      std::size_t choices = argc - 1;
      jump = attribute(0x04, static_cast<unsigned>(choices));
      std::size_t table = code_.size();
      for (std::size_t i = 0; i <= choices; ++i) u16(0);
      for (std::size_t i = 1; i < argc; ++i) {
        patch16(table + 2 * (i - 1), code_.size() - table);
        argument(f, i, classes, forced);
        if (i + 1 == argc) spaceBeforeEnd(f);
        gotos.push_back(attribute(0x08, 0));
      }
      patch16(table + 2 * choices, code_.size() - table);
    } else {
      for (std::size_t i = 0; i < argc; ++i) argument(f, i, classes, forced);
    }
    if (gotos.empty()) spaceBeforeEnd(f);
    if (f.command) {
      // Commands are called with their count always, and the flag that marks the index.
      u8(0x02 | cls);
      u8(static_cast<unsigned>(argc | (f.prompt ? 0x80 : 0)));
      u16(f.function | 0x8000u);
    } else if (f.function == kSum && argc == 1) {
      attribute(0x10, 0);
    } else if (f.fixedCount) {
      u8(0x01 | cls);
      u16(f.function);
    } else {
      u8(0x02 | cls);
      u8(static_cast<unsigned>(argc + (f.function == kExternalFunction ? 1 : 0)));
      u16(f.function);
    }
    for (std::size_t at : gotos) patchGoto(at, code_.size());
  }

  const syntax::Tree& tree_;
  std::vector<std::uint8_t> code_;
  std::vector<std::uint8_t> extra_;
  bool volatile_ = false;
};

}  // namespace

EmittedTokens emitTokens(const syntax::Tree& tree, FormulaKind kind) { return Emitter(tree).run(kind); }

}  // namespace qvorn::formula
