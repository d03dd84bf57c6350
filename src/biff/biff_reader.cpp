#include "biff/biff_reader.h"

#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kEof = 0x000A;

const HandlerTable& handlers() {
  static const HandlerTable table = [] {
    HandlerTable t{};
    addSubstreamHandlers(t);
    addGlobalsHandlers(t);
    addCellHandlers(t);
    addTextCellHandlers(t);
    addFormulaHandlers(t);
    addFormattingHandlers(t);
    addSheetLayoutHandlers(t);
    addPrintHandlers(t);
    addHyperlinkHandlers(t);
    addCommentHandlers(t);
    addLinkHandlers(t);
    return t;
  }();
  return table;
}

// The EOF of the last announced sheet ends the read.
bool endsRead(const ReaderContext& context) {
  if (context.sheetNames.empty()) return true;
  int last = static_cast<int>(context.sheetNames.size()) - 1;
  int reached = context.fileFormat >= xlExcel50 ? context.substream : context.currentSheet;
  return reached >= last;
}

}  // namespace

ReadResult BiffReader::Run() {
  ReadResult result;
  XlsStorage storage;
  workbook_.FileFormat = storage.Open(workbook_.FileName);
  if (workbook_.FileFormat == xlExcelUnknown) {
    result.openFailure = storage.lastOpenFailure();
    return result;
  }
  workbook_.Styles.appendDefaults();
  if (workbook_.FileFormat >= xlExcel50) workbook_.NumberFormats.resetToBuiltIns();
  workbook_.MaxRecordSize = maxRecordSizeFor(workbook_.FileFormat);

  RecordStream stream(storage, static_cast<std::uint16_t>(workbook_.MaxRecordSize));
  ReaderContext context(workbook_, stream, workbook_.FileFormat);
  beginFormulaLinks(context);
  const HandlerTable& table = handlers();
  bool first = true;
  const bool inPlace = workbook_.FileFormat != xlExcel21;
  while (stream.readHeader()) {
    std::uint16_t id = stream.header().id;
    if (first && (id & 0xFF) != 0x09) break;  // the very first record must be a BOF
    first = false;
    if (id == kEof) {
      context.inSheet = false;
      if (endsRead(context)) break;
    }
    if (!stream.bodyFits()) {
      stream.skipBody();
      continue;
    }
    // The bulk of a file is cell records: their bodies are read where they lie in the
    // stream's buffer, unless the BIFF2 layout may send the handler looking back.
    if (inPlace && isPlainCellRecord(id)) {
      stream.readBodyInPlace();
    } else {
      stream.readBody();
    }
    if (RecordHandler handler = table[id]) handler(context);
    if (context.encrypted) {
      endFormulaLinks(context);
      result.outcome = ReadOutcome::Encrypted;
      return result;
    }
    stream.advanceHistory();
  }
  endFormulaLinks(context);
  result.outcome = ReadOutcome::Read;
  return result;
}

}  // namespace qvorn::biff
