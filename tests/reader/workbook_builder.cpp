#include "workbook_builder.h"

namespace qvorn::biff::testing {

WorkbookBuilder& WorkbookBuilder::bof(std::uint16_t type) {
  switch (version_) {
    case kBiff2: return add(0x0009, Body().u16(0x0002).u16(type));
    case kBiff3: return add(0x0209, Body().u16(0x0000).u16(type).u16(0));
    case kBiff4: return add(0x0409, Body().u16(0x0000).u16(type).u16(0));
    case kBiff5: return add(0x0809, Body().u16(0x0500).u16(type).u16(0x1234).u16(1995));
    case kBiff8: return add(0x0809, Body().u16(0x0600).u16(type).u16(0x0DBB).u16(0x07CC).u32(0).u32(6));
  }
  return *this;
}

WorkbookBuilder& WorkbookBuilder::boundSheet(const std::u16string& name) {
  Body body;
  body.u32(0).u8(0).u8(0).u8(static_cast<std::uint8_t>(name.size()));
  if (version_ == kBiff8) {
    body.u8(1).utf16(name);
  } else {
    body.raw(text::utf16ToAnsi(name));
  }
  return add(0x0085, body);
}

WorkbookBuilder& WorkbookBuilder::number(std::uint16_t row, std::uint16_t col, double value, std::uint16_t xf) {
  if (version_ == kBiff2) return add(0x0003, Body().u16(row).u16(col).u8(static_cast<std::uint8_t>(xf)).u8(0).u8(0).f64(value));
  return add(0x0203, Body().u16(row).u16(col).u16(xf).f64(value));
}

WorkbookBuilder& WorkbookBuilder::label(std::uint16_t row, std::uint16_t col, const std::u16string& text,
                                        std::uint16_t xf) {
  if (version_ == kBiff2) {
    std::string bytes = text::utf16ToAnsi(text);
    return add(0x0004, Body().u16(row).u16(col).u8(static_cast<std::uint8_t>(xf)).u8(0).u8(0)
                           .u8(static_cast<std::uint8_t>(bytes.size())).raw(bytes));
  }
  Body body;
  body.u16(row).u16(col).u16(xf);
  if (version_ == kBiff8) {
    body.u16(static_cast<std::uint16_t>(text.size())).u8(1).utf16(text);
  } else {
    std::string bytes = text::utf16ToAnsi(text);
    body.u16(static_cast<std::uint16_t>(bytes.size())).raw(bytes);
  }
  return add(0x0204, body);
}

void WorkbookBuilder::save(const std::filesystem::path& path) const {
  if (version_ <= kBiff4) {
    qvorn::testing::writeFileBytes(path, stream_);
  } else {
    writeCompound(path, {{version_ == kBiff5 ? u"Book" : u"Workbook", stream_}});
  }
}

ReadBack readFile(const std::filesystem::path& path) {
  ReadBack back;
  back.result = back.control->Read(automation::Variant::bstr(text::ansiToUtf16(text::utf8ToAnsi(path.string()))));
  return back;
}

ReadBack readBuilt(const WorkbookBuilder& builder, const std::string& fileName) {
  std::filesystem::path path = qvorn::testing::scratchDir() / fileName;
  builder.save(path);
  return readFile(path);
}

}  // namespace qvorn::biff::testing
