#include "biff/formula_plan.h"

#include <bit>
#include <unordered_set>

#include "biff/formula_compile_adapter.h"
#include "formula/cell_formula.h"
#include "model/cell_value.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

using cfb::append16;
using model::CellValueKind;
using model::CellView;

constexpr std::uint16_t kShrFmla = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;
constexpr std::uint8_t kPtgExp = 0x01;
constexpr std::uint8_t kPtgTbl = 0x02;
constexpr std::uint8_t kPtgAttr = 0x19;
// The largest BIFF8 record body, and what FORMULA, SHRFMLA and ARRAY hold before the tokens.
constexpr std::size_t kMaxBody = 8224;
constexpr std::size_t kFormulaFixed = 22;
constexpr std::size_t kGroupFixed = 14;

// Whether the tokens as read still point where they did: BIFF8, the same sheets in the
// same order, and every book one the writer can write again.
bool sheetsMatch(const CWorkbook& book, const model::FormulaLinks& links) {
  if (links.biffVersion != 8 || links.sheetNames.size() != book.Worksheets.size()) return false;
  for (const model::ExternalBook& b : links.books) {
    if (b.kind == model::ExternalBook::Kind::Other) return false;
  }
  for (std::size_t i = 0; i < links.sheetNames.size(); ++i) {
    if (links.sheetNames[i] != book.Worksheets.at(i).Name) return false;
  }
  // A name of a removed sheet is still in the table, out of reach: the names are
  // written anew without it.
  for (const model::DefinedName& name : links.names) {
    if (name.sheet > links.sheetNames.size()) return false;
  }
  return true;
}

std::vector<std::uint8_t> rangeBytes(const model::FormulaRange& r) {
  std::vector<std::uint8_t> b(6);
  cfb::store16(b.data(), r.firstRow);
  cfb::store16(b.data() + 2, r.lastRow);
  b[4] = r.firstCol;
  b[5] = r.lastCol;
  return b;
}

FollowerRecord sharedRecord(const model::FormulaRange& range, std::span<const std::uint8_t> bytes,
                            std::uint16_t expression) {
  FollowerRecord r{kShrFmla, rangeBytes(range)};
  r.body.push_back(0);  // reserved
  r.body.push_back(0);  // cells using it: filled in as they are planned
  append16(r.body, expression);
  r.body.insert(r.body.end(), bytes.begin(), bytes.end());
  return r;
}

FollowerRecord arrayRecord(const model::FormulaRange& range, std::span<const std::uint8_t> bytes,
                           std::uint16_t expression) {
  FollowerRecord r{kArray, rangeBytes(range)};
  append16(r.body, 0);  // options
  r.body.insert(r.body.end(), 4, 0);
  append16(r.body, expression);
  r.body.insert(r.body.end(), bytes.begin(), bytes.end());
  return r;
}

FollowerRecord tableRecord(const model::DataTable& t) {
  FollowerRecord r{kTable, rangeBytes(t.range)};
  for (std::uint16_t v : {t.flags, t.rowInputRow, t.rowInputCol, t.colInputRow, t.colInputCol}) append16(r.body, v);
  return r;
}

// A pointer token (shared or array formula, data table) to the group's first cell.
std::vector<std::uint8_t> pointerTokens(std::uint8_t ptg, std::uint16_t row, std::uint8_t col) {
  std::vector<std::uint8_t> b{ptg};
  append16(b, row);
  append16(b, col);
  return b;
}

struct Anchor {
  std::uint8_t ptg = 0;
  std::uint16_t row = 0;
  std::uint8_t col = 0;
};

// The group a cell's stored tokens point to, if they are only such a pointer (BIFF2
// keeps the column in one byte, which the low byte read here covers).
std::optional<Anchor> anchorOf(const model::FormulaTokens& tokens, int biffVersion) {
  auto e = tokens.expressionBytes();
  std::size_t size = biffVersion <= 2 ? 4 : 5;
  if (e.size() < size || (e[0] != kPtgExp && e[0] != kPtgTbl)) return std::nullopt;
  return Anchor{e[0], static_cast<std::uint16_t>(e[1] | (e[2] << 8)), e[3]};
}

