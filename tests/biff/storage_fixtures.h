#pragma once

// Workbook streams and files the biff tests build: BOF records of each version, plain
// files and compound documents with streams of chosen names.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../cfb/test_tools.h"
#include "platform/cfb/compound_writer.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff::testing {

using Bytes = std::vector<std::uint8_t>;

// A record: header and body.
inline Bytes record(std::uint16_t id, const Bytes& body) {
  Bytes bytes(4);
  cfb::store16(bytes.data(), id);
  cfb::store16(bytes.data() + 2, static_cast<std::uint16_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// A BOF record of BIFF5 to BIFF8: version, substream type, build, year and 8 more bytes.
inline Bytes bofRecord(std::uint16_t version, std::uint16_t build = 0x0DBB, std::uint16_t year = 0x07CC,
                       std::uint16_t type = 0x0005) {
  Bytes body(16);
  cfb::store16(body.data(), version);
  cfb::store16(body.data() + 2, type);
  cfb::store16(body.data() + 4, build);
  cfb::store16(body.data() + 6, year);
  cfb::store32(body.data() + 12, 6);
  return record(0x0809, body);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A compound document holding the given streams, written by the production writer.
inline void writeCompound(const std::filesystem::path& path, const std::vector<std::pair<std::u16string, Bytes>>& streams) {
  cfb::Status status = cfb::Status::Ok;
  auto writer = cfb::CompoundWriter::create(path, status);
  ASSERT_NE(writer, nullptr);
  for (const auto& [name, bytes] : streams) {
    cfb::StreamWriter* stream = writer->createStream(name, status);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->write(bytes.data(), bytes.size()), cfb::Status::Ok);
  }
  ASSERT_EQ(writer->commit(), cfb::Status::Ok);
}

}  // namespace qvorn::biff::testing
