#include "zip_layout.h"

#include <zlib.h>

namespace qvorn::fuzz {

std::optional<ZipLayout> zipLayout(const Bytes& file) {
  if (file.size() < 22) return std::nullopt;
  ZipLayout layout{};
  bool found = false;
  // The end record is within 64 KiB of comment from the end.
  for (std::size_t back = 22; back <= file.size() && back <= 22 + 0xFFFF; ++back) {
    std::size_t at = file.size() - back;
    if (getField(file, at, 4) == 0x06054b50) {
      layout.end = at;
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  std::size_t count = getField(file, layout.end + kEndEntries, 2);
  std::size_t pos = getField(file, layout.end + kEndDirectoryOffset, 4);
  for (std::size_t i = 0; i < count; ++i) {
    if (pos + 46 > file.size() || getField(file, pos, 4) != 0x02014b50) return std::nullopt;
    ZipEntryLayout entry{};
    entry.central = pos;
    entry.method = static_cast<std::uint16_t>(getField(file, pos + 10, 2));
    entry.compressedSize = static_cast<std::uint32_t>(getField(file, pos + kCentralCompressedSize, 4));
    entry.size = static_cast<std::uint32_t>(getField(file, pos + kCentralSize, 4));
    std::size_t nameLength = getField(file, pos + 28, 2);
    std::size_t extra = getField(file, pos + 30, 2) + getField(file, pos + 32, 2);
    if (pos + 46 + nameLength + extra > file.size()) return std::nullopt;
    entry.name.assign(reinterpret_cast<const char*>(file.data()) + pos + 46, nameLength);
    entry.local = getField(file, pos + kCentralLocalOffset, 4);
    if (entry.local + 30 > file.size() || getField(file, entry.local, 4) != 0x04034b50) return std::nullopt;
    entry.data = entry.local + 30 + getField(file, entry.local + kLocalNameLength, 2) + getField(file, entry.local + 28, 2);
    if (entry.data + entry.compressedSize > file.size()) return std::nullopt;
    layout.entries.push_back(std::move(entry));
    pos += 46 + nameLength + extra;
  }
  return layout;
}

std::optional<std::string> entryBytes(const Bytes& file, const ZipEntryLayout& entry, std::size_t limit) {
  const auto* in = file.data() + entry.data;
  if (entry.method == 0) {
    if (entry.compressedSize > limit) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(in), entry.compressedSize);
  }
  if (entry.method != 8) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = entry.compressedSize;
  int status = Z_OK;
  char chunk[16384];
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    if (out.size() > limit) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace qvorn::fuzz
