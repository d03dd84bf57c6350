#pragma once

// The HLINK record (BIFF8): a cell range and the standard OLE hyperlink object, whose
// flag word says which optional parts follow: display name, target frame, the target as
// a URL moniker, a file moniker or a plain string, and the location inside the target.

#include <cstdint>

#include "biff/body_reader.h"
#include "biff/file_code_page.h"
#include "model/hyperlink.h"

namespace qvorn::biff {

// Hyperlink object flags.
enum HyperlinkFlags : std::uint32_t {
  kHasMoniker = 0x001,
  kAbsolute = 0x002,
  kSiteGaveDisplayName = 0x004,
  kHasLocation = 0x008,
  kHasDisplayName = 0x010,
  kHasGuid = 0x020,
  kHasCreationTime = 0x040,
  kHasFrameName = 0x080,
  kMonikerSavedAsString = 0x100,
};

// The class ids of the two monikers understood, in their braced text form.
inline constexpr const char* kUrlMonikerClassId = "{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}";
inline constexpr const char* kFileMonikerClassId = "{00000303-0000-0000-C000-000000000046}";

// A hyperlink from an HLINK body. Every part is read only as far as the body holds it: a
// part cut by the body's end is kept as far as it goes and nothing after it is read. A
// target of another kind, or one whose flags name a GUID or a creation time, leaves Type
// 0 and ends the reading. The 8-bit path of a file moniker is in `codePage`.
model::CHyperlink readHyperlinkRecord(const BodyReader& body, const FileCodePage& codePage = FileCodePage());

// The tool-tip text of an HLINKTOOLTIP body (from offset 10 to the end).
std::string hyperlinkToolTip(const BodyReader& body);

}  // namespace qvorn::biff
