#pragma once

// What the part readers share: the open ZIP container, the workbook being filled, the
// warnings, and the streaming of one part through the XML reader.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/conditional_format.h"
#include "model/workbook.h"
#include "platform/xmlread/xml_reader.h"
#include "platform/zip/zip_archive.h"

namespace qvorn::xlsx {

using xmlread::Attributes;

// A part whose reading was given up because its result is no longer wanted.
struct PartAbandoned {};
using xmlread::Namespace;

// One relationship of a part: its id, its type's last path step ("worksheet",
// "sharedStrings", "hyperlink", ...: the same for the transitional and strict URIs),
// and its target, resolved to a part name for internal targets.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

// The theme's twelve colours (0xBBGGRR) in the order colour elements number them: light 1,
// dark 1, light 2, dark 2, six accents, hyperlink, followed hyperlink.
using ThemeColors = std::array<std::int32_t, 12>;
// The default Office theme's, for packages without a theme part.
extern const ThemeColors kDefaultThemeColors;

class ReadPackage {
 public:
  ReadPackage(const zip::ZipArchive& zip, CWorkbook& workbook) : zip(zip), workbook(workbook) {}

  const zip::ZipArchive& zip;
  CWorkbook& workbook;
  // The styles part's dxfs, in order: the formats conditional format rules name by dxfId.
  std::vector<model::CConditionalStyle> differentialFormats;
  // The theme part's colours, for the palette index a theme colour falls back to.
  ThemeColors themeColors = kDefaultThemeColors;

  // Streams the part through `handler`; false when the package has no such part.
  // `abandoned`, when given, is asked between chunks: once it answers true the part is
  // left unread (PartAbandoned).
  bool parsePart(std::string_view partName, xmlread::XmlHandler& handler,
                 const std::function<bool()>& abandoned = {}) const;
  // Counts one more case of `what` (reported once, with its count).
  void warn(const std::string& what, std::size_t count = 1);
  std::vector<std::string> warningLines() const;

 private:
  std::map<std::string, std::size_t> warnings_;
};

// The relationships of `partName` (from its _rels/<name>.rels), empty without that part.
std::vector<Relationship> readRelationships(const ReadPackage& package, std::string_view partName);
// The target as a part name: relative to the source part's folder, or absolute with a
// leading '/'; "." and ".." steps resolved, never above the package's root.
std::string resolvePartName(std::string_view sourcePart, std::string_view target);
// The first relationship of the given type, or null.
const Relationship* findRelationship(const std::vector<Relationship>& relationships, std::string_view type);
const Relationship* findRelationshipById(const std::vector<Relationship>& relationships, std::string_view id);

// [Content_Types].xml: the content type of every part named by an Override.
std::map<std::string, std::string> readContentTypeOverrides(const ReadPackage& package);

// Text as a part holds it (UTF-8, _xHHHH_ escapes) as model text.
std::string modelText(std::string_view utf8);
// "1", "true": an OOXML boolean attribute; `absent` when the attribute is empty.
bool booleanAttribute(std::string_view value, bool absent = false);
// A whole number attribute; `fallback` when empty or not a number.
std::int64_t integerAttribute(std::string_view value, std::int64_t fallback = 0);
double numberAttribute(std::string_view value, double fallback = 0);

}  // namespace qvorn::xlsx
