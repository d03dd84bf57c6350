// Print records of a sheet: HEADER and FOOTER (split into their three sections), the
// four margins, PRINTHEADERS, PRINTGRIDLINES, HCENTER, VCENTER, SETUP and both page-break
// records. Margins in inches become points.

#include "biff/entry_count.h"
#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

constexpr double kPointsPerInch = 72;

std::int32_t bit(std::uint32_t flags, unsigned n) { return static_cast<std::int32_t>((flags >> n) & 1); }

// An empty body is an empty text.
std::string headerFooterText(ReaderContext& c) {
  BodyReader body = c.body();
  if (body.size() == 0) return {};
  return countedText(body, 0, c.biff8() ? CountWidth::Word : CountWidth::Byte, c.biff8(), c.codePage);
}

void onHeader(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) sheet->PageSetup.setHeaderText(headerFooterText(c));
}

void onFooter(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) sheet->PageSetup.setFooterText(headerFooterText(c));
}

// The page-setup member each margin record sets.
double* marginOf(model::CPageSetup& setup, std::uint16_t id) {
  switch (id) {
    case 0x0026: return &setup.LeftMargin;
    case 0x0027: return &setup.RightMargin;
    case 0x0028: return &setup.TopMargin;
    default: return &setup.BottomMargin;
  }
}

void onMargin(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) {
    *marginOf(sheet->PageSetup, c.recordId()) = c.body().f64(0) * kPointsPerInch;
  }
}

// The BOOL member each one-value print record sets: true only for the value 1.
std::int32_t* printFlagOf(model::CPageSetup& setup, std::uint16_t id) {
  switch (id) {
    case 0x002A: return &setup.PrintHeadings;
    case 0x002B: return &setup.PrintGridlines;
    case 0x0083: return &setup.CenterHorizontally;
    default: return &setup.CenterVertically;
  }
}

void onPrintFlag(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) *printFlagOf(sheet->PageSetup, c.recordId()) = c.body().u16(0) == 1 ? 1 : 0;
}

// SETUP option bits.
constexpr unsigned kAcrossThenDown = 0, kPortrait = 1, kNoPrinterData = 2, kBlackAndWhite = 3, kDraft = 4,
                   kPrintNotes = 5, kUseFirstPageNumber = 7, kNotesAtEnd = 9;

// BIFF4 holds the first fields; BIFF5 adds the printer's resolution, copies and the
// header and footer margins, BIFF8 the placement of comments and errors. The printer
// fields are not valid when the printer-data-missing bit is set, and keep their values.
void onSetup(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::CPageSetup& setup = sheet->PageSetup;
  std::uint16_t options = body.u16(10);
  bool biff5 = c.fileFormat >= xlExcel50;
  if (!bit(options, kNoPrinterData)) {
    setup.PageSize = body.u16(0);
    setup.ScalingFactor = body.i16(2);
    setup.PrintOrientation = bit(options, kPortrait) ? model::xlPortrait : model::xlLandscape;
    if (biff5) {
      setup.PrintResolution = body.i16(12);
      setup.PrintVResolution = body.i16(14);
      setup.PrintCopies = body.i16(32);
    }
  }
  setup.FirstPageNumber = body.i16(4);
  setup.FitToPagesWide = body.i16(6);
  setup.FitToPagesTall = body.i16(8);
  setup.PrintOrder = bit(options, kAcrossThenDown) ? model::xlOverThenDown : model::xlDownThenOver;
  setup.BlackAndWhite = bit(options, kBlackAndWhite);
  if (!biff5) return;
  setup.DraftQuality = bit(options, kDraft);
  setup.PrintNotes = bit(options, kPrintNotes);
  setup.AutoPageNumber = bit(options, kUseFirstPageNumber) ? 0 : 1;
  setup.HeaderMargin = body.f64(16) * kPointsPerInch;
  setup.FooterMargin = body.f64(24) * kPointsPerInch;
  if (!c.biff8()) return;
  setup.PrintComments = bit(options, kNotesAtEnd) ? model::xlPrintWorksheetEnd : model::xlPrintInPlace;
  setup.PrintErrors = static_cast<std::uint8_t>((options >> 10) & 3);
}

// Entries of a page-break record: a row or column, and in BIFF8 the span across it.
struct BreakEntry {
  std::uint16_t place;
  std::uint16_t first;
  std::uint16_t last;
};

template <class Visit>
void forEachBreak(ReaderContext& c, Visit visit) {
  BodyReader body = c.body();
  std::size_t size = c.biff8() ? 6 : 2;
  std::size_t count = entriesPresent(body, 2, size, body.u16(0));
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 2 + size * i;
    visit(BreakEntry{body.u16(at), body.u16(at + 2), body.u16(at + 4)});
  }
}

// Before BIFF8 a break spans the whole sheet. Columns keep their low 8 bits.
void onHorizontalBreaks(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  forEachBreak(c, [&](const BreakEntry& e) {
    model::CHPageBreak pageBreak;
    pageBreak.Row = e.place;
    if (c.biff8()) {
      pageBreak.FirstCol = e.first & 0xFF;
      pageBreak.LastCol = e.last & 0xFF;
    }
    sheet->HPageBreaks.append(std::move(pageBreak));
  });
}

void onVerticalBreaks(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  forEachBreak(c, [&](const BreakEntry& e) {
    model::CVPageBreak pageBreak;
    pageBreak.Col = e.place & 0xFF;
    if (c.biff8()) {
      pageBreak.FirstRow = e.first;
      pageBreak.LastRow = e.last;
    }
    sheet->VPageBreaks.append(std::move(pageBreak));
  });
}

}  // namespace

void addPrintHandlers(HandlerTable& table) {
  table[0x0014] = onHeader;
  table[0x0015] = onFooter;
  for (std::uint16_t id : {0x0026, 0x0027, 0x0028, 0x0029}) table[id] = onMargin;
  for (std::uint16_t id : {0x002A, 0x002B, 0x0083, 0x0084}) table[id] = onPrintFlag;
  table[0x00A1] = onSetup;
  table[0x001B] = onHorizontalBreaks;
  table[0x001A] = onVerticalBreaks;
}

}  // namespace qvorn::biff
