// Workbook-globals records: calculation settings, the date system, sharing and the user
// who last saved, and the workbook window.

#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

std::int32_t isOne(std::uint16_t value) { return value == 1 ? 1 : 0; }

void onCalcCount(ReaderContext& c) { c.workbook.MaxIterations = c.body().u16(0); }
void onCalcMode(ReaderContext& c) { c.workbook.Calculation = c.body().u16(0); }
void onPrecision(ReaderContext& c) { c.workbook.PrecisionAsDisplayed = c.body().u16(0) == 0 ? 1 : 0; }
void onRefMode(ReaderContext& c) { c.workbook.ReferenceStyle = c.body().u16(0); }
void onDelta(ReaderContext& c) { c.workbook.MaxChange = c.body().f64(0); }
void onIteration(ReaderContext& c) { c.workbook.Iteration = isOne(c.body().u16(0)); }
void onDateMode(ReaderContext& c) { c.workbook.DateSystem1904 = isOne(c.body().u16(0)); }
void onFileSharing(ReaderContext& c) { c.workbook.ReadOnlyRecommended = isOne(c.body().u16(0)); }
void onSaveRecalc(ReaderContext& c) { c.workbook.CalculateBeforeSave = isOne(c.body().u16(0)); }
void onHideObj(ReaderContext& c) { c.workbook.DisplayDrawingObjects = c.body().u16(0); }
void onUsesElfs(ReaderContext& c) { c.workbook.AcceptLabelsInFormulas = isOne(c.body().u16(0)); }

// BOOKBOOL's 1 means external link values are not saved; BIFF3 and BIFF4 keep that in
// WSBOOL instead.
void onBookBool(ReaderContext& c) {
  if (c.fileFormat >= xlExcel50) c.workbook.SaveLinkValues = c.body().u16(0) == 0 ? 1 : 0;
}

void onWriteAccess(ReaderContext& c) {
  BodyReader body = c.body();
  c.workbook.UserName = c.biff8() ? countedText(body, 0, CountWidth::Word, true, c.codePage)
                                    : byteText(body, 1, body.u8(0), c.codePage);
}

// The reader looks for CODEPAGE before it starts (see BiffReader); one met later, in a
// sheet of its own, holds for the text after it.
void onCodePage(ReaderContext& c) {
  if (c.body().size() >= 2) c.codePage.declare(c.body().u16(0), c.biff8());
}

// Twips become points, truncated toward zero.
void onWindow1(ReaderContext& c) {
  BodyReader body = c.body();
  model::CWorkbookWindow& w = c.workbook.WorkbookWindow;
  w.Left = body.i16(0) / 20;
  w.Top = body.i16(2) / 20;
  w.Width = body.i16(4) / 20;
  w.Height = body.i16(6) / 20;
  std::uint16_t flags = body.u16(8);
  w.Visible = (flags & 0x01) ? 0 : 1;
  w.WindowState = (flags & 0x02) ? model::xlMinimized : model::xlMaximized;
  w.DisplayHorizontalScrollBar = (flags & 0x08) ? 1 : 0;
  w.DisplayVerticalScrollBar = (flags & 0x10) ? 1 : 0;
  w.DisplayWorkbookTabs = (flags & 0x20) ? 1 : 0;
  if (c.fileFormat >= xlExcel50) {
    w.SelectedWorksheet = body.u16(10);
    w.FirstSheet = body.u16(12);
    w.TabRatio = body.i16(16) * 0.001;
  } else {
    w.SelectedWorksheet = 0;
    w.FirstSheet = 0;
  }
}

}  // namespace

void addGlobalsHandlers(HandlerTable& table) {
  table[0x000C] = onCalcCount;
  table[0x000D] = onCalcMode;
  table[0x000E] = onPrecision;
  table[0x000F] = onRefMode;
  table[0x0010] = onDelta;
  table[0x0011] = onIteration;
  table[0x0022] = onDateMode;
  table[0x003D] = onWindow1;
  table[kCodePageRecord] = onCodePage;
  table[0x005B] = onFileSharing;
  table[0x005C] = onWriteAccess;
  table[0x005F] = onSaveRecalc;
  table[0x008D] = onHideObj;
  table[0x00DA] = onBookBool;
  table[0x0160] = onUsesElfs;
}

}  // namespace qvorn::biff
