// Hyperlinks: one HLINK record per hyperlink that names a target, each followed by an
// HLINKTOOLTIP record when it has a screen tip. The HLINK body is the standard
// hyperlink object (stream version 2): its flags, then the parts they announce, strings
// counted with their terminating zero.

#include <algorithm>
#include <array>
#include <string>

#include "biff/field_values.h"
#include "biff/writer_context.h"
#include "platform/automation/guid.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kHlink = 0x01B8;
constexpr std::uint16_t kHlinkTooltip = 0x0800;

constexpr std::uint32_t kHasMoniker = 0x001;
constexpr std::uint32_t kAbsolute = 0x002;
constexpr std::uint32_t kSiteGaveDisplayName = 0x004;
constexpr std::uint32_t kHasLocation = 0x008;
constexpr std::uint32_t kHasDisplayName = 0x010;
constexpr std::uint32_t kHasFrame = 0x080;
constexpr std::uint32_t kMonikerIsString = 0x100;

constexpr std::size_t kRangeAndObjectHead = 8 + 16 + 4 + 4;  // range, class id, version, flags
constexpr std::size_t kCountedStringHead = 4 + 2;            // count and terminating zero
constexpr std::size_t kUrlMonikerHead = 16 + 4 + 2;          // class id, byte length, zero
// Class id, steps, 8-bit path length and its zero, end server, version, reserved, and
// the extension size.
constexpr std::size_t kFileMonikerHead = 16 + 2 + 4 + 1 + 2 + 2 + 20 + 4;
constexpr std::size_t kUnicodeExtensionHead = 4 + 2;  // path byte length, key value

std::array<std::uint8_t, 16> classId(std::string_view braced) { return automation::Guid::parse(braced)->toBytes(); }

const std::array<std::uint8_t, 16>& standardHyperlinkId() {
  static const auto id = classId("{79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}");
  return id;
}
const std::array<std::uint8_t, 16>& urlMonikerId() {
  static const auto id = classId("{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}");
  return id;
}
const std::array<std::uint8_t, 16>& fileMonikerId() {
  static const auto id = classId("{00000303-0000-0000-C000-000000000046}");
  return id;
}

bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

enum class Moniker { None, Url, File, String };

// A hyperlink as the record holds it: its texts in UTF-16, how its target is kept, and
// the flags that announce the parts.
struct HyperlinkParts {
  std::u16string displayName;
  std::u16string frame;
  std::u16string address;
  std::u16string location;
  Moniker moniker = Moniker::None;
  std::uint32_t flags = 0;

  // A file moniker keeps its path in the ANSI code page, and in UTF-16 as well when the
  // path is not plain ASCII, so that no reader has to guess the code page.
  bool fileExtension() const { return moniker == Moniker::File && !isAscii(address); }

  std::size_t bodySize() const {
    std::size_t size = kRangeAndObjectHead;
    if (!displayName.empty()) size += kCountedStringHead + 2 * displayName.size();
    if (!frame.empty()) size += kCountedStringHead + 2 * frame.size();
    switch (moniker) {
      case Moniker::Url: size += kUrlMonikerHead + 2 * address.size(); break;
      case Moniker::String: size += kCountedStringHead + 2 * address.size(); break;
      case Moniker::File:
        size += kFileMonikerHead + text::utf16ToAnsi(address).size();
        if (fileExtension()) size += kUnicodeExtensionHead + 2 * address.size();
        break;
      case Moniker::None: break;
    }
    if (!location.empty()) size += kCountedStringHead + 2 * location.size();
    return size;
  }

  // Cuts the longest texts until the body fits in `capacity` bytes.
  void fitInto(std::size_t capacity) {
    for (std::size_t size = bodySize(); size > capacity; size = bodySize()) {
      std::u16string* longest = &displayName;
      for (std::u16string* t : {&frame, &address, &location}) {
        if (t->size() > longest->size()) longest = t;
      }
      std::size_t drop = std::max<std::size_t>(1, (size - capacity + 1) / 2);
      longest->resize(cutUtf16(*longest, longest->size() - std::min(drop, longest->size())).size());
    }
  }
};

bool isRelativePath(std::string_view address) {
  return address.starts_with("../") || address.starts_with("..\\");
}