class SheetPlanner {
 public:
  SheetPlanner(const model::CWorksheet& sheet, std::int32_t position, bool keep, model::FormulaLinks& out,
               FormulaCounts& counts, SheetFormulaPlan& plan, const SharedStringTable& strings)
      : store_(sheet.Cells.store), position_(position), keep_(keep), out_(out), counts_(counts), plan_(plan),
        strings_(strings) {
    const model::FormulaLinks* links = store_.formulas().links().get();
    biffVersion_ = links ? links->biffVersion : 8;
  }

  bool needsRecalculation = false;

  void run() {
    store_.forEachCell([&](const CellView& cell) {
      if (cell.hasFormula()) planCell(cell);
    });
  }

 private:
  void planCell(const CellView& cell) {
    std::uint16_t row = cell.row();
    std::uint8_t col = cell.col();
    std::optional<model::FormulaTokens> tokens = store_.formulas().cell(row, col);
    bool planned = false;
    if (tokens) {
      std::optional<Anchor> anchor = anchorOf(*tokens, biffVersion_);
      if (anchor && anchor->ptg == kPtgTbl) {
        planned = planTable(row, col, *anchor);
      } else if (anchor) {
        planned = planGroup(row, col, *anchor);
      } else if (keep_) {
        planned = add(row, col, tokens->bytes, tokens->expression, 0, true);
      } else {
        planned = compileCell(row, col);
      }
    }
    if (!planned) {
      ++counts_.asValues;
      return;
    }
    if (!cachedResult(cell, strings_).cached) {
      plan_.cells.back().second.flags |= kFormulaCalcOnLoad;
      needsRecalculation = true;
    }
  }

  bool add(std::uint16_t row, std::uint8_t col, std::span<const std::uint8_t> bytes, std::uint16_t expression,
           std::uint16_t flags, bool kept) {
    if (bytes.empty() || expression > bytes.size() || kFormulaFixed + bytes.size() > kMaxBody) return false;
    // A volatile formula starts with the attribute token that says so.
    if (bytes.size() >= 2 && bytes[0] == kPtgAttr && (bytes[1] & 0x01)) flags |= kFormulaAlwaysCalc;
    PlannedFormula f;
    f.offset = static_cast<std::uint32_t>(plan_.bytes.size());
    f.size = static_cast<std::uint16_t>(bytes.size());
    f.expression = expression;
    f.flags = flags;
    plan_.bytes.insert(plan_.bytes.end(), bytes.begin(), bytes.end());
    plan_.cells.emplace_back(SheetFormulaPlan::keyOf(row, col), f);
    ++(kept ? counts_.kept : counts_.compiled);
    return true;
  }

  bool addPointer(std::uint16_t row, std::uint8_t col, const Anchor& a, std::uint16_t flags, bool kept) {
    std::vector<std::uint8_t> b = pointerTokens(a.ptg, a.row, a.col);
    return add(row, col, b, static_cast<std::uint16_t>(b.size()), flags, kept);
  }

  // The cell's own formula from its text: a cell of a shared formula becomes a formula of
  // its own.
  bool compileCell(std::uint16_t row, std::uint8_t col) {
    std::string text = formula::cellFormula(store_, row, col);
    std::optional<CompiledFormula> c = compileForWriting(text, out_, false, row, col, position_);
    return c && add(row, col, c->bytes, c->expression, 0, false);
  }

  bool follows(const Anchor& a) const { return readyAnchors_.count(SheetFormulaPlan::keyOf(a.row, a.col)) != 0; }

  bool startGroup(const Anchor& a, FollowerRecord record) {
    if (record.body.size() > kMaxBody) return false;
    if (!addPointer(a.row, a.col, a, record.id == kShrFmla ? kFormulaShared : 0, keep_)) return false;
    std::uint32_t key = SheetFormulaPlan::keyOf(a.row, a.col);
    plan_.followers[key] = std::move(record);
    readyAnchors_.insert(key);
    return true;
  }

