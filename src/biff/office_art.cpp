#include "biff/office_art.h"

#include <zlib.h>

#include <algorithm>

#include "biff/body_reader.h"
#include "model/palette.h"

namespace qvorn::biff::office_art {

bool RecordWalk::next(Record& record) {
  if (at_ > to_ || to_ - at_ < kHeaderSize) return false;
  BodyReader reader(bytes_.subspan(at_, kHeaderSize));
  std::uint16_t first = reader.u16(0);
  record.version = first & 0x000F;
  record.instance = static_cast<std::uint16_t>(first >> 4);
  record.type = reader.u16(2);
  std::uint32_t length = reader.u32(4);
  record.body = at_ + kHeaderSize;
  record.cut = length > to_ - record.body;
  record.end = record.cut ? to_ : record.body + length;
  cut_ = cut_ || record.cut;
  at_ = record.end;
  return true;
}

const Properties::Entry* Properties::find(std::uint16_t id) const {
  for (const Entry& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::uint32_t Properties::value(std::uint16_t id, std::uint32_t fallback) const {
  const Entry* entry = find(id);
  return entry != nullptr && !entry->complex ? entry->value : fallback;
}

std::u16string Properties::text(std::uint16_t id) const {
  const Entry* entry = find(id);
  std::u16string text;
  if (entry == nullptr || !entry->complex) return text;
  BodyReader data(entry->data);
  for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
    char16_t unit = static_cast<char16_t>(data.u16(at));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Several tables may describe one shape (the primary and the tertiary): a later entry
// adds to the earlier ones.
void readProperties(std::span<const std::uint8_t> bytes, const Record& record, Properties& into) {
  BodyReader body(bytes.subspan(record.body, record.size()));
  std::size_t count = record.instance;
  if (count > body.size() / 6) count = body.size() / 6;
  std::size_t complexAt = count * 6;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t id = body.u16(i * 6);
    Properties::Entry entry;
    entry.id = id & 0x3FFF;
    entry.complex = (id & 0x8000) != 0;
    entry.value = body.u32(i * 6 + 2);
    if (entry.complex) {
      entry.data = body.bytes(complexAt, entry.value);
      complexAt += entry.data.size();
    }
    into.entries.push_back(entry);
  }
}

std::uint32_t colorOf(std::uint32_t colorRef) {
  std::uint32_t red = colorRef & 0xFF, green = (colorRef >> 8) & 0xFF, blue = (colorRef >> 16) & 0xFF;
  std::uint8_t flags = static_cast<std::uint8_t>(colorRef >> 24);
  constexpr std::uint8_t kPaletteIndex = 0x01, kSchemeIndex = 0x08, kSystemIndex = 0x10;
  if ((flags & (kPaletteIndex | kSchemeIndex | kSystemIndex)) == 0) return (red << 16) | (green << 8) | blue;
  std::int32_t index = static_cast<std::int32_t>(colorRef & 0xFFFF);
  static constexpr std::uint32_t kFirstEight[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                                   0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
  if (index < 8) return kFirstEight[index];
  if (index == model::ColorPalette::kSystemBackground) return 0xFFFFFF;
  if (index == 80) return 0xFFFFE1;  // the tooltip background comments take
  if (std::optional<std::int32_t> rgb = model::ColorFromIndex(index)) {
    auto ref = static_cast<std::uint32_t>(*rgb);
    return ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
  }
  return 0x000000;
}

namespace {

constexpr std::size_t kStoreEntryHeader = 36;
constexpr std::size_t kUidSize = 16;
constexpr std::size_t kMetafileHeader = 34;
constexpr std::uint8_t kDeflated = 0x00;
constexpr std::uint8_t kStored = 0xFE;
// Deflate cannot expand a byte to more than 1032; the uncompressed size claimed is held
// to that and to a bound of its own.
constexpr std::size_t kDeflateRatio = 1032;
constexpr std::size_t kMaxImage = std::size_t{256} << 20;
constexpr std::size_t kBmpFileHeader = 14;

model::ImageFormat formatOfBlip(std::uint16_t type) {
  switch (type) {
    case kBlipEmf: return model::ImageFormat::Emf;
    case kBlipWmf: return model::ImageFormat::Wmf;
    case kBlipPict: return model::ImageFormat::Pict;
    case kBlipJpeg: case kBlipJpegCmyk: return model::ImageFormat::Jpeg;
    case kBlipPng: return model::ImageFormat::Png;
    case kBlipDib: return model::ImageFormat::Dib;
    case kBlipTiff: return model::ImageFormat::Tiff;
    default: return model::ImageFormat::Unknown;
  }
}

bool inflated(std::span<const std::uint8_t> data, std::size_t size, std::vector<std::uint8_t>& out) {
  if (size > kMaxImage || size / kDeflateRatio > data.size()) return false;
  out.resize(size);
  uLongf length = static_cast<uLongf>(size);
  int status = uncompress(out.data(), &length, data.data(), static_cast<uLong>(data.size()));
  if (status != Z_OK) return false;
  out.resize(length);
  return true;
}

// The bitmap of a DIB blip with the file header a BMP file starts with.
std::vector<std::uint8_t> bmpFile(std::span<const std::uint8_t> dib) {
  BodyReader info(dib);
  std::uint32_t headerSize = info.u32(0);
  std::uint16_t bits = info.u16(14);
  std::uint32_t compression = info.u32(16);
  std::uint32_t used = info.u32(32);
  std::uint64_t palette = used != 0 ? std::uint64_t{used} * 4 : (bits <= 8 ? (std::uint64_t{1} << bits) * 4 : 0);
  if (headerSize == 40 && compression == 3) palette += 12;  // the bit field masks
  std::uint64_t offset = kBmpFileHeader + std::uint64_t{headerSize} + palette;
  std::uint64_t total = kBmpFileHeader + dib.size();
  std::vector<std::uint8_t> file(kBmpFileHeader);
  auto put32 = [&](std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, total);
  put32(10, std::min(offset, total));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace

model::CImage imageOfStoreEntry(std::span<const std::uint8_t> bytes, const Record& entry) {
  model::CImage image;
  BodyReader header(bytes.subspan(entry.body, entry.size()));
  if (header.size() < kStoreEntryHeader) return image;
  std::size_t nameSize = header.u8(33);
  RecordWalk walk(bytes, entry.body + kStoreEntryHeader + nameSize, entry.end);
  Record blip;
  if (!walk.next(blip) || blip.cut) return image;
  model::ImageFormat format = formatOfBlip(blip.type);
  if (format == model::ImageFormat::Unknown) return image;
  std::size_t uids = (blip.instance & 1) != 0 ? 2 : 1;
  BodyReader body(bytes.subspan(blip.body, blip.size()));
  bool metafile = format == model::ImageFormat::Emf || format == model::ImageFormat::Wmf || format == model::ImageFormat::Pict;
  if (metafile) {
    std::size_t at = uids * kUidSize;
    if (!body.has(at, kMetafileHeader)) return image;
    std::size_t size = body.u32(at);
    std::size_t saved = body.u32(at + 28);
    std::uint8_t compression = body.u8(at + 32);
    auto data = body.bytes(at + kMetafileHeader, saved);
    if (compression == kDeflated) {
      if (!inflated(data, size, image.bytes)) return image;
    } else if (compression == kStored) {
      image.bytes.assign(data.begin(), data.end());
    } else {
      return image;
    }
  } else {
    auto data = body.bytes(uids * kUidSize + 1, body.size());
    if (data.empty()) return image;
    if (format == model::ImageFormat::Dib) {
      image.bytes = bmpFile(data);
    } else {
      image.bytes.assign(data.begin(), data.end());
    }
  }
  image.format = format;
  return image;
}

std::uint16_t blipTypeOf(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Emf: return kBlipEmf;
    case model::ImageFormat::Wmf: return kBlipWmf;
    case model::ImageFormat::Pict: return kBlipPict;
    case model::ImageFormat::Jpeg: return kBlipJpeg;
    case model::ImageFormat::Png: return kBlipPng;
    case model::ImageFormat::Dib: return kBlipDib;
    case model::ImageFormat::Tiff: return kBlipTiff;
    case model::ImageFormat::Unknown: break;
  }
  return kBlipPng;
}

std::uint16_t blipInstanceOf(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Emf: return 0x3D4;
    case model::ImageFormat::Wmf: return 0x216;
    case model::ImageFormat::Pict: return 0x542;
    case model::ImageFormat::Jpeg: return 0x46A;
    case model::ImageFormat::Png: return 0x6E0;
    case model::ImageFormat::Dib: return 0x7A8;
    case model::ImageFormat::Tiff: return 0x6E4;
    case model::ImageFormat::Unknown: break;
  }
  return 0x6E0;
}

}  // namespace qvorn::biff::office_art
