#include "package_fuzz_entries.h"

#include <new>
#include <span>

#include "formula/cell_formula.h"
#include "platform/text/codepage.h"
#include "platform/zip/zip_archive.h"
#include "xlsx/xlsx_reader.h"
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
  switch (data[0] % 4) {
    case 0: package = minimalPackage(part, strings, {}, {}, false); break;
    case 1: package = minimalPackage(sheet, part, {}, {}, false); break;
    case 2: package = minimalPackage(sheet, strings, {}, part, false); break;
    default: package = minimalPackage(sheet, strings, part, {}, false); break;
  }
  fuzzReadXlsx(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
}

}  // namespace qvorn::testing
