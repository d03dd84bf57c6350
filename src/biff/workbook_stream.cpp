#include "biff/workbook_stream.h"

#include <string>

#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

// The name as the system's ANSI text against an ASCII name, ignoring ASCII case.
bool sameNameIgnoringCase(const std::string& ansiName, std::string_view expected) {
  if (ansiName.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    char a = ansiName[i];
    char b = expected[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

const cfb::DirectoryEntry* findWorkbookStream(const std::vector<cfb::DirectoryEntry>& rootElements) {
  for (const cfb::DirectoryEntry& element : rootElements) {
    if (element.type != cfb::EntryType::Stream) continue;
    std::string name = text::utf16ToAnsi(element.name);
    if (sameNameIgnoringCase(name, "Book") || sameNameIgnoringCase(name, "Workbook")) return &element;
  }
  return nullptr;
}

}  // namespace qvorn::biff