  // Counts one more cell of a shared formula in its SHRFMLA (the field holds up to 255).
  void countUse(const Anchor& a) {
    auto it = plan_.followers.find(SheetFormulaPlan::keyOf(a.row, a.col));
    if (it != plan_.followers.end() && it->second.id == kShrFmla && it->second.body[7] < 0xFF) ++it->second.body[7];
  }

  bool planGroup(std::uint16_t row, std::uint8_t col, const Anchor& a) {
    using Kind = model::SheetFormulas::GroupKind;
    bool first = row == a.row && col == a.col;
    auto shared = store_.formulas().group(Kind::Shared, a.row, a.col);
    auto array = store_.formulas().group(Kind::Array, a.row, a.col);
    if (shared && !shared->range.contains(row, col)) shared.reset();
    if (array && !array->range.contains(row, col)) array.reset();
    if (!array && !shared) return compileCell(row, col);  // no group to point at: never a dangling pointer
    if (array) {
      if (!first) return follows(a) && addPointer(row, col, a, 0, keep_);
      if (keep_) return startGroup(a, arrayRecord(array->range, array->tokens.bytes, array->tokens.expression));
      // The array's text, relative to its first cell, compiled once for all its cells.
      std::string text = formula::cellFormula(store_, row, col);
      std::optional<CompiledFormula> c =
          compileForWriting(text, out_, false, row, col, position_, formula::FormulaKind::Array);
      return c && startGroup(a, arrayRecord(array->range, c->bytes, c->expression));
    }
    // A shared formula is kept as a group only as read; otherwise each cell gets its own.
    if (keep_ && first && startGroup(a, sharedRecord(shared->range, shared->tokens.bytes, shared->tokens.expression))) {
      countUse(a);
      return true;
    }
    if (keep_ && !first && follows(a) && addPointer(row, col, a, kFormulaShared, true)) {
      countUse(a);
      return true;
    }
    return compileCell(row, col);
  }

  bool planTable(std::uint16_t row, std::uint8_t col, const Anchor& a) {
    const model::DataTable* table = store_.formulas().table(a.row, a.col);
    if (table == nullptr || !table->range.contains(row, col)) return false;
    if (row == a.row && col == a.col) return startGroup(a, tableRecord(*table));
    return follows(a) && addPointer(row, col, a, 0, keep_);
  }

  const model::CCellStore& store_;
  std::int32_t position_;  // the sheet's place in the written workbook
  bool keep_;
  model::FormulaLinks& out_;
  FormulaCounts& counts_;
  SheetFormulaPlan& plan_;
  const SharedStringTable& strings_;
  int biffVersion_ = 8;
  std::unordered_set<std::uint32_t> readyAnchors_;  // groups whose first cell is planned
};

}  // namespace

CachedResult cachedResult(const CellView& cell, const SharedStringTable& strings) {
  CachedResult r;
  CellValueKind kind = model::valueKindOf(cell.type());
  std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
  auto special = [&](std::uint8_t type, std::uint8_t value) {
    r.bytes[0] = type;
    r.bytes[2] = value;
    r.bytes[6] = r.bytes[7] = 0xFF;
  };
  switch (kind) {
    case CellValueKind::Integer:
    case CellValueKind::Number:
      if (!bits) break;
      cfb::store64(r.bytes, std::bit_cast<std::uint64_t>(
                                kind == CellValueKind::Integer ? static_cast<double>(static_cast<std::uint16_t>(*bits))
                                                               : std::bit_cast<double>(*bits)));
      return r;
    case CellValueKind::String:
      if (!bits || static_cast<std::uint32_t>(*bits) >= strings.size()) break;
      if (std::string_view text = strings.textAt(static_cast<std::uint32_t>(*bits)); !text.empty()) {
        special(0, 0);
        r.text = std::string(text);
        return r;
      }
      special(3, 0);
      return r;
    case CellValueKind::Boolean:
      if (!bits) break;
      special(1, static_cast<std::uint16_t>(*bits) != 0 ? 1 : 0);
      return r;
    case CellValueKind::Error:
      if (!bits) break;
      special(2, static_cast<std::uint8_t>(*bits));
      return r;
    case CellValueKind::Blank:  // the empty text a formula gave
      special(3, 0);
      return r;
    default: break;
  }
  special(3, 0);
  r.cached = false;
  return r;
}

