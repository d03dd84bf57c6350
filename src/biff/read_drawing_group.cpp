// MSODRAWINGGROUP: the workbook's drawing group, its body continued by CONTINUE records
// and further MSODRAWINGGROUP records. Its BLIP store holds the workbook's images, each
// once; a picture's shape names one by its 1-based position, so every entry takes a place
// in the picture store, an unreadable one as an Unknown image that no picture shows.

#include "biff/office_art.h"
#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

namespace art = office_art;

constexpr std::uint16_t kDrawingGroup = 0x00EB;

void readPictureStore(std::span<const std::uint8_t> bytes, model::CPictureStore& store) {
  art::RecordWalk top(bytes, 0, bytes.size());
  art::Record group;
  while (top.next(group)) {
    if (group.type != art::kDggContainer) continue;
    art::RecordWalk parts(bytes, group.body, group.end);
    art::Record part;
    while (parts.next(part)) {
      if (part.type != art::kBStoreContainer) continue;
      art::RecordWalk entries(bytes, part.body, part.end);
      art::Record entry;
      while (entries.next(entry)) {
        if (entry.type == art::kBse) store.images.push_back(art::imageOfStoreEntry(bytes, entry));
      }
    }
  }
}

void onDrawingGroup(ReaderContext& c) {
  if (!c.biff8() || c.inSheet || !c.workbook.Pictures.empty()) return;
  std::vector<std::uint8_t> bytes(c.stream.body().begin(), c.stream.body().end());
  while (readRecordWithId(c, kContinueRecord) || readRecordWithId(c, kDrawingGroup)) {
    bytes.insert(bytes.end(), c.stream.body().begin(), c.stream.body().end());
  }
  readPictureStore(bytes, c.workbook.Pictures);
}

}  // namespace

void addDrawingGroupHandler(HandlerTable& table) { table[kDrawingGroup] = onDrawingGroup; }

}  // namespace qvorn::biff
