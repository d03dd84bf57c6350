// The workbook's formula tables kept in step with its sheet collection. The tables name
// sheets by position; the collection's sheets are objects that hosts rename, add, move
// and remove. Each table position remembers its sheet object, so a change is told apart
// from a rename and the references are carried to where their sheets went.

#include <algorithm>

#include "model/worksheet.h"

namespace qvorn::model {

namespace {

bool sameObject(const std::weak_ptr<const void>& a, const std::shared_ptr<CWorksheet>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Where the sheets of a span went: each end moves inward past removed sheets; -1 when
// every sheet of the span is gone.
void carry(SheetSpan& span, const std::vector<std::int32_t>& now) {
  auto at = [&](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < now.size() ? now[i] : -1; };
  std::int32_t first = span.firstSheet, last = span.lastSheet;
  if (first > last) std::swap(first, last);
  while (first <= last && at(first) < 0) ++first;
  while (last >= first && at(last) < 0) --last;
  if (first > last) {
    span.firstSheet = span.lastSheet = -1;
    return;
  }
  std::int32_t a = at(first), b = at(last);
  span.firstSheet = static_cast<std::int16_t>(std::min(a, b));
  span.lastSheet = static_cast<std::int16_t>(std::max(a, b));
}

}  // namespace

void CWorksheets::setCount(std::size_t count) {
  std::size_t before = size();
  resize(count);
  for (std::size_t i = before; i < count && formulaLinks_; ++i) at(i).Cells.store.formulas().setLinks(formulaLinks_);
}

std::size_t CWorksheets::append(CWorksheet sheet) {
  std::size_t position = KeyedCollection::append(std::move(sheet));
  SheetFormulas& formulas = at(position).Cells.store.formulas();
  if (formulaLinks_ && !formulas.links()) formulas.setLinks(formulaLinks_);
  return position;
}

CWorksheets::~CWorksheets() {
  if (formulaLinks_) formulaLinks_->followSheets = nullptr;
}

void CWorksheets::attachFormulaLinks(std::shared_ptr<FormulaLinks> links) {
  if (formulaLinks_ && formulaLinks_ != links) formulaLinks_->followSheets = nullptr;
  formulaLinks_ = std::move(links);
  if (formulaLinks_) {
    formulaLinks_->followSheets = [this](const void* store) { return followFormulaLinks(store); };
  }
}

std::int32_t CWorksheets::followFormulaLinks(const void* store) {
  std::int32_t position = -1;
  const std::size_t count = size();
  for (std::size_t i = 0; i < count; ++i) {
    if (&at(i).Cells.store == store) position = static_cast<std::int32_t>(i);
  }
  if (!formulaLinks_) return position;
  FormulaLinks& links = *formulaLinks_;
  // Before BIFF8 a reference names its sheet through a record of its own: those tables
  // are left as read (and a sheet without them holds BIFF8 tokens of no tables).
  if (links.biffVersion != 8) return position;
  for (std::size_t i = 0; i < count; ++i) {
    SheetFormulas& formulas = at(i).Cells.store.formulas();
    if (!formulas.links()) formulas.setLinks(formulaLinks_);
  }
  if (links.otherSheets) return position;
  if (links.sheetObjects.size() != links.sheetNames.size()) {
    // First met (just read): each position is the sheet of that name.
    links.sheetObjects.assign(links.sheetNames.size(), {});
    std::vector<bool> taken(count, false);
    for (std::size_t i = 0; i < links.sheetNames.size(); ++i) {
      bool found = false;
      for (std::size_t j = 0; j < count && !found; ++j) {
        if (taken[j] || at(j).Name != links.sheetNames[i]) continue;
        links.sheetObjects[i] = shared(j);
        taken[j] = found = true;
      }
      if (!found) {
        links.otherSheets = true;
        return position;
      }
    }
  }
  // Mostly nothing changed: each position still holds its sheet (checked in one pass).
  bool moved = links.sheetObjects.size() != count;
  for (std::size_t i = 0; i < count && !moved; ++i) moved = !sameObject(links.sheetObjects[i], shared(i));
  std::vector<std::int32_t> now(links.sheetObjects.size(), -1);
  for (std::size_t i = 0; i < links.sheetObjects.size() && moved; ++i) {
    for (std::size_t j = 0; j < count; ++j) {
      if (sameObject(links.sheetObjects[i], shared(j))) {
        now[i] = static_cast<std::int32_t>(j);
        break;
      }
    }
  }
  bool renamed = false;
  for (std::size_t i = 0; i < count && !moved; ++i) renamed = renamed || links.sheetNames[i] != at(i).Name;
  if (!moved && !renamed) return position;
  if (moved) {
    for (SheetSpan& span : links.sheetSpans) {
      if (span.book >= links.books.size() || links.books[span.book].kind != ExternalBook::Kind::Self) continue;
      if (span.firstSheet < 0 || span.lastSheet < 0) continue;  // deleted already, or the whole book
      carry(span, now);
    }
    for (DefinedName& name : links.names) {
      if (name.sheet == 0) continue;
      std::size_t old = name.sheet - 1u;
      // A removed sheet's own names go with it: no position reaches them.
      name.sheet = old < now.size() && now[old] >= 0 ? static_cast<std::uint16_t>(now[old] + 1) : 0xFFFF;
    }
    links.sheetObjects.clear();
    for (std::size_t j = 0; j < count; ++j) links.sheetObjects.push_back(shared(j));
  }
  links.sheetNames.clear();
  for (std::size_t j = 0; j < count; ++j) links.sheetNames.push_back(at(j).Name);
  for (ExternalBook& book : links.books) {
    if (book.kind == ExternalBook::Kind::Self) book.sheets = links.sheetNames;
  }
  return position;
}

}  // namespace qvorn::model