// Nothing for a hyperlink that names no target: type none, a type the format does not
// know, or a place in the workbook without its sub-address.
std::optional<HyperlinkParts> partsOf(const model::CHyperlink& link) {
  HyperlinkParts p;
  switch (link.Type) {
    case model::xlHyperlinkURL:
      p.moniker = Moniker::Url;
      p.flags = kHasMoniker | kAbsolute;
      break;
    case model::xlHyperlinkFile:
      if (isRelativePath(link.Address)) {
        p.moniker = Moniker::Url;
        p.flags = kHasMoniker;
      } else {
        p.moniker = Moniker::File;
        bool hasFolder = link.Address.find_first_of("/\\") != std::string::npos;
        p.flags = hasFolder ? kHasMoniker | kAbsolute : kHasMoniker;
      }
      break;
    case model::xlHyperlinkUNC:
      p.moniker = Moniker::String;
      p.flags = kMonikerIsString | kHasMoniker | kAbsolute;
      break;
    case model::xlHyperlinkWorkbook:
      if (link.SubAddress.empty()) return std::nullopt;
      p.flags = kHasLocation;
      break;
    default: return std::nullopt;
  }
  if (p.moniker != Moniker::None) p.address = text::ansiToUtf16(link.Address);
  p.displayName = text::ansiToUtf16(link.TextToDisplay);
  p.frame = text::ansiToUtf16(link.TargetFrame);
  p.location = text::ansiToUtf16(link.SubAddress);
  if (!p.displayName.empty()) p.flags |= kSiteGaveDisplayName | kHasDisplayName;
  if (!p.frame.empty()) p.flags |= kHasFrame;
  if (!p.location.empty()) p.flags |= kHasLocation;
  return p;
}

void countedString(RecordBody& b, std::u16string_view text) {
  b.u32(static_cast<std::uint32_t>(text.size() + 1)).utf16(text).u16(0);
}

void fileMoniker(RecordBody& b, const HyperlinkParts& p) {
  std::string path = text::utf16ToAnsi(p.address);
  b.raw(fileMonikerId())
      .u16(0)  // parent-directory steps
      .u32(static_cast<std::uint32_t>(path.size() + 1))
      .raw({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()})
      .u8(0)
      .u16(0xFFFF)  // end server
      .u16(0xDEAD)  // version
      .fill(0, 20);
  if (!p.fileExtension()) {
    b.u32(0);
    return;
  }
  auto pathBytes = static_cast<std::uint32_t>(2 * p.address.size());
  b.u32(static_cast<std::uint32_t>(kUnicodeExtensionHead) + pathBytes).u32(pathBytes).u16(3).utf16(p.address);
}

void writeRange(RecordBody& b, const model::CHyperlink& link) {
  b.u16(low16(link.FirstRow)).u16(low16(link.LastRow)).u16(low16(link.FirstCol)).u16(low16(link.LastCol));
}

void writeHyperlink(WriterContext& c, const model::CHyperlink& link) {
  std::optional<HyperlinkParts> parts = partsOf(link);
  if (!parts) return;
  HyperlinkParts& p = *parts;
  RecordBody& b = c.body();
  p.fitInto(b.capacity());
  writeRange(b, link);
  b.raw(standardHyperlinkId()).u32(2).u32(p.flags);
  if (!p.displayName.empty()) countedString(b, p.displayName);
  if (!p.frame.empty()) countedString(b, p.frame);
  switch (p.moniker) {
    case Moniker::Url:
      b.raw(urlMonikerId()).u32(static_cast<std::uint32_t>(2 * (p.address.size() + 1))).utf16(p.address).u16(0);
      break;
    case Moniker::File: fileMoniker(b, p); break;
    case Moniker::String: countedString(b, p.address); break;
    case Moniker::None: break;
  }
  if (!p.location.empty()) countedString(b, p.location);
  c.write(kHlink);

  if (link.ScreenTip.empty()) return;
  std::u16string tip = text::ansiToUtf16(link.ScreenTip);
  RecordBody& t = c.body().u16(kHlinkTooltip);
  writeRange(t, link);
  t.utf16(cutUtf16(tip, (t.room() - 2) / 2)).u16(0);
  c.write(kHlinkTooltip);
}

}  // namespace

void writeHyperlinks(WriterContext& c) {
  const model::CHyperlinks& links = c.sheet().Hyperlinks;
  for (std::size_t i = 0; i < links.size(); ++i) writeHyperlink(c, links.at(i));
}

}  // namespace qvorn::biff
