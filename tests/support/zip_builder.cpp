#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace qvorn::testing {

namespace {

void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

std::string deflated(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string ZipBuilder::build() const {
  std::string out = prefix;
  std::string central;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipBuilderEntry& e = entries[i];
    std::string data = e.deflate ? deflated(e.data) : e.data;
    auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())) + e.crcDelta);
    std::uint64_t size = e.data.size() + static_cast<std::uint64_t>(e.sizeDelta);
    std::uint64_t offset = out.size() - prefix.size();
    std::uint16_t flags = e.descriptor ? 0x0008 : 0;
    std::string extra;
    if (e.zip64) {
      put16(extra, 0x0001);
      put16(extra, 16);
      put64(extra, size);
      put64(extra, data.size());
    }
    const std::string& localName = e.localName.empty() ? e.name : e.localName;
    put32(out, 0x04034b50);
    put16(out, e.zip64 ? 45 : 20);
    put16(out, flags);
    put16(out, e.deflate ? 8 : 0);
    put32(out, 0);
    put32(out, e.descriptor ? 0 : crc);
    put32(out, e.descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : data.size()));
    put32(out, e.descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : size));
    put16(out, localName.size());
    put16(out, extra.size());
    out += localName;
    out += extra;
    out += data;
    if (e.descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      put32(out, data.size());
      put32(out, size);
    }
    std::string record;
    put32(record, 0x02014b50);
    put16(record, e.zip64 ? 45 : 20);
    put16(record, e.zip64 ? 45 : 20);
    put16(record, flags);
    put16(record, e.deflate ? 8 : 0);
    put32(record, 0);
    put32(record, crc);
    put32(record, e.zip64 ? 0xFFFFFFFF : data.size());
    put32(record, e.zip64 ? 0xFFFFFFFF : size);
    put16(record, e.name.size());
    put16(record, extra.size());
    put16(record, 0);
    put16(record, 0);
    put16(record, 0);
    put32(record, 0);
    put32(record, offset);
    record += e.name;
    record += extra;
    if (editCentral) editCentral(i, record);
    central += record;
  }
  std::uint64_t directoryOffset = out.size() - prefix.size();
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, entries.size());
  put16(out, entries.size());
  put32(out, central.size());
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

namespace {

std::string packageOf(const std::string& sheetXml, const std::string& sharedStrings, const std::string& workbookXml,
                      const std::string& styles, bool deflate, const PackageExtras& extras) {
  const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + office + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  zip.add("xl/workbook.xml",
          workbookXml.empty()
              ? "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"
              : workbookXml);
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + office + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  if (!sharedStrings.empty()) rels += "<Relationship Id=\"rId2\" Type=\"" + office + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  if (!styles.empty()) rels += "<Relationship Id=\"rId3\" Type=\"" + office + "styles\" Target=\"/xl/styles.xml\"/>";
  rels += extras.workbookRelationships + "</Relationships>";
  zip.add("xl/_rels/workbook.xml.rels", rels);
  zip.add("xl/worksheets/sheet1.xml", sheetXml);
  if (!sharedStrings.empty()) zip.add("xl/sharedStrings.xml", sharedStrings);
  if (!styles.empty()) zip.add("xl/styles.xml", styles);
  for (const auto& [name, data] : extras.parts) zip.add(name, data);
  for (ZipBuilderEntry& entry : zip.entries) entry.deflate = deflate;
  return zip.build();
}

}  // namespace

std::string minimalPackage(const std::string& sheetXml, const std::string& sharedStrings, const std::string& workbookXml,
                           const std::string& styles, bool deflate, const std::string& theme) {
  PackageExtras extras;
  if (!theme.empty()) {
    extras.workbookRelationships = "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                   "2006/relationships/theme\" Target=\"theme/theme1.xml\"/>";
    extras.parts = {{"xl/theme/theme1.xml", theme}};
  }
  return packageOf(sheetXml, sharedStrings, workbookXml, styles, deflate, extras);
}

std::string packageWith(const std::string& sheetXml, const PackageExtras& extras, const std::string& workbookXml) {
  return packageOf(sheetXml, {}, workbookXml, {}, extras.deflate, extras);
}

}  // namespace qvorn::testing
