#pragma once

// Reading the sheet substreams of a BIFF5 to BIFF8 workbook on several threads once its
// globals are read. BOUNDSHEET gives where each sheet's substream starts; each is read
// by its own thread into a worksheet appended beforehand, with its own record stream
// and reader state. What a sheet's records would change beyond their own worksheet is
// held per sheet and applied in sheet order when all are read:
//
// - texts of LABEL cells and formula text results go into the sheet's own table; the
//   cells hold a provisional index (tagged with a value type no other cell has) until
//   the tables are joined into the shared strings, in sheet order, as a sequential read
//   would have added them;
// - workbook settings that sheets carry (the calculation settings) are kept as records
//   and handled once all sheets are read, in their order.
//
// Anything else that would reach beyond the sheet (fonts, formats, names, a CODEPAGE,
// FILEPASS or SST in a sheet, a nested substream), a substream that is not a worksheet,
// macro sheet or chart, or substreams that do not follow each other exactly as the
// BOUNDSHEET offsets say, makes the threads' work be thrown away; the caller then goes on
// reading sequentially from where the globals ended, so the result is always the one a
// sequential read gives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "biff/reader_context.h"
#include "model/shared_string_table.h"

namespace qvorn::biff {

// What a sheet read on its own thread keeps for the join.
struct SheetThreadState {
  struct Text {
    std::uint16_t row;
    std::uint8_t col;  // the cell's slot
    std::uint32_t local;
  };
  struct Record {
    std::uint16_t id;
    std::vector<std::uint8_t> body;
  };
  SharedStringTable strings;    // the sheet's texts, numbered in order of first use
  std::vector<Text> texts;      // the cells given a provisional index, in order
  std::vector<Record> settings;  // workbook-level records, handled at the join
  std::uint64_t end = 0;         // the stream position after the sheet's EOF
  bool closed = false;           // the sheet ended with its EOF, not with the stream
  bool abandoned = false;        // a record the threads cannot take was met
};

// The value type of a text cell's provisional index (the shared index is VT_UI4).
inline constexpr automation::VarType kProvisionalTextType = automation::VT_I4;

struct ParallelSheets {
  std::vector<std::uint32_t> offsets;  // the BOUNDSHEET offsets, one per announced sheet
  unsigned threads = 1;                // at least 2 to be worth a try
  bool decrypted = false;              // FILEPASS has been met and the stream is decrypted
  // ReadOptions::whileSheetsRead, or null
  const std::function<void(const CWorkbook&, const std::atomic<bool>&)>* beside = nullptr;
};

// Called once the globals' EOF has been handled, with the stream right after it. True
// when every sheet was read and joined: the read is complete. False when nothing was
// changed and the sheets are to be read sequentially from the stream's position.
bool readSheetsInParallel(ReaderContext& globals, const HandlerTable& handlers, const ParallelSheets& plan);

}  // namespace qvorn::biff
