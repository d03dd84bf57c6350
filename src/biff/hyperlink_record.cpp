#include "biff/hyperlink_record.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "biff/record_text.h"
#include "biff/utf16_text.h"
#include "platform/automation/guid.h"

namespace qvorn::biff {

namespace {

// Reads the hyperlink object's parts one after another. Once a part runs past the end of
// the body the cursor is spent: that part keeps what was there, and every later read
// answers nothing.
class PartCursor {
 public:
  PartCursor(const BodyReader& body, std::size_t at) : body_(body), at_(at) {}

  bool spent() const { return spent_; }

  std::uint32_t u16() { return fixed(2) ? body_.u16(at_ - 2) : 0; }
  std::uint32_t u32() { return fixed(4) ? body_.u32(at_ - 4) : 0; }
  void skip(std::size_t count) { take(count); }

  // `count` bytes, or as many as are left.
  std::span<const std::uint8_t> take(std::size_t count) {
    if (spent_) return {};
    std::size_t left = body_.size() - std::min(at_, body_.size());
    if (count > left) spent_ = true;
    auto bytes = body_.bytes(at_, std::min(count, left));
    at_ += bytes.size();
    return bytes;
  }

  // A 32-bit count of UTF-16 characters (with the terminating zero), then the characters.
  std::string countedString() { return utf16BytesToAnsi(take(std::size_t{u32()} * 2)); }

 private:
  bool fixed(std::size_t width) { return take(width).size() == width; }

  const BodyReader& body_;
  std::size_t at_;
  bool spent_ = false;
};

bool sameClassId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A path holds at most 260 characters, so no real link climbs more than 86 folders; a
// larger count is damage, and must not cost memory out of proportion to the record.
constexpr std::uint32_t kMaxParentSteps = 86;
constexpr std::uint32_t kUnicodePathKey = 3;

// The file moniker: parent-directory steps, the 8-bit path, a fixed trailer and an
// optional extension holding the path in UTF-16. The steps stand in front of the path
// ("..\" each), so a relative link keeps its target.
std::string fileMonikerPath(PartCursor& cursor, const FileCodePage& codePage) {
  std::uint32_t steps = std::min(cursor.u16(), kMaxParentSteps);
  auto ansi = cursor.take(cursor.u32());
  std::string path(reinterpret_cast<const char*>(ansi.data()), ansi.size());
  path = codePage.toModelCutAtZero(path);
  cursor.skip(2 + 2 + 20);  // end-server marker, version, reserved
  // The extension holds the UTF-16 path under the key value 3. Some writers store other
  // data there (Excel 2011 for the Mac: an 8-bit path of its own under key 4), which is
  // no UTF-16 text: the 8-bit path then stands.
  if (cursor.u32() != 0) {
    std::uint32_t unicodeBytes = cursor.u32();
    bool utf16 = cursor.u16() == kUnicodePathKey;
    auto unicode = cursor.take(unicodeBytes);
    if (utf16) path = utf16BytesToAnsi(unicode);
  }
  std::string prefix;
  for (std::uint32_t i = 0; i < steps; ++i) prefix += "..\\";
  return prefix + path;
}

// The moniker object: its class id, then its own data. Answers false for a moniker of
// another class, after which nothing more can be read.
bool readMoniker(PartCursor& cursor, std::uint32_t flags, model::CHyperlink& link, const FileCodePage& codePage) {
  auto id = cursor.take(16);
  if (id.size() != 16) return false;
  std::string classId = automation::Guid::fromBytes(id.first<16>()).toString();
  if (sameClassId(classId, kUrlMonikerClassId)) {
    link.Address = utf16BytesToAnsi(cursor.take(cursor.u32()));
    link.Type = (flags & kAbsolute) ? model::xlHyperlinkURL : model::xlHyperlinkFile;
    return true;
  }
  if (sameClassId(classId, kFileMonikerClassId)) {
    link.Address = fileMonikerPath(cursor, codePage);
    link.Type = model::xlHyperlinkFile;
    return true;
  }
  return false;
}

// Which flags decide the kind of target.
constexpr std::uint32_t kMonikerObjectMask = kHasMoniker | kHasGuid | kHasCreationTime | kMonikerSavedAsString;
constexpr std::uint32_t kMonikerStringMask = kMonikerObjectMask | kAbsolute;
constexpr std::uint32_t kLocationOnlyMask = kMonikerStringMask | kHasLocation;

}  // namespace

model::CHyperlink readHyperlinkRecord(const BodyReader& body, const FileCodePage& codePage) {
  model::CHyperlink link;
  link.FirstRow = body.u16(0);
  link.LastRow = body.u16(2);
  link.FirstCol = body.u16(4);
  link.LastCol = body.u16(6);
  // The standard hyperlink's class id at 8 and the stream version at 24 are not checked.
  std::uint32_t flags = body.u32(28);
  PartCursor cursor(body, 32);

  if ((flags & (kSiteGaveDisplayName | kHasDisplayName)) == (kSiteGaveDisplayName | kHasDisplayName)) {
    link.TextToDisplay = cursor.countedString();
  }
  if (flags & kHasFrameName) link.TargetFrame = cursor.countedString();
  if ((flags & kMonikerObjectMask) == kHasMoniker) {
    if (!readMoniker(cursor, flags, link, codePage)) return link;
  } else if ((flags & kMonikerStringMask) == (kMonikerSavedAsString | kHasMoniker | kAbsolute)) {
    link.Address = cursor.countedString();
    link.Type = model::xlHyperlinkUNC;
  } else if ((flags & kLocationOnlyMask) == kHasLocation) {
    link.Type = model::xlHyperlinkWorkbook;
  } else {
    return link;
  }
  if ((flags & kHasLocation) && !cursor.spent()) link.SubAddress = cursor.countedString();
  return link;
}

std::string hyperlinkToolTip(const BodyReader& body) { return utf16BytesToAnsi(body.bytes(10, body.size())); }

}  // namespace qvorn::biff
