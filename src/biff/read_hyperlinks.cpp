// HLINK (BIFF8), with the HLINKTOOLTIP record that may follow it: one hyperlink of the
// current sheet per HLINK, appended in file order.

#include "biff/hyperlink_record.h"
#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kHyperlinkToolTip = 0x0800;

void onHyperlink(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  model::CHyperlink link = readHyperlinkRecord(c.body(), c.codePage);
  if (c.stream.readHeader()) {
    if (c.stream.header().id == kHyperlinkToolTip) {
      c.stream.readBody();
      link.ScreenTip = hyperlinkToolTip(c.body());
    } else {
      c.stream.unreadHeader();
    }
  }
  sheet->Hyperlinks.append(std::move(link));
}

}  // namespace

void addHyperlinkHandlers(HandlerTable& table) { table[0x01B8] = onHyperlink; }

}  // namespace qvorn::biff