FormulaPlan::FormulaPlan(const CWorkbook& book) {
  const model::FormulaLinks& source = *book.formulaLinks;
  // The tables first follow the sheets renamed, moved or removed since they were made.
  if (source.followSheets) source.followSheets(nullptr);
  bool keep = sheetsMatch(book, source);
  keepsLinks_ = keep;
  if (keep) {
    links_ = source;
  } else {
    compileNames(book);
  }
  links_.biffVersion = 8;
  sheets_.resize(book.Worksheets.size());
  for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = book.Worksheets.at(i);
    if (sheet.Cells.store.formulas().cellCount() == 0) continue;  // no formula to plan
    // A sheet whose formulas point into other tables than the workbook's (or none) is
    // written through its texts.
    const model::FormulaLinks* own = sheet.Cells.store.formulas().links().get();
    SheetPlanner planner(sheet, static_cast<std::int32_t>(i), keep && (own == nullptr || own == &source), links_, counts_, sheets_[i],
                         book.strings());
    planner.run();
    needsRecalculation_ = needsRecalculation_ || planner.needsRecalculation;
  }
}

void FormulaPlan::compileNames(const CWorkbook& book) {
  const model::FormulaLinks& source = *book.formulaLinks;
  model::FormulaLinks base;
  for (std::size_t i = 0; i < book.Worksheets.size(); ++i) base.sheetNames.push_back(book.Worksheets.at(i).Name);
  // Every name is in the table before any formula is compiled, so that a name's formula
  // may use the names after it; a name that does not compile is left out and the others
  // are compiled again, as their indexes moved (each round leaves out one more at least).
  std::vector<std::size_t> kept;  // positions in `source.names`
  std::vector<std::uint16_t> scopes;
  for (std::size_t i = 0; i < source.names.size(); ++i) {
    const model::DefinedName& name = source.names[i];
    // A sheet's own name goes with its sheet, wherever that sheet is now.
    std::uint16_t scope = 0;
    if (name.sheet != 0 && name.sheet <= source.sheetNames.size()) {
      for (std::size_t s = 0; s < base.sheetNames.size(); ++s) {
        if (base.sheetNames[s] == source.sheetNames[name.sheet - 1]) scope = static_cast<std::uint16_t>(s + 1);
      }
    }
    if (name.sheet != 0 && scope == 0) {
      ++counts_.namesDropped;
      continue;
    }
    kept.push_back(i);
    scopes.push_back(scope);
  }
  for (;;) {
    links_ = base;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      model::DefinedName written = source.names[kept[k]];
      written.sheet = scopes[k];
      written.tokens.clear();
      written.expression = 0;
      links_.names.push_back(std::move(written));
    }
    std::vector<std::size_t> failed;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      // A name without a formula (a macro's function, say) stays one.
      if (source.names[kept[k]].expression == 0) continue;
      std::int32_t sheet = scopes[k] == 0 ? -1 : scopes[k] - 1;
      std::optional<CompiledFormula> c = compileForWriting(formula::nameFormula(book, kept[k]), links_, false, 0, 0,
                                                           sheet, formula::FormulaKind::Name);
      if (!c) {
        failed.push_back(k);
        continue;
      }
      links_.names[k].tokens = std::move(c->bytes);
      links_.names[k].expression = c->expression;
    }
    if (failed.empty()) return;
    counts_.namesDropped += failed.size();
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) {
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*it));
      scopes.erase(scopes.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
}

}  // namespace qvorn::biff
