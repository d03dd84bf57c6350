#include "xlsx/zip_package.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/cfb/storage_error.h"
#include "platform/zip/zip_format.h"

namespace qvorn::xlsx {

namespace {

using zip::kCentralHeader;
using zip::kDeflated;
using zip::kEndOfCentral;
using zip::kLocalHeader;
using zip::kMax32;
using zip::kZip64EndOfCentral;
using zip::kZip64ExtraId;
using zip::kZip64Locator;
constexpr std::uint16_t kVersion20 = 20;  // deflate
constexpr std::uint16_t kVersion45 = 45;  // ZIP64
constexpr std::size_t kBufferSize = 256 << 10;

void put16(std::string& out, std::uint64_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t value) {
  put16(out, value & 0xFFFF);
  put16(out, (value >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, value & kMax32);
  put32(out, value >> 32);
}

}  // namespace

ZipPackage::ZipPackage(cfb::FileHandle& file, std::uint32_t dosTime) : file_(file), dosTime_(dosTime) {
  buffer_.reserve(kBufferSize + (kBufferSize >> 2));
}

std::uint32_t ZipPackage::dosTimeOf(std::int64_t seconds) {
  constexpr std::int64_t k1980 = 315532800, k2107 = 4354819199;
  std::time_t clamped = static_cast<std::time_t>(std::clamp(seconds, k1980, k2107));
  std::tm parts{};
  gmtime_r(&clamped, &parts);
  auto date = static_cast<std::uint32_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  auto time = static_cast<std::uint32_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  return date << 16 | time;
}

void ZipPackage::append(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) flush();
}

void ZipPackage::flush() {
  if (buffer_.empty()) return;
  cfb::Status status = file_.writeAt(flushed_, buffer_.data(), buffer_.size());
  if (status != cfb::Status::Ok) cfb::throwStorageError(status, "writing the package");
  flushed_ += buffer_.size();
  buffer_.clear();
}

void ZipPackage::beginEntry(std::string_view name, bool mayPassFourGiB) {
  if (open_) throw std::logic_error("a ZIP entry inside another");
  Entry entry{std::string(name), flushed_ + buffer_.size()};
  entry.zip64Local = mayPassFourGiB;
  std::string header;
  put32(header, kLocalHeader);
  put16(header, mayPassFourGiB ? kVersion45 : kVersion20);
  put16(header, 0);  // flags
  put16(header, kDeflated);
  put32(header, dosTime_);
  put32(header, 0);  // CRC-32, completed at the end
  put32(header, mayPassFourGiB ? kMax32 : 0);
  put32(header, mayPassFourGiB ? kMax32 : 0);
  put16(header, name.size());
  put16(header, mayPassFourGiB ? 20 : 0);
  header.append(name);
  if (mayPassFourGiB) {
    put16(header, kZip64ExtraId);
    put16(header, 16);
    put64(header, 0);
    put64(header, 0);
  }
  append(header);
  entries_.push_back(std::move(entry));
  open_ = true;
}

void ZipPackage::writeData(std::string_view compressed) {
  entries_.back().compressedSize += compressed.size();
  if (compressed.size() >= kBufferSize) {
    flush();
    cfb::Status status = file_.writeAt(flushed_, compressed.data(), compressed.size());
    if (status != cfb::Status::Ok) cfb::throwStorageError(status, "writing the package");
    flushed_ += compressed.size();
    return;
  }
  append(compressed);
}

void ZipPackage::endEntry(std::uint32_t crc, std::uint64_t uncompressedSize) {
  Entry& entry = entries_.back();
  entry.crc = crc;
  entry.uncompressedSize = uncompressedSize;
  open_ = false;
  if (!entry.zip64Local && (entry.compressedSize >= kMax32 || uncompressedSize >= kMax32)) {
    throw std::length_error("a package part passed 4 GiB without a ZIP64 header");
  }
  // The header's CRC-32 and sizes, in the buffer or already in the file.
  std::string sizes;
  put32(sizes, crc);
  put32(sizes, entry.zip64Local ? kMax32 : entry.compressedSize);
  put32(sizes, entry.zip64Local ? kMax32 : uncompressedSize);
  std::string extra;
  if (entry.zip64Local) {
    put64(extra, uncompressedSize);
    put64(extra, entry.compressedSize);
  }
  auto patch = [this](std::uint64_t offset, const std::string& bytes) {
    if (offset >= flushed_) {
      buffer_.replace(offset - flushed_, bytes.size(), bytes);
      return;
    }
    flush();
    cfb::Status status = file_.writeAt(offset, bytes.data(), bytes.size());
    if (status != cfb::Status::Ok) cfb::throwStorageError(status, "writing the package");
  };
  patch(entry.headerOffset + 14, sizes);
  if (entry.zip64Local) patch(entry.headerOffset + 30 + entry.name.size() + 4, extra);
}

void ZipPackage::writeCentralEntry(const Entry& entry) {
  bool bigUncompressed = entry.uncompressedSize >= kMax32;
  bool bigCompressed = entry.compressedSize >= kMax32;
  bool bigOffset = entry.headerOffset >= kMax32;
  std::string extra;
  if (bigUncompressed) put64(extra, entry.uncompressedSize);
  if (bigCompressed) put64(extra, entry.compressedSize);
  if (bigOffset) put64(extra, entry.headerOffset);
  bool zip64 = !extra.empty() || entry.zip64Local;
  std::string record;
  put32(record, kCentralHeader);
  put16(record, zip64 ? kVersion45 : kVersion20);  // made by: MS-DOS attributes
  put16(record, zip64 ? kVersion45 : kVersion20);
  put16(record, 0);
  put16(record, kDeflated);
  put32(record, dosTime_);
  put32(record, entry.crc);
  put32(record, bigCompressed ? kMax32 : entry.compressedSize);
  put32(record, bigUncompressed ? kMax32 : entry.uncompressedSize);
  put16(record, entry.name.size());
  put16(record, extra.empty() ? 0 : extra.size() + 4);
  put16(record, 0);  // comment
  put16(record, 0);  // disk
  put16(record, 0);  // internal attributes
  put32(record, 0);  // external attributes
  put32(record, bigOffset ? kMax32 : entry.headerOffset);
  record.append(entry.name);
  if (!extra.empty()) {
    put16(record, kZip64ExtraId);
    put16(record, extra.size());
    record.append(extra);
  }
  append(record);
}

void ZipPackage::finish() {
  if (open_) throw std::logic_error("the package ends inside an entry");
  std::uint64_t directoryOffset = flushed_ + buffer_.size();
  for (const Entry& entry : entries_) writeCentralEntry(entry);
  std::uint64_t directoryEnd = flushed_ + buffer_.size();
  std::uint64_t directorySize = directoryEnd - directoryOffset;
  std::uint64_t count = entries_.size();
  bool zip64 = count >= 0xFFFF || directorySize >= kMax32 || directoryOffset >= kMax32;
  std::string end;
  if (zip64) {
    put32(end, kZip64EndOfCentral);
    put64(end, 44);  // the record's size after this field
    put16(end, kVersion45);
    put16(end, kVersion45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directorySize);
    put64(end, directoryOffset);
    put32(end, kZip64Locator);
    put32(end, 0);
    put64(end, directoryEnd);
    put32(end, 1);
  }
  put32(end, kEndOfCentral);
  put16(end, 0);
  put16(end, 0);
  put16(end, std::min<std::uint64_t>(count, 0xFFFF));
  put16(end, std::min<std::uint64_t>(count, 0xFFFF));
  put32(end, std::min<std::uint64_t>(directorySize, kMax32));
  put32(end, std::min<std::uint64_t>(directoryOffset, kMax32));
  put16(end, 0);
  append(end);
  flush();
}

}  // namespace qvorn::xlsx
