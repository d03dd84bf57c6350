#include "biff/biff_writer.h"

#include "biff/drawing_writer.h"
#include "biff/chart_substream_writer.h"
#include "biff/formula_plan.h"
#include "biff/record_cipher.h"
#include "biff/writer_context.h"
#include "platform/automation/hresult.h"
#include "biff/xls_storage.h"

namespace qvorn::biff {

bool BiffWriter::WriteWorkbook() {
  XlsStorage storage;  // closing it without a commit abandons the new document
  if (!storage.Create(workbook_.FileName, xlExcel2000)) {
    createFailure_ = storage.lastCreateFailure();
    return false;
  }
  workbook_.MaxRecordSize = maxRecordSizeFor(xlExcel2000);
  workbook_.strings().setRecordBudget(static_cast<std::uint16_t>(workbook_.MaxRecordSize));
  std::optional<NewEncryption> encryption;
  if (password_) {
    encryption = newCryptoApiEncryption(password_->view());
    if (!encryption) throw AutomationError(E_FAIL, "The system's secure random source failed");
  }
  RecordStream stream(storage, static_cast<std::uint16_t>(workbook_.MaxRecordSize));
  WriterContext context(workbook_, stream);
  if (encryption) context.filePass = encryption->filePassBody;
  // Every formula is settled first: compiling one may add to the link tables the
  // globals hold.
  FormulaPlan formulas(workbook_);
  context.formulas = &formulas;
  BiffDrawingPlan drawings = planBiffDrawings(workbook_);
  context.drawings = &drawings;

  writeWorkbookSettings(context);
  writeFormatting(context);
  writeSheetDirectory(context);
  writeLinkTables(context);
  writeRecalcId(context);
  writeDrawingGroup(context, drawings);
  writeSharedStrings(context);
  writeEof(context);
  for (std::size_t i = 0; i < workbook_.Worksheets.size(); ++i) {
    context.sheetIndex = i;
    context.sheet().CalcDimensions();
    if (writesChartSheet(context.sheet())) {
      writeChartSheet(context);
    } else {
      writeWorksheet(context);
    }
  }
  // The sheets' records count the validation and conditional format rules left out.
  formulaCounts_ = formulas.counts();
  if (encryption) storage.encryptFrom(context.filePassEnd, *encryption->cipher);
  storage.Commit();
  storage.Close();
  return true;
}

}  // namespace qvorn::biff
