#pragma once

// The Office drawing records that BIFF8's MSODRAWINGGROUP and MSODRAWING records carry:
// a tree of records, each an 8-byte header (version and instance in 16 bits, the type,
// a 32-bit length) and a body; version 0xF marks a container whose body is records.
// Every read is bounded by the bytes given: a length that reaches past its container is
// cut at the container's end (and flagged), so a walk always ends.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/drawing.h"

namespace qvorn::biff::office_art {

enum RecordType : std::uint16_t {
  kDggContainer = 0xF000,
  kBStoreContainer = 0xF001,
  kDgContainer = 0xF002,
  kSpgrContainer = 0xF003,
  kSpContainer = 0xF004,
  kSolverContainer = 0xF005,
  kDgg = 0xF006,
  kBse = 0xF007,
  kDg = 0xF008,
  kSpgr = 0xF009,
  kSp = 0xF00A,
  kOpt = 0xF00B,
  kClientTextbox = 0xF00D,
  kChildAnchor = 0xF00F,
  kClientAnchor = 0xF010,
  kClientData = 0xF011,
  kSplitMenuColors = 0xF11E,
  kSecondaryOpt = 0xF121,
  kTertiaryOpt = 0xF122,
  kBlipEmf = 0xF01A,
  kBlipWmf = 0xF01B,
  kBlipPict = 0xF01C,
  kBlipJpeg = 0xF01D,
  kBlipPng = 0xF01E,
  kBlipDib = 0xF01F,
  kBlipTiff = 0xF029,
  kBlipJpegCmyk = 0xF02A,
};

// The BIFF8 records that carry a sheet's drawing, and the OBJ types of its objects.
inline constexpr std::uint16_t kDrawingRecord = 0x00EC;     // MSODRAWING
inline constexpr std::uint16_t kObjectRecord = 0x005D;      // OBJ
inline constexpr std::uint16_t kTextObjectRecord = 0x01B6;  // TXO
enum ObjectType : std::uint16_t {
  kObjectGroup = 0x00,
  kObjectLine = 0x01,
  kObjectRectangle = 0x02,
  kObjectOval = 0x03,
  kObjectArc = 0x04,
  kObjectChart = 0x05,
  kObjectText = 0x06,
  kObjectPicture = 0x08,
  kObjectPolygon = 0x09,
  kObjectNote = 0x19,
  kObjectOfficeArt = 0x1E,
};

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint16_t kContainerVersion = 0xF;

struct Record {
  std::uint16_t version = 0;
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::size_t body = 0;  // where the body starts
  std::size_t end = 0;   // where it ends: at most the enclosing range's end
  bool cut = false;      // its length reached past the enclosing range
  bool container() const { return version == kContainerVersion; }
  std::size_t size() const { return end - body; }
};

// The records of the range [from, to) of `bytes`, in order; a header that does not fit
// ends the list. Each step moves on by at least a header, so it ends.
class RecordWalk {
 public:
  RecordWalk(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to)
      : bytes_(bytes), at_(from), to_(to < bytes.size() ? to : bytes.size()) {}
  bool next(Record& record);
  bool cut() const { return cut_; }  // a record's length lay

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
  std::size_t to_;
  bool cut_ = false;
};

// A property table (the shape's options): `count` entries of a 16-bit id with flags and a
// 32-bit value, then the complex values in order.
struct Properties {
  struct Entry {
    std::uint16_t id = 0;  // without the flags
    bool complex = false;
    std::uint32_t value = 0;
    std::span<const std::uint8_t> data;  // a complex value's bytes
  };
  std::vector<Entry> entries;
  const Entry* find(std::uint16_t id) const;
  std::uint32_t value(std::uint16_t id, std::uint32_t fallback) const;
  // A complex UTF-16 value without its terminating zero.
  std::u16string text(std::uint16_t id) const;
};
void readProperties(std::span<const std::uint8_t> bytes, const Record& record, Properties& into);

// Property ids.
inline constexpr std::uint16_t kPropPib = 0x0104;
inline constexpr std::uint16_t kPropFillColor = 0x0181;
inline constexpr std::uint16_t kPropFillFlags = 0x01BF;
inline constexpr std::uint16_t kPropLineColor = 0x01C0;
inline constexpr std::uint16_t kPropLineWidth = 0x01CB;
inline constexpr std::uint16_t kPropLineStartArrow = 0x01D0;
inline constexpr std::uint16_t kPropLineEndArrow = 0x01D1;
inline constexpr std::uint16_t kPropLineFlags = 0x01FF;
inline constexpr std::uint16_t kPropName = 0x0380;
inline constexpr std::uint16_t kPropDescription = 0x0381;
inline constexpr std::uint16_t kPropGroupFlags = 0x03BF;
inline constexpr std::uint16_t kPropTextId = 0x0080;
inline constexpr std::uint16_t kPropProtection = 0x007F;
inline constexpr std::uint32_t kFilled = 0x00000010, kUseFilled = 0x00100000;
inline constexpr std::uint32_t kLined = 0x00000008, kUseLined = 0x00080000;
inline constexpr std::uint32_t kHidden = 0x00000002, kUseHidden = 0x00020000;

// A colour of the drawing records as 0xRRGGBB: an RGB value, or a palette index
// (the workbook's palette, 64 the window text, 65 the window background).
std::uint32_t colorOf(std::uint32_t colorRef);

// FSP's flags.
inline constexpr std::uint32_t kShapeGroup = 0x0001;
inline constexpr std::uint32_t kShapeChild = 0x0002;
inline constexpr std::uint32_t kShapePatriarch = 0x0004;
inline constexpr std::uint32_t kShapeDeleted = 0x0008;
inline constexpr std::uint32_t kShapeFlipH = 0x0040;
inline constexpr std::uint32_t kShapeFlipV = 0x0080;
inline constexpr std::uint32_t kShapeHaveAnchor = 0x0200;
inline constexpr std::uint32_t kShapeHaveSpt = 0x0800;

// One entry of the BLIP store as an image file, or an Unknown image when the entry holds
// none this reader can give (empty, kept elsewhere, or damaged).
model::CImage imageOfStoreEntry(std::span<const std::uint8_t> bytes, const Record& entry);

// The blip record type of a format, and the instance that marks one UID.
std::uint16_t blipTypeOf(model::ImageFormat format);
std::uint16_t blipInstanceOf(model::ImageFormat format);

}  // namespace qvorn::biff::office_art
