#pragma once

// Fuzz entries of the package reader (fuzz/zip_archive_fuzzer.cpp,
// fuzz/read_xlsx_fuzzer.cpp, fuzz/xlsx_part_fuzzer.cpp, fuzz/encrypted_package_fuzzer.cpp),
// also run over tests/regressions/ by the normal suite.

#include <cstddef>
#include <cstdint>

namespace qvorn::testing {

// Opens the bytes as a ZIP container and inflates every entry (bounded limits).
void fuzzZipArchive(const std::uint8_t* data, std::size_t size);
// Reads the bytes as an .xlsx package, then makes the text of every formula cell and
// defined name of the workbook read.
void fuzzReadXlsx(const std::uint8_t* data, std::size_t size);

// One part's XML in a minimal package: the first byte chooses the part (0 the sheet,
// 1 the shared strings, 2 the styles, 3 the workbook), the rest is its text; read as
// fuzzReadXlsx reads a package.
void fuzzXlsxPart(const std::uint8_t* data, std::size_t size);

// An encrypted package's two streams: byte 0 the mode (bit 0: derive the key from the
// password "password", else take a fixed key), a 32-bit little-endian length, that many
// bytes of EncryptionInfo, and the EncryptedPackage stream to the end. The EncryptionInfo
// is parsed, the key derived (Agile spin counts up to 64 only: more is time, not
// coverage) or fixed, the stream decrypted and its HMAC checked, and what a password
// opened read as fuzzReadXlsx reads a package.
void fuzzEncryptedPackage(const std::uint8_t* data, std::size_t size);

}  // namespace qvorn::testing
