#pragma once

// The entry points the fuzz targets drive, shared with the normal test suite, which runs
// every file kept under tests/regressions/<target>/ through the same entry.
//
//   compound_file     — a compound document: open it and read every stream, with a clone
//   read_compound     — a workbook stream, put into a compound document and read whole
//   read_plain        — a plain BIFF2 to BIFF4 file, read whole
//   continued_strings — records of strings running on into CONTINUE records
//   shared_string_threads — an SST, its CONTINUE records and what follows (an EXTSST):
//                       decoded on one thread and in chunks on three, the same strings
//   external_cache    — records after an external SUPBOOK (XCT, CRN and what may
//                       follow), read, then written as BIFF8: the caches of the other
//                       files' cells must read back the same
//   read_encrypted    — a workbook stream read with the password "password": one with a
//                       FILEPASS record as its second record as it is, any other
//                       encrypted first (RC4 CryptoAPI, FILEPASS after its first record)
//   text_conversion   — bytes in a code page (chosen by the first byte), as UTF-8 and as
//                       UTF-16 code units: whatever comes out as UTF-8 is well-formed
//   write_xlsx        — a workbook stream, read, then written as .xlsx: the package must
//                       unzip and every part be well-formed XML
//   write_xlsx_streamed — a workbook stream, read with its cells streamed from the file and
//                       read whole: both must give the same .xlsx bytes
//   write_biff        — a workbook stream, read, then written as BIFF8 (formulas, names and
//                       link tables as read): the file written must read back
//   formula_tokens    — formula tokens decoded to text: a version, the cell, with or
//                       without the workbook's tables, then the expression and extra data
//   formula_cells     — formula tokens in a valid cell context: a workbook stream, read,
//                       then every formula cell (own, shared, array, table) and every
//                       defined name decoded in A1 and R1C1 with the workbook's own tables
//   formula_text      — formula text compiled to tokens; when it compiles, the tokens decode
//                       to a text that compiles again and decodes to itself
//   selection_text    — a window's selection text ("A1:B2,C3"): when it reads, the text
//                       written of its ranges reads again as the same ranges
//   read_sheet_threads — a workbook stream read with its sheets on one thread and on three:
//                       both reads must give the same workbook
//   drawing_records   — a drawing group's bytes (after their 16-bit length) and a sheet's
//                       records (MSODRAWING, OBJ, TXO, CONTINUE, ...) in a BIFF8 workbook,
//                       read, then written as BIFF8: the copy must read back with as many
//                       drawing objects

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvorn::testing {

void fuzzCompoundFile(const std::uint8_t* data, std::size_t size);
void fuzzReadCompound(const std::uint8_t* data, std::size_t size);
void fuzzReadPlain(const std::uint8_t* data, std::size_t size);
void fuzzContinuedStrings(const std::uint8_t* data, std::size_t size);
void fuzzSharedStringThreads(const std::uint8_t* data, std::size_t size);
void fuzzExternalCache(const std::uint8_t* data, std::size_t size);
// A chart sheet whose chart substream holds the bytes: its chart read, written as BIFF8
// (read back to the same chart) and as .xlsx.
void fuzzChartSubstream(const std::uint8_t* data, std::size_t size);
void fuzzReadEncrypted(const std::uint8_t* data, std::size_t size);
void fuzzTextConversion(const std::uint8_t* data, std::size_t size);
void fuzzWriteXlsx(const std::uint8_t* data, std::size_t size);
void fuzzWriteXlsxStreamed(const std::uint8_t* data, std::size_t size);
void fuzzWriteBiff(const std::uint8_t* data, std::size_t size);
void fuzzFormulaTokens(const std::uint8_t* data, std::size_t size);
void fuzzFormulaCells(const std::uint8_t* data, std::size_t size);
void fuzzFormulaText(const std::uint8_t* data, std::size_t size);
void fuzzSelectionText(const std::uint8_t* data, std::size_t size);
void fuzzReadSheetThreads(const std::uint8_t* data, std::size_t size);
void fuzzDrawingRecords(const std::uint8_t* data, std::size_t size);

// The entry of a target by name, or null.
using FuzzEntry = void (*)(const std::uint8_t*, std::size_t);
FuzzEntry fuzzEntry(std::string_view target);

}  // namespace qvorn::testing
