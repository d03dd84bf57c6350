#include "package_damage.h"

#include <optional>

#include "xml_damage.h"
#include "zip_builder.h"
#include "zip_layout.h"

namespace qvorn::fuzz {
namespace {

// Parts larger than this are not inflated for damage.
constexpr std::size_t kPartLimit = std::size_t{8} << 20;

// A size other than SIZE (which is 0 where a data descriptor follows the entry).
std::uint32_t lyingSize(Rng& rng, const Bytes& file, std::uint32_t size) {
  std::vector<std::uint64_t> values;
  const std::uint64_t was = size;
  const std::uint64_t choices[] = {0, 1, was ? was - 1 : 0, was + 1, was * 2, 0x7FFFFFFF, 0xFFFFFFFF, file.size(), 0xFFFFFFFE};
  for (std::uint64_t value : choices) {
    if (static_cast<std::uint32_t>(value) != size) values.push_back(value);
  }
  return static_cast<std::uint32_t>(pickOne(rng, values));
}

bool localSizes(Bytes& file, const ZipLayout& layout, Rng& rng) {
  const ZipEntryLayout& entry = pickOne(rng, layout.entries);
  std::size_t field = rng() % 2 ? kLocalCompressedSize : kLocalSize;
  putField(file, entry.local + field, 4, lyingSize(rng, file, static_cast<std::uint32_t>(getField(file, entry.local + field, 4))));
  return true;
}

bool centralSizes(Bytes& file, const ZipLayout& layout, Rng& rng) {
  const ZipEntryLayout& entry = pickOne(rng, layout.entries);
  std::size_t field = rng() % 2 ? kCentralCompressedSize : kCentralSize;
  putField(file, entry.central + field, 4, lyingSize(rng, file, static_cast<std::uint32_t>(getField(file, entry.central + field, 4))));
  if (rng() % 3 == 0) {  // both headers telling the same lie
    std::size_t local = field == kCentralSize ? kLocalSize : kLocalCompressedSize;
    putField(file, entry.local + local, 4, getField(file, entry.central + field, 4));
  }
  return true;
}

bool offsets(Bytes& file, const ZipLayout& layout, Rng& rng) {
  const ZipEntryLayout& entry = pickOne(rng, layout.entries);
  const ZipEntryLayout& other = pickOne(rng, layout.entries);
  switch (rng() % 4) {
    case 0: {  // a local header offset: another entry's, into the middle of one, past the file
      const std::vector<std::uint64_t> values{other.local, entry.local + 1, entry.data, file.size(), 0xFFFFFFFF, 0};
      putField(file, entry.central + kCentralLocalOffset, 4, pickOne(rng, values));
      return true;
    }
    case 1: {  // the directory's offset
      const std::vector<std::uint64_t> values{0, entry.central + 1, layout.end, file.size(), 0xFFFFFFFF, other.data};
      putField(file, layout.end + kEndDirectoryOffset, 4, pickOne(rng, values));
      return true;
    }
    case 2: {  // the directory's size
      std::uint64_t size = getField(file, layout.end + kEndDirectorySize, 4);
      const std::vector<std::uint64_t> values{0, size - 1, size + 1, 0xFFFFFFFF, file.size()};
      putField(file, layout.end + kEndDirectorySize, 4, pickOne(rng, values));
      return true;
    }
    default: {  // the number of entries
      std::uint64_t count = layout.entries.size();
      const std::vector<std::uint64_t> values{0, count - 1, count + 1, 0xFFFF};
      putField(file, layout.end + (rng() % 2 ? kEndEntries : kEndEntriesHere), 2, pickOne(rng, values));
      return true;
    }
  }
}

// Moves the offsets of every header past AT by DELTA, as a writer would have.
void moveOffsets(Bytes& file, const ZipLayout& layout, std::size_t at, long delta) {
  for (const ZipEntryLayout& entry : layout.entries) {
    if (entry.local > at) putField(file, entry.central + kCentralLocalOffset, 4, static_cast<std::uint64_t>(static_cast<long>(entry.local) + delta));
  }
  if (getField(file, layout.end + kEndDirectoryOffset, 4) > at) {
    putField(file, layout.end + kEndDirectoryOffset, 4, getField(file, layout.end + kEndDirectoryOffset, 4) + static_cast<std::uint64_t>(delta));
  }
}

bool cutDeflate(Bytes& file, const ZipLayout& layout, Rng& rng) {
  std::vector<const ZipEntryLayout*> deflated;
  for (const ZipEntryLayout& entry : layout.entries) {
    if (entry.method == 8 && entry.compressedSize > 2) deflated.push_back(&entry);
  }
  if (deflated.empty()) return false;
  const ZipEntryLayout& entry = *pickOne(rng, deflated);
  switch (rng() % 3) {
    case 0: {  // the file ends inside the stream
      file.resize(entry.data + 1 + below(rng, entry.compressedSize - 1));
      return true;
    }
    case 1: {  // the stream's last bytes gone, every header after it moved as they should
      std::size_t cut = 1 + below(rng, std::min<std::size_t>(entry.compressedSize - 1, 64));
      std::size_t end = entry.data + entry.compressedSize;
      // The offsets are fixed before the bytes move: the headers' positions are the layout's.
      moveOffsets(file, layout, end - 1, -static_cast<long>(cut));
      auto shrunk = static_cast<std::uint32_t>(entry.compressedSize - cut);
      putField(file, entry.central + kCentralCompressedSize, 4, shrunk);
      putField(file, entry.local + kLocalCompressedSize, 4, shrunk);
      file.erase(file.begin() + static_cast<long>(end - cut), file.begin() + static_cast<long>(end));
      return true;
    }
    default: {  // bytes inside the stream changed (the CRC-32 then disagrees, if it inflates)
      for (int i = 0; i < 4; ++i) file[entry.data + below(rng, entry.compressedSize)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      return true;
    }
  }
}

// Every entry, inflated, to be built again; none when one does not inflate.
std::optional<testing::ZipBuilder> rebuildable(const Bytes& file, const ZipLayout& layout) {
  testing::ZipBuilder builder;
  for (const ZipEntryLayout& entry : layout.entries) {
    auto bytes = entryBytes(file, entry, kPartLimit);
    if (!bytes) return std::nullopt;
    builder.add(entry.name, std::move(*bytes), entry.method == 8);
  }
  return builder;
}

void rebuilt(Bytes& file, const testing::ZipBuilder& builder) {
  std::string out = builder.build();
  file.assign(out.begin(), out.end());
}

bool duplicateName(Bytes& file, const ZipLayout& layout, Rng& rng) {
  if (layout.entries.size() < 2) return false;
  auto builder = rebuildable(file, layout);
  if (!builder) return false;
  std::size_t from = below(rng, builder->entries.size());
  std::size_t to = below(rng, builder->entries.size() - 1);
  if (to >= from) ++to;
  switch (rng() % 3) {
    case 0: builder->entries[to].name = builder->entries[from].name; break;  // in both headers
    case 1: builder->entries[to].localName = builder->entries[from].name; break;  // in the local header only
    default: {  // a second entry of that name, its content another's
      testing::ZipBuilderEntry twin = builder->entries[to];
      twin.name = builder->entries[from].name;
      builder->entries.push_back(std::move(twin));
    }
  }
  rebuilt(file, *builder);
  return true;
}

// The inflated bytes of a bomb: a sheet of empty rows that deflate about a thousand to one.
const std::string& bombSheet() {
  static const std::string sheet = [] {
    std::string text = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const std::string row = "<row><c><v>1</v></c></row>";
    while (text.size() < (std::size_t{24} << 20)) text += row;
    return text + "</sheetData></worksheet>";
  }();
  return sheet;
}

bool bomb(Bytes& file, const ZipLayout& layout, Rng& rng) {
  auto builder = rebuildable(file, layout);
  if (!builder) return false;
  std::vector<std::size_t> sheets;
  for (std::size_t i = 0; i < builder->entries.size(); ++i) {
    if (builder->entries[i].name.find("worksheets/") != std::string::npos) sheets.push_back(i);
  }
  std::size_t at = sheets.empty() ? below(rng, builder->entries.size()) : pickOne(rng, sheets);
  testing::ZipBuilderEntry& entry = builder->entries[at];
  entry.data = bombSheet();
  entry.deflate = true;
  if (rng() % 2 == 0) entry.sizeDelta = -static_cast<std::int64_t>(entry.data.size() - 4096);  // headers claim 4 KiB
  rebuilt(file, *builder);
  return true;
}

bool partText(Bytes& file, const ZipLayout& layout, Rng& rng) {
  std::vector<std::size_t> parts;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const std::string& name = layout.entries[i].name;
    if (name.ends_with(".xml") || name.ends_with(".rels")) parts.push_back(i);
  }
  if (parts.empty()) return false;
  auto builder = rebuildable(file, layout);
  if (!builder) return false;
  std::string& text = builder->entries[pickOne(rng, parts)].data;
  if (!damageXml(text, rng)) return false;
  rebuilt(file, *builder);
  return true;
}

}  // namespace

bool damagePackage(Bytes& file, Rng& rng) {
  auto layout = zipLayout(file);
  if (!layout || layout->entries.empty()) return false;
  // Half of the time the XML of a part; bombs seldom (they are large to build).
  unsigned roll = rng() % 32;
  if (roll < 16) return partText(file, *layout, rng);
  if (roll < 19) return localSizes(file, *layout, rng);
  if (roll < 22) return centralSizes(file, *layout, rng);
  if (roll < 25) return offsets(file, *layout, rng);
  if (roll < 28) return cutDeflate(file, *layout, rng);
  if (roll < 31) return duplicateName(file, *layout, rng);
  return bomb(file, *layout, rng);
}

}  // namespace qvorn::fuzz
