/*
 * Damages the XML of one part by searching and editing its text, without parsing it, so the result
 * need not be well formed. damageXml rolls one of eight kinds of damage and rolls again when that
 * one finds nothing to work on. Element names, attributes and the values written come from the
 * package damage table. The helpers return positions in the text, which are valid only until the
 * first insertion or replacement.
 */
#include "xml_damage.h"

#include <string_view>

#include "package_damage_table.h"

namespace qvorn::fuzz {
namespace {

using Kind = PackageDamageKind;

std::vector<const PackageDamageEntry*> entries(Kind kind) {
  std::vector<const PackageDamageEntry*> found;
  for (const PackageDamageEntry& entry : kPackageDamageTable) {
    if (entry.kind == kind) found.push_back(&entry);
  }
  return found;
}

std::string_view pickText(Rng& rng, Kind kind) { return pickOne(rng, entries(kind))->first; }

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// The positions just past the name of each start tag of ELEMENT (with or without a
// namespace prefix).
std::vector<std::size_t> startTags(const std::string& text, std::string_view element) {
  std::vector<std::size_t> found;
  // For the element c, "<c r=" and "<x:c r=" match. "<col" fails on the character after the name,
  // "</c>" on the one before it.
  for (std::size_t at = text.find(element); at != std::string::npos; at = text.find(element, at + 1)) {
    std::size_t end = at + element.size();
    if (end >= text.size() || isNameChar(text[end]) || text[end] == ':' || at == 0) continue;
    std::size_t before = at - 1;
    if (text[before] == ':') {
      while (before > 0 && isNameChar(text[before - 1])) --before;
      if (before == 0) continue;
      --before;
    }
    if (text[before] == '<') found.push_back(end);
  }
  return found;
}

// Sets ATTRIBUTE of one start tag of ELEMENT to VALUE (added when the tag has none).
bool setAttribute(std::string& text, Rng& rng, std::string_view element, std::string_view attribute, std::string_view value) {
  auto tags = startTags(text, element);
  if (tags.empty()) return false;
  std::size_t tag = pickOne(rng, tags);
  std::size_t close = text.find('>', tag);
  if (close == std::string::npos) return false;
  // Looks for the attribute as a whole name inside the tag: for r, neither "xr=" nor "x:r="
  // counts. Only the text between the quotes is replaced, so the tag keeps its kind of quote.
  for (std::size_t at = tag; at < close;) {
    std::size_t name = text.find(attribute, at);
    if (name == std::string::npos || name >= close) break;
    std::size_t past = name + attribute.size();
    bool whole = !isNameChar(text[name - 1]) && text[name - 1] != ':' && past + 1 < close && text[past] == '=';
    if (whole && (text[past + 1] == '"' || text[past + 1] == '\'')) {
      std::size_t end = text.find(text[past + 1], past + 2);
      if (end == std::string::npos || end > close) return false;
      text.replace(past + 2, end - past - 2, value);
      return true;
    }
    at = past;
  }
  // The position is just past the element's name, so "<c s=" becomes "<c r=... s=".
  text.insert(tag, " " + std::string(attribute) + "=\"" + std::string(value) + "\"");
  return true;
}

bool attributeFamily(std::string& text, Rng& rng, Kind kind, Kind values) {
  auto found = entries(kind);
  // A part seldom has every element of the table, so each attempt picks another entry at random.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const PackageDamageEntry* entry = pickOne(rng, found);
    if (setAttribute(text, rng, entry->first, entry->attribute, pickText(rng, values))) return true;
  }
  return false;
}

// Where the root element's content begins: past its start tag.
std::size_t rootContent(const std::string& text) {
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    // Declarations, comments and the like begin with "<?" or "<!" and are passed over. A root tag
    // that is never closed gives the end of the text, a text without elements npos.
    if (at + 1 < text.size() && text[at + 1] != '?' && text[at + 1] != '!') {
      std::size_t close = text.find('>', at);
      return close == std::string::npos ? text.size() : close + 1;
    }
  }
  return std::string::npos;
}

bool cutElement(std::string& text, Rng& rng) {
  if (text.size() < 2) return false;
  std::size_t at = 1 + below(rng, text.size() - 1);
  // Most cuts land inside a tag: just past a '<', in a name or an attribute.
  if (rng() % 4 != 0) {
    std::size_t open = text.find('<', at);
    // Cuts 1 to 12 characters past the '<', but always takes off at least the last character.
    if (open != std::string::npos) at = std::min(text.size() - 1, open + 1 + below(rng, 12));
  }
  text.resize(at);
  return true;
}

