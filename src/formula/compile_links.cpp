#include "formula/compile_links.h"

#include <string>

#include "formula/reference_text.h"

namespace qvorn::formula {

namespace {

using model::ExternalBook;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The tables' counts are 16-bit in the file.
constexpr std::size_t kMaxEntries = 0xFFFF;

std::optional<std::uint16_t> spanOfBook(model::FormulaLinks& links, std::uint16_t book) {
  for (std::size_t i = 0; i < links.sheetSpans.size(); ++i) {
    if (links.sheetSpans[i].book == book) return static_cast<std::uint16_t>(i);
  }
  // The entry Excel writes for a book referenced as a whole (add-ins).
  return sheetSpan(links, book, -2, -2);
}

std::optional<std::uint16_t> nameIn(const ExternalBook& book, std::string_view name) {
  for (std::size_t i = 0; i < book.names.size() && i < kMaxEntries; ++i) {
    if (sameName(book.names[i], name)) return static_cast<std::uint16_t>(i + 1);
  }
  return std::nullopt;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

int sheetIndex(const model::FormulaLinks& links, std::string_view name) {
  for (std::size_t i = 0; i < links.sheetNames.size() && i < 0x7FFF; ++i) {
    if (sameName(links.sheetNames[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::uint16_t> sheetSpan(model::FormulaLinks& links, std::uint16_t book, std::int16_t first,
                                       std::int16_t last) {
  for (std::size_t i = 0; i < links.sheetSpans.size() && i < kMaxEntries; ++i) {
    const model::SheetSpan& s = links.sheetSpans[i];
    // A deleted sheet is one whatever book the entry names.
    if (first == -1 && (s.firstSheet == -1 || s.lastSheet == -1)) return static_cast<std::uint16_t>(i);
    if (s.book == book && s.firstSheet == first && s.lastSheet == last) return static_cast<std::uint16_t>(i);
  }
  if (links.sheetSpans.size() >= kMaxEntries) return std::nullopt;
  links.sheetSpans.push_back(model::SheetSpan{book, first, last});
  return static_cast<std::uint16_t>(links.sheetSpans.size() - 1);
}

std::uint16_t selfBook(model::FormulaLinks& links) {
  for (std::size_t i = 0; i < links.books.size(); ++i) {
    if (links.books[i].kind == ExternalBook::Kind::Self) return static_cast<std::uint16_t>(i);
  }
  ExternalBook self;
  self.kind = ExternalBook::Kind::Self;
  self.sheets = links.sheetNames;
  links.books.push_back(std::move(self));
  return static_cast<std::uint16_t>(links.books.size() - 1);
}

int externalBook(const model::FormulaLinks& links, std::string_view directory, std::string_view file) {
  for (std::size_t i = 0; i < links.books.size() && i < kMaxEntries; ++i) {
    const ExternalBook& b = links.books[i];
    if (b.kind != ExternalBook::Kind::External) continue;
    std::string dir;
    std::string name = decodedFileName(b.fileName, &dir);
    if (sameName(name, file) && sameName(dir, directory)) return static_cast<int>(i);
  }
  return -1;
}

std::uint16_t definedName(const model::FormulaLinks& links, std::string_view name, std::int32_t sheet) {
  std::uint16_t global = 0;
  for (std::size_t i = 0; i < links.names.size() && i < kMaxEntries; ++i) {
    const model::DefinedName& n = links.names[i];
    if (!sameName(n.name, name)) continue;
    if (sheet >= 0 && n.sheet == sheet + 1) return static_cast<std::uint16_t>(i + 1);
    if (n.sheet == 0 && global == 0) global = static_cast<std::uint16_t>(i + 1);
  }
  return global;
}

std::optional<ExternalNameRef> addInFunction(model::FormulaLinks& links, std::string_view name, bool add) {
  std::optional<std::uint16_t> addIn;
  for (std::size_t i = 0; i < links.books.size() && i < kMaxEntries; ++i) {
    const ExternalBook& b = links.books[i];
    if (b.kind != ExternalBook::Kind::AddIn) continue;
    if (!addIn) addIn = static_cast<std::uint16_t>(i);
    if (std::optional<std::uint16_t> n = nameIn(b, name)) {
      std::optional<std::uint16_t> span = spanOfBook(links, static_cast<std::uint16_t>(i));
      if (!span) return std::nullopt;
      return ExternalNameRef{*span, *n};
    }
  }
  if (!add) return std::nullopt;
  if (!addIn) {
    if (links.books.size() >= kMaxEntries) return std::nullopt;
    ExternalBook book;
    book.kind = ExternalBook::Kind::AddIn;
    links.books.push_back(std::move(book));
    addIn = static_cast<std::uint16_t>(links.books.size() - 1);
  }
  ExternalBook& book = links.books[*addIn];
  if (book.names.size() >= kMaxEntries) return std::nullopt;
  std::optional<std::uint16_t> span = spanOfBook(links, *addIn);
  if (!span) return std::nullopt;
  links.books[*addIn].names.emplace_back(name);
  return ExternalNameRef{*span, static_cast<std::uint16_t>(links.books[*addIn].names.size())};
}

std::optional<ExternalNameRef> externalName(model::FormulaLinks& links, std::uint16_t book, std::string_view name) {
  if (book >= links.books.size()) return std::nullopt;
  std::optional<std::uint16_t> n = nameIn(links.books[book], name);
  if (!n) return std::nullopt;
  std::optional<std::uint16_t> span = spanOfBook(links, book);
  if (!span) return std::nullopt;
  return ExternalNameRef{*span, *n};
}

}  // namespace qvorn::formula
