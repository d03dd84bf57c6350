#include "package_fuzz_entries.h"

#include <new>
#include <span>

#include "formula/cell_formula.h"
#include "platform/text/codepage.h"
#include "platform/zip/zip_archive.h"
#include "platform/cfb/little_endian.h"
#include "xlsx/encrypted_package.h"
#include "xlsx/encryption_info.h"
#include "xlsx/package_key.h"
#include "xlsx/xlsx_reader.h"
#include "memory_stream.h"
#include "zip_builder.h"

namespace qvorn::testing {

namespace {

// Small enough that a bomb among the inputs stops quickly, large enough for real parts.
zip::ZipLimits fuzzLimits() {
  zip::ZipLimits limits;
  limits.maxEntrySize = std::uint64_t{16} << 20;
  limits.maxTotalSize = std::uint64_t{64} << 20;
  limits.ratioFloor = std::uint64_t{1} << 20;
  return limits;
}

}  // namespace

void fuzzZipArchive(const std::uint8_t* data, std::size_t size) {
  try {
    zip::ZipArchive archive(std::span<const std::uint8_t>(data, size), fuzzLimits());
    std::uint32_t sum = 0;
    for (const zip::ZipEntry& entry : archive.entries()) {
      if (archive.find(entry.name) == nullptr) __builtin_trap();  // every entry can be found by its name
      try {
        archive.read(entry, [&sum](std::string_view chunk) {
          if (chunk.empty() || chunk.size() > (64 << 10)) __builtin_trap();
          sum += static_cast<std::uint8_t>(chunk.front());
        });
      } catch (const zip::ZipError&) {
      } catch (const std::bad_alloc&) {  // the fuzzer's memory limit
      }
    }
    (void)sum;
  } catch (const zip::ZipError&) {
  } catch (const std::bad_alloc&) {
  }
}

void fuzzReadXlsx(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    text::setAnsiCodePage(65001);
    formula::installFormulaText();
    return true;
  }();
  (void)ready;
  CWorkbook book;
  xlsx::XlsxReadOptions options;
  options.limits = fuzzLimits();
  xlsx::XlsxReadResult result;
  try {
    result = xlsx::readXlsxBytes(book, std::span<const std::uint8_t>(data, size), options);
  } catch (const std::bad_alloc&) {
    return;  // out of memory is reported as such (the fuzzer's memory limit)
  }
  if (!result.ok) {
    if (result.problem.empty()) __builtin_trap();  // a refusal always says why
    return;
  }
  book.Worksheets.followFormulaLinks();
  for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
    const model::CWorksheet& sheet = book.Worksheets.at(s);
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      if (cell.hasFormula()) formula::cellFormula(book, sheet, cell.row(), cell.col());
    });
  }
  for (std::size_t i = 0; i < book.formulaLinks->names.size(); ++i) formula::nameFormula(book, i);
}