bool doctype(std::string& text, Rng& rng) {
  std::size_t root = text.find('<');
  if (root == std::string::npos) return false;
  // An XML declaration must stay first in the document, so the DOCTYPE goes behind it.
  if (text.compare(root, 2, "<?") == 0) {
    std::size_t end = text.find("?>", root);
    root = end == std::string::npos ? 0 : end + 2;
  }
  std::string declaration(pickText(rng, Kind::Doctype));
  text.insert(root, declaration);
  // The entity used where a value is read, else at the root.
  std::size_t use = std::string::npos;
  for (std::string_view at : {"<t>", "<v>", "<f>"}) {
    // The search begins behind the inserted declaration, and the earliest of the three tags wins.
    // The reference resolves only if the table's text declares an entity named e.
    std::size_t found = text.find(at, root + declaration.size());
    if (found != std::string::npos && (use == std::string::npos || found < use)) use = found + at.size();
  }
  if (use == std::string::npos) use = rootContent(text);
  if (use != std::string::npos && use <= text.size()) text.insert(use, "&e;");
  return true;
}

bool deepNesting(std::string& text, Rng& rng) {
  std::size_t at = rootContent(text);
  if (at == std::string::npos) return false;
  // Some of the time deeper in: just past another tag.
  if (rng() % 2 == 0) {
    // The + 1 keeps the range from being empty when the content begins at the very end of the
    // text.
    std::size_t other = text.find('>', at + below(rng, text.size() - at + 1));
    if (other != std::string::npos) at = other + 1;
  }
  std::string element(pickText(rng, Kind::Nest));
  auto depth = static_cast<std::size_t>(pickOne(rng, entries(Kind::NestDepth))->depth);
  std::string nest;
  // An opening tag takes the name and 2 characters, a closing one the name and 3: for a two-letter
  // name, 4 + 5 = 9 for each level.
  nest.reserve(depth * (element.size() * 2 + 5));
  for (std::size_t i = 0; i < depth; ++i) nest += "<" + element + ">";
  // Half of the time the elements are left open.
  if (rng() % 2 == 0) {
    for (std::size_t i = 0; i < depth; ++i) nest += "</" + element + ">";
  }
  text.insert(std::min(at, text.size()), nest);
  return true;
}

bool stringIndex(std::string& text, Rng& rng) {
  std::vector<std::size_t> values;
  // Cells of type "s" hold an index into the shared strings as their value. The position kept is
  // just past the "<v>" that follows, so the index alone is replaced.
  for (std::size_t at = text.find("t=\"s\""); at != std::string::npos; at = text.find("t=\"s\"", at + 1)) {
    std::size_t v = text.find("<v>", at);
    if (v != std::string::npos) values.push_back(v + 3);
  }
  if (values.empty()) return false;
  std::size_t start = pickOne(rng, values);
  std::size_t end = text.find("</v>", start);
  if (end == std::string::npos) return false;
  text.replace(start, end - start, pickText(rng, Kind::StringIndexValue));
  return true;
}

}  // namespace

bool damageXml(std::string& text, Rng& rng) {
  // A kind of damage that fails has left the text as it was, so every attempt starts from the same
  // text, and so does the caller after a false.
  for (int attempt = 0; attempt < 4; ++attempt) {
    bool damaged = false;
    switch (rng() % 8) {
      case 0: damaged = cutElement(text, rng); break;
      case 1: damaged = doctype(text, rng); break;
      case 2: damaged = deepNesting(text, rng); break;
      case 3: damaged = attributeFamily(text, rng, Kind::Reference, Kind::ReferenceValue); break;
      case 4: damaged = attributeFamily(text, rng, Kind::Number, Kind::NumberValue); break;
      case 5: damaged = attributeFamily(text, rng, Kind::Index, Kind::IndexValue); break;
      case 6: damaged = attributeFamily(text, rng, Kind::Count, Kind::CountValue); break;
      default: damaged = stringIndex(text, rng); break;
    }
    if (damaged) return true;
  }
  return false;
}

}  // namespace qvorn::fuzz
