#include "biff/workbook_stream.h"

namespace qvorn::biff {

namespace {

// A stored name against an ASCII name, ignoring ASCII case only: no other character
// folds to an ASCII letter under the format's upper-casing.
bool sameNameIgnoringCase(std::u16string_view name, std::u16string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    char16_t a = name[i];
    char16_t b = expected[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

const cfb::DirectoryEntry* firstStreamNamed(const std::vector<cfb::DirectoryEntry>& elements,
                                            std::u16string_view name) {
  for (const cfb::DirectoryEntry& element : elements) {
    if (element.type == cfb::EntryType::Stream && sameNameIgnoringCase(element.name, name)) return &element;
  }
  return nullptr;
}

}  // namespace

const cfb::DirectoryEntry* findWorkbookStream(const std::vector<cfb::DirectoryEntry>& rootElements) {
  if (const cfb::DirectoryEntry* workbook = firstStreamNamed(rootElements, kWorkbookStreamName)) return workbook;
  return firstStreamNamed(rootElements, kBookStreamName);
}

bool holdsVbaProject(const std::vector<cfb::DirectoryEntry>& rootElements) {
  for (const cfb::DirectoryEntry& element : rootElements) {
    if (element.type == cfb::EntryType::Storage &&
        (sameNameIgnoringCase(element.name, u"_VBA_PROJECT_CUR") || sameNameIgnoringCase(element.name, u"_VBA_PROJECT"))) {
      return true;
    }
  }
  return false;
}

}  // namespace qvorn::biff