void fuzzXlsxPart(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::string part(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                            "<row><c t=\"s\"><v>0</v></c><c s=\"1\"><f>SUM(A1:A2)</f><v>1</v></c></row></sheetData></worksheet>";
  const std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>x</t></si></sst>";
  std::string package;
  // Theme colours for the theme part to resolve: a font, a fill and a border line.
  const std::string themedStyles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts><font>"
      "<color theme=\"4\" tint=\"0.4\"/></font></fonts><fills><fill><patternFill patternType=\"solid\">"
      "<fgColor theme=\"9\"/></patternFill></fill></fills><borders><border><left style=\"thin\"><color "
      "theme=\"1\" tint=\"-0.5\"/></left></border></borders><cellXfs><xf fillId=\"0\" borderId=\"0\"/>"
      "</cellXfs></styleSheet>";
  PackageExtras extras;
  extras.deflate = false;
  switch (data[0] % 8) {
    case 0: package = minimalPackage(part, strings, {}, {}, false); break;
    case 1: package = minimalPackage(sheet, part, {}, {}, false); break;
    case 2: package = minimalPackage(sheet, strings, {}, part, false); break;
    case 3: package = minimalPackage(sheet, strings, part, {}, false); break;
    case 4:  // the sheet's comments
      extras.parts = {{"xl/worksheets/_rels/sheet1.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                       "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
                       "Target=\"../comments1.xml\"/></Relationships>"},
                      {"xl/comments1.xml", part}};
      package = packageWith(sheet, extras);
      break;
    case 5:  // the core properties
      extras.parts = {{"docProps/core.xml", part}};
      package = packageWith(sheet, extras);
      break;
    case 7:  // the theme, with colours for it to resolve: a font, a fill and a border line
      package = minimalPackage(sheet, strings, {}, themedStyles, false, part);
      break;
    default: {  // an external link, which the sheet's formula names
      const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
      const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
      extras.workbookRelationships = "<Relationship Id=\"rId9\" Type=\"" + office +
                                     "/externalLink\" Target=\"externalLinks/externalLink1.xml\"/>";
      extras.parts = {{"xl/externalLinks/externalLink1.xml", part},
                      {"xl/externalLinks/_rels/externalLink1.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                       "Id=\"rId1\" Type=\"" + office + "/externalLinkPath\" Target=\"other.xlsx\" TargetMode=\"External\"/>"
                       "</Relationships>"}};
      const std::string book = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + office +
                               "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><externalReferences>"
                               "<externalReference r:id=\"rId9\"/></externalReferences></workbook>";
      const std::string linked = "<worksheet xmlns=\"" + main + "\"><sheetData><row><c><f>[1]Sheet1!A1+[1]!Name</f>"
                                 "<v>1</v></c></row></sheetData></worksheet>";
      package = packageWith(linked, extras, book);
      break;
    }
  }
  fuzzReadXlsx(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
}

void fuzzEncryptedPackage(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  bool derive = (data[0] & 1) != 0;
  std::uint32_t infoSize = cfb::load32(data + 1);
  if (infoSize > size - 5) return;
  std::span<const std::uint8_t> info(data + 5, infoSize);
  std::span<const std::uint8_t> stream(data + 5 + infoSize, size - 5 - infoSize);
  xlsx::EncryptionInfo parsed = xlsx::parseEncryptionInfo(info);
  if (const auto* problem = std::get_if<xlsx::EncryptionInfoProblem>(&parsed)) {
    if (problem->what.empty()) __builtin_trap();  // a refusal always says why
    return;
  }
  const auto* standard = std::get_if<xlsx::StandardEncryptionInfo>(&parsed);
  const auto* agile = std::get_if<xlsx::AgileEncryptionInfo>(&parsed);
  std::uint32_t keyBits = standard != nullptr ? standard->keyBits : agile->keyData.keyBits;
  std::optional<crypto::SecretBytes> key;
  if (!derive) {
    key.emplace(keyBits / 8);
    for (std::size_t i = 0; i < key->size(); ++i) key->data()[i] = static_cast<std::uint8_t>(i * 37 + 1);
  } else if (standard != nullptr) {
    key = xlsx::standardPackageKey(*standard, u"password");
  } else if (agile->spinCount <= 64) {
    key = xlsx::agilePackageKey(*agile, u"password");
  }
  if (!key) return;
  if (key->size() != keyBits / 8) __builtin_trap();
  xlsx::DecryptedPackage package;
  try {
    // Two threads when there are chunks enough, so the hand-over between them is fuzzed too.
    package = xlsx::decryptPackage(streamOf(stream), parsed, *key, 2);
  } catch (const xlsx::EncryptedPackageError& error) {
    if (std::string_view(error.what()).empty()) __builtin_trap();
    return;
  }
  if (package.bytes().size() > stream.size()) __builtin_trap();  // never more than the stream held
  if (derive) fuzzReadXlsx(package.bytes().data(), package.bytes().size());
}

}  // namespace qvorn::testing
