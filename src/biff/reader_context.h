#pragma once

// What every record handler of the reader sees: the workbook being filled, the record
// stream with the current record, the file's version and the sheet bookkeeping.

#include <array>
#include <string>
#include <vector>

#include "biff/body_reader.h"
#include "biff/drawing_records.h"
#include "biff/file_code_page.h"
#include "biff/record_stream.h"
#include "model/workbook.h"

namespace qvorn::biff {

struct SheetThreadState;
class WorkbookCellIndex;

class ReaderContext {
 public:
  ReaderContext(CWorkbook& book, RecordStream& records, int format)
      : workbook(book), stream(records), fileFormat(format) {}

  CWorkbook& workbook;
  RecordStream& stream;
  const int fileFormat;  // XlExcelVersion of the file

  std::vector<std::string> sheetNames;  // one per announced sheet, in order
  std::vector<std::int32_t> sheetVisibility;  // XlSheetVisibility of each announced sheet
  std::vector<std::uint8_t> sheetTypes;       // BIFF5 on: BOUNDSHEET's type of each announced sheet
  std::vector<std::uint32_t> sheetOffsets;  // BIFF5 on: where each announced sheet's BOF lies
  std::vector<std::string> bundledSheetNames;  // a BIFF4 workbook: its sheets' names, in order
  int currentSheet = -1;                // worksheet receiving sheet records; -1 before the first
  int substream = -1;                   // sheet substreams met so far, minus one
  bool inSheet = false;
  FileCodePage codePage;  // of the 8-bit text
  // Set while this context reads one sheet on a thread of its own (sheet_threads.h):
  // what the sheet would add to the workbook is kept there until the sheets are joined.
  SheetThreadState* sheetThread = nullptr;
  unsigned readThreads = 1;   // the threads the shared strings may be read on; 0: as many as pay
  unsigned stringChunks = 1;  // the chunks the shared strings were read in
  // Set while the plain cells are indexed instead of read (cell_index.h).
  WorkbookCellIndex* cellIndex = nullptr;
  // The drawing records of the sheet being read (BIFF8), made into its shapes at its end.
  SheetDrawingRecords drawing;

  BodyReader body() const { return BodyReader(stream.body()); }
  std::uint16_t recordId() const { return stream.header().id; }
  bool biff8() const { return fileFormat >= xlExcel97; }

  // The worksheet receiving sheet records (the one most recently begun), or null before
  // the first. Worksheets are held by pointer, so the address stays while others are
  // appended.
  model::CWorksheet* sheet() const { return sheet_; }
  void beginSheet(model::CWorksheet& sheet) { sheet_ = &sheet; }

 private:
  model::CWorksheet* sheet_ = nullptr;
};

using RecordHandler = void (*)(ReaderContext&);
using HandlerTable = std::array<RecordHandler, 65536>;

// Each record family adds its handlers to the table.
void addSubstreamHandlers(HandlerTable& table);   // BOF, BOUNDSHEET
void addGlobalsHandlers(HandlerTable& table);     // calculation settings, WINDOW1, WRITEACCESS, ...
void addCellHandlers(HandlerTable& table);        // BLANK, NUMBER, RK, MULRK, BOOLERR, LABELSST, ...
// The records of addCellHandlers. Their handlers read nothing from the stream but the
// body, except through the look-back of the BIFF2 cell layout.
bool isPlainCellRecord(std::uint16_t id);
void addTextCellHandlers(HandlerTable& table);    // LABEL, RSTRING, SST
void addFormulaHandlers(HandlerTable& table);     // FORMULA and its followers
void addFormattingHandlers(HandlerTable& table);  // FONT, FORMAT, XF, STYLE, PALETTE, XFEXT
void addXfExtensionHandlers(HandlerTable& table);  // XFEXT (through addFormattingHandlers)
void addSheetLayoutHandlers(HandlerTable& table); // DIMENSIONS, ROW, COLINFO, windows, MERGEDCELLS, ...
void addPrintHandlers(HandlerTable& table);       // HEADER, FOOTER, margins, SETUP, page breaks, ...
void addHyperlinkHandlers(HandlerTable& table);   // HLINK, HLINKTOOLTIP
void addCommentHandlers(HandlerTable& table);     // NOTE, OBJ and their followers
void addLinkHandlers(HandlerTable& table);        // NAME, EXTERNSHEET, SUPBOOK, EXTERNNAME
void addProtectionHandlers(HandlerTable& table);  // PROTECT, PASSWORD, WINDOWPROTECT, FEATHEADR, ...
void addAutoFilterHandlers(HandlerTable& table);  // FILTERMODE, AUTOFILTERINFO, AUTOFILTER
void addDataValidationHandlers(HandlerTable& table);  // DVAL and its DV records
void addConditionalFormatHandlers(HandlerTable& table);  // CONDFMT and its CF records
void addDrawingHandlers(HandlerTable& table);    // MSODRAWINGGROUP, MSODRAWING, TXO
void addDrawingGroupHandler(HandlerTable& table);  // MSODRAWINGGROUP (read_drawing_group.cpp)
void addPassedOverHandlers(HandlerTable& table);  // CONDFMT12, SXVIEW, OBPROJ, SCENARIO, ...: counted

// Content the model does not keep, counted (model/content_tally.h) in the sheet being
// read, or in the workbook while the globals are read (read_passed_over.cpp).
void notePassedOver(ReaderContext& c, model::ContentKind kind, std::uint32_t n = 1);
// The sheet a BOF of type `bofType` begins: a macro sheet is counted.
void noteSheetType(ReaderContext& c, std::uint16_t bofType);
// A drawing object of the OBJ type `objectType` (the same numbers in every version).
void noteDrawingObject(ReaderContext& c, std::uint16_t objectType);

// Reads the next record when it has the id `id`; otherwise it stays for the main loop.
bool readRecordWithId(ReaderContext& c, std::uint16_t id);
// The drawing records of a sheet (read_drawing.cpp): the current MSODRAWING record and
// its CONTINUE records join the sheet's drawing stream; an OBJ record is noted in order;
// at the sheet's EOF the shapes are made from them.
void appendSheetDrawing(ReaderContext& c);
void noteObjectRecord(ReaderContext& c, const SheetDrawingRecords::Object& object);
void endSheetDrawing(ReaderContext& c);
// The characters of a TXO record, `count` of them, from the CONTINUE records after it.
std::u16string readTextObjectText(ReaderContext& c, std::size_t count);

// The workbook's formula tables: made empty for the file's version before the first
// record, given the sheet names after the last.
void beginFormulaLinks(ReaderContext& c);
void endFormulaLinks(ReaderContext& c);

}  // namespace qvorn::biff
