#pragma once

// Fuzz entries of the package reader (fuzz/zip_archive_fuzzer.cpp,
// fuzz/read_xlsx_fuzzer.cpp), also run over tests/regressions/ by the normal suite.

#include <cstddef>
#include <cstdint>

namespace qvorn::testing {

// Opens the bytes as a ZIP container and inflates every entry (bounded limits).
void fuzzZipArchive(const std::uint8_t* data, std::size_t size);
// Reads the bytes as an .xlsx package, then makes the text of every formula cell and
// defined name of the workbook read.
void fuzzReadXlsx(const std::uint8_t* data, std::size_t size);

}  // namespace qvorn::testing
