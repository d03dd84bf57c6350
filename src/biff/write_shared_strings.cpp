// The shared string table as one SST record continued in CONTINUE records: the total
// count of string uses, the number of strings, then every string in table order, so
// that a cell's string index is its position in the record.

#include "biff/continued_string_writer.h"
#include "biff/writer_context.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kSst = 0x00FC;

}  // namespace

void writeSharedStrings(WriterContext& c) {
  const SharedStringTable& table = c.workbook.strings();
  ContinuedStringWriter out(c.stream, kSst);
  std::uint8_t counts[8];
  cfb::store32(counts, static_cast<std::uint32_t>(table.totalCount()));
  cfb::store32(counts + 4, table.size());
  out.writeFixed(counts);
  const bool rich = table.hasRichText();
  std::vector<TextRun> runs;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const std::vector<TextRun>* own = rich ? table.runsAt(i) : nullptr;
    if (own == nullptr) {
      out.writeString(table.textAt(i));
      continue;
    }
    // Only runs in the fonts the file holds.
    runs.clear();
    for (const TextRun& run : *own) {
      if (run.font < c.workbook.XFonts.size() && run.font != model::CXFonts::kUnusedFileIndex) runs.push_back(run);
    }
    out.writeString(table.textAt(i), &runs);
  }
  out.finish();
}

}  // namespace qvorn::biff
