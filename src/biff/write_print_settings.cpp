// Print records of a worksheet: PRINTHEADERS and PRINTGRIDLINES, then the page breaks,
// HEADER, FOOTER, centring, the four margins and SETUP. Margins are held in points and
// written in inches.

#include "biff/field_values.h"
#include "biff/writer_context.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kPrintHeaders = 0x002A;
constexpr std::uint16_t kPrintGridlines = 0x002B;
constexpr std::uint16_t kHorizontalPageBreaks = 0x001B;
constexpr std::uint16_t kVerticalPageBreaks = 0x001A;
constexpr std::uint16_t kHeader = 0x0014;
constexpr std::uint16_t kFooter = 0x0015;
constexpr std::uint16_t kHCenter = 0x0083;
constexpr std::uint16_t kVCenter = 0x0084;
constexpr std::uint16_t kLeftMargin = 0x0026;
constexpr std::uint16_t kRightMargin = 0x0027;
constexpr std::uint16_t kTopMargin = 0x0028;
constexpr std::uint16_t kBottomMargin = 0x0029;
constexpr std::uint16_t kSetup = 0x00A1;

constexpr double kPointsPerInch = 72;
constexpr std::size_t kPageBreakBytes = 6;

void writePageBreaks(WriterContext& c) {
  const model::CWorksheet& sheet = c.sheet();
  writeCountedList(c, kHorizontalPageBreaks, sheet.HPageBreaks.size(), kPageBreakBytes, SIZE_MAX,
                   [&](RecordBody& b, std::size_t i) {
                     const model::CHPageBreak& pb = sheet.HPageBreaks.at(i);
                     b.u16(low16(pb.Row)).u16(low8(pb.FirstCol)).u16(low8(pb.LastCol));
                   });
  writeCountedList(c, kVerticalPageBreaks, sheet.VPageBreaks.size(), kPageBreakBytes, SIZE_MAX,
                   [&](RecordBody& b, std::size_t i) {
                     const model::CVPageBreak& pb = sheet.VPageBreaks.at(i);
                     b.u16(low8(pb.Col)).u16(low16(pb.FirstRow)).u16(low16(pb.LastRow));
                   });
}

// A header or footer: a body of 0 for no text, else the text with a 16-bit count, cut to
// what one record holds.
void writeHeaderFooter(WriterContext& c, std::uint16_t id, const std::string& text) {
  RecordBody& b = c.body();
  if (text.empty()) {
    b.u16(0);
  } else {
    std::u16string wide = text::ansiToUtf16(text);
    b.unicodeString(cutUtf16(wide, std::min<std::size_t>(0xFFFF, (b.capacity() - 3) / 2)), CharCount::Word);
  }
  c.write(id);
}

void writeMargin(WriterContext& c, std::uint16_t id, double points) {
  c.body().f64(points / kPointsPerInch);
  c.write(id);
}

std::uint16_t setupFlags(const model::CPageSetup& p) {
  std::uint16_t flags = 0;
  if (p.PrintOrder & 1) flags |= 0x0001;
  if (p.PrintOrientation & 1) flags |= 0x0002;
  if (p.BlackAndWhite != 0) flags |= 0x0008;
  if (p.DraftQuality != 0) flags |= 0x0010;
  if (p.PrintNotes != 0) flags |= 0x0020;
  if (p.AutoPageNumber == 0) flags |= 0x0080;
  // Notes at the end of the sheet: only for xlPrintWorksheetEnd, the one value the bit
  // reads back as.
  if (p.PrintComments == model::xlPrintWorksheetEnd) flags |= 0x0200;
  flags |= static_cast<std::uint16_t>((p.PrintErrors & 3) << 10);
  return flags;
}

void writeSetup(WriterContext& c) {
  const model::CPageSetup& p = c.sheet().PageSetup;
  c.body()
      .u16(low16(p.PageSize))
      .u16(low16(p.ScalingFactor))
      .u16(low16(p.FirstPageNumber))
      .u16(low16(p.FitToPagesWide))
      .u16(low16(p.FitToPagesTall))
      .u16(setupFlags(p))
      .u16(low16(p.PrintResolution))
      .u16(low16(p.PrintVResolution))
      .f64(p.HeaderMargin / kPointsPerInch)
      .f64(p.FooterMargin / kPointsPerInch)
      .u16(low16(p.PrintCopies));
  c.write(kSetup);
}

}  // namespace

void writePrintFlags(WriterContext& c) {
  const model::CPageSetup& p = c.sheet().PageSetup;
  c.writeFlag(kPrintHeaders, p.PrintHeadings);
  c.writeFlag(kPrintGridlines, p.PrintGridlines);
}

void writePageSetup(WriterContext& c) {
  const model::CPageSetup& p = c.sheet().PageSetup;
  writePageBreaks(c);
  writeHeaderFooter(c, kHeader, p.headerText());
  writeHeaderFooter(c, kFooter, p.footerText());
  c.writeFlag(kHCenter, p.CenterHorizontally);
  c.writeFlag(kVCenter, p.CenterVertically);
  writeMargin(c, kLeftMargin, p.LeftMargin);
  writeMargin(c, kRightMargin, p.RightMargin);
  writeMargin(c, kTopMargin, p.TopMargin);
  writeMargin(c, kBottomMargin, p.BottomMargin);
  writeSetup(c);
}

}  // namespace qvorn::biff
