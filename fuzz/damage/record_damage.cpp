/*
 * Damages a BIFF stream in place by one of ten families, each of which looks for something it can
 * harm and returns false, with the stream untouched, when there is nothing. damageRecords starts
 * at a random family and goes on to the next until one succeeds. The families find their targets
 * by walking the record headers with records(), and some take the fields to harm from the damage
 * table. Positions from such a walk hold only until bytes are inserted or erased; after that the
 * stream has to be walked again and the sheet offsets moved.
 */
#include "record_damage.h"

#include <algorithm>
#include <array>
#include <functional>

#include "damage_table.h"

namespace qvorn::fuzz {
namespace {

constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kFormula = 0x0006;

struct Record {
  std::uint16_t id;
  std::size_t start;   // of its header
  std::size_t length;  // of its body
};

// The whole records of STREAM, in order.
std::vector<Record> records(const Bytes& stream) {
  // A record is a two-byte id, a two-byte body length and the body, so the next header lies 4 +
  // length bytes on. A header that claims more than the stream holds ends the walk, and neither it
  // nor anything after it is returned.
  std::vector<Record> found;
  std::size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    auto id = static_cast<std::uint16_t>(getField(stream, pos, 2));
    auto length = static_cast<std::size_t>(getField(stream, pos + 2, 2));
    if (pos + 4 + length > stream.size()) break;
    found.push_back({id, pos, length});
    pos += 4 + length;
  }
  return found;
}

// 8 for BIFF8, 5 for BIFF5/7, 4, 3, 2 by the first BOF; 0 when there is none.
int biffVersion(const Bytes& stream) {
  // BIFF5 and BIFF8 share the id 0x0809, so the first field of the body has to tell them apart.
  if (stream.size() < 8) return 0;
  switch (getField(stream, 0, 2)) {
    case 0x0809: return getField(stream, 4, 2) == 0x0600 ? 8 : 5;
    case 0x0409: return 4;
    case 0x0209: return 3;
    case 0x0009: return 2;
    default: return 0;
  }
}

// The position in the body of LENGTH of a field at OFFSET (negative: from the end), or -1.
long bodyOffset(std::size_t length, int offset, int width) {
  // In a body of 20 bytes, offset -2 with width 2 gives 18, the last two bytes; offset 19 with
  // width 2 gives -1, since the field would end at 21.
  long pos = offset >= 0 ? offset : static_cast<long>(length) + offset;
  return pos >= 0 && pos + width <= static_cast<long>(length) ? pos : -1;
}

// Moves the BOUNDSHEET offsets past AT by DELTA, as a writer would have.
void fixSheetOffsets(Bytes& stream, std::size_t at, long delta) {
  // This runs after the bytes have moved: the walk needs the stream as it now is, while AT and the
  // stored offsets are still positions of the old layout. An offset equal to AT stays.
  for (const Record& r : records(stream)) {
    if (r.id != kBoundSheet || r.length < 4) continue;
    auto offset = static_cast<long>(getField(stream, r.start + 4, 4));
    if (offset > static_cast<long>(at)) putField(stream, r.start + 4, 4, static_cast<std::uint64_t>(offset + delta));
  }
}

bool recordLength(Bytes& stream, Rng& rng) {
  auto found = records(stream);
  if (found.empty()) return false;
  const Record& r = pickOne(rng, found);
  // With 100 bytes left after the header this is at least 101, so the body runs past the end of
  // the stream, unless the limit of the two-byte field cuts it down.
  std::size_t past = std::min<std::size_t>(stream.size() - r.start - 4 + 1 + below(rng, 64), 0xFFFF);
  const std::vector<std::size_t> values{0, r.length ? r.length - 1 : 0, r.length + 1, past, 0xFFFF};
  putField(stream, r.start + 2, 2, pickOne(rng, values));
  return true;
}

bool recordRemoved(Bytes& stream, Rng& rng) {
  std::vector<Record> found;
  for (const Record& r : records(stream)) {
    for (const DamageEntry* entry : damageEntries(DamageKind::Removable)) {
      if (entry->record == r.id) found.push_back(r);
    }
  }
  if (found.empty()) return false;
  Record r = pickOne(rng, found);
  stream.erase(stream.begin() + static_cast<long>(r.start), stream.begin() + static_cast<long>(r.start + 4 + r.length));
  // Half of the time the sheet offsets follow, and the missing record is the only damage.
  // Otherwise the offsets of the sheets behind it also point 4 + length bytes too far.
  if (rng() % 2) fixSheetOffsets(stream, r.start, -static_cast<long>(4 + r.length));
  return true;
}

bool sheetOffset(Bytes& stream, Rng& rng) {
  auto found = records(stream);
  std::vector<Record> sheets;
  for (const Record& r : found) {
    if (r.id == kBoundSheet && r.length >= 4) sheets.push_back(r);
  }
  if (sheets.empty()) return false;
  const Record& sheet = pickOne(rng, sheets);
  // In turn: one to three bytes into some record's header, at or past the end of the stream, its
  // very start, the BOUNDSHEET record itself, and an offset with the top bit set.
  const std::vector<std::uint64_t> values{pickOne(rng, found).start + 1 + below(rng, 3),
                                          stream.size() + below(rng, 4096), 0, sheet.start, 0x80000000u};
  putField(stream, sheet.start + 4, 4, pickOne(rng, values));
  return true;
}

// The records holding a field of one of ENTRIES, with the entry.
std::vector<std::pair<Record, const DamageEntry*>> fieldHits(const Bytes& stream, DamageKind kind) {
  std::vector<std::pair<Record, const DamageEntry*>> hits;
  auto entries = damageEntries(kind);
  for (const Record& r : records(stream)) {
    for (const DamageEntry* entry : entries) {
      // A hit is kept only when the whole field lies in the body, and for a range both of its
      // ends. Callers rely on this and use bodyOffset without testing for -1. One record gives
      // several hits when several entries fit it.
      if (entry->record != r.id || bodyOffset(r.length, entry->first, entry->width) < 0) continue;
      if (kind == DamageKind::Range && bodyOffset(r.length, entry->last, entry->width) < 0) continue;
      hits.emplace_back(r, entry);
    }
  }
  return hits;
}

// One field of the table's KIND set to one of the values CHOICES gives for it.
bool damageField(Bytes& stream, Rng& rng, DamageKind kind,
                 const std::function<std::vector<std::uint64_t>(std::uint64_t, int)>& choices) {
  auto hits = fieldHits(stream, kind);
  if (hits.empty()) return false;
  const auto& [r, entry] = pickOne(rng, hits);
  std::size_t pos = r.start + 4 + static_cast<std::size_t>(bodyOffset(r.length, entry->first, entry->width));
  // CHOICES gets the old value as well as the width, so that it can offer values relative to what
  // was there.
  putField(stream, pos, entry->width, pickOne(rng, choices(getField(stream, pos, entry->width), entry->width)));
  return true;
}

bool count(Bytes& stream, Rng& rng) {
  return damageField(stream, rng, DamageKind::Count, [](std::uint64_t old, int width) {
    std::vector<std::uint64_t> values{0, old + 1};
    // 0x7FFFFFFF and 0x80000000 lie on either side of the signed 32-bit limit.
    if (width == 4) values.insert(values.end(), {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu});
    if (width == 2) values.insert(values.end(), {0xFFFFu, 0x8000u});
    if (width == 1) values.push_back(0xFF);
    return values;
  });
}

bool index(Bytes& stream, Rng& rng) {
  return damageField(stream, rng, DamageKind::Index, [](std::uint64_t old, int width) {
    std::vector<std::uint64_t> values{old + 1000};
    if (width == 4) values.insert(values.end(), {0xFFFFFFFFu, 0x7FFFFFFFu});
    if (width == 2) values.insert(values.end(), {0xFFFFu, 0x0FFFu});
    // The list is replaced here, not extended: old + 1000 does not fit in one byte.
    if (width == 1) values = {0xFF};
    return values;
  });
}

bool rangeInverted(Bytes& stream, Rng& rng) {
  auto hits = fieldHits(stream, DamageKind::Range);
  if (hits.empty()) return false;
  const auto& [r, entry] = pickOne(rng, hits);
  std::size_t first = r.start + 4 + static_cast<std::size_t>(bodyOffset(r.length, entry->first, entry->width));
  std::size_t last = r.start + 4 + static_cast<std::size_t>(bodyOffset(r.length, entry->last, entry->width));
  std::uint64_t low = getField(stream, first, entry->width), high = getField(stream, last, entry->width);
  // Equal ends cannot be swapped, so they are first pulled apart: 5 and 5 become 6 and 4, 0 and 0
  // become 1 and 0. The larger value is then written first and the smaller last.
  if (low == high) {
    high = low ? low - 1 : 0;
    low = low + 1;
  }
  putField(stream, first, entry->width, std::max(low, high));
  putField(stream, last, entry->width, std::min(low, high));
  return true;
}

// The SST's strings: where each one's character count is, and the option bytes of the
// CONTINUE records its characters run into.
struct SstString {
  std::size_t countAt;
  std::vector<std::size_t> boundaries;
};

// Walks the string table as a reader would, through the SST body and the bodies of the CONTINUE
// records directly behind it, here called segments. The positions returned are absolute in the
// stream. When the segments run out early, the strings found so far are returned, the last one
// possibly incomplete.
std::vector<SstString> sstLayout(const Bytes& stream) {
  auto found = records(stream);
  auto sst = std::find_if(found.begin(), found.end(), [](const Record& r) { return r.id == kSst; });
  std::vector<SstString> strings;
  if (sst == found.end() || sst->length < 8) return strings;
  std::vector<std::pair<std::size_t, std::size_t>> segments{{sst->start + 4, sst->start + 4 + sst->length}};
  for (auto next = sst + 1; next != found.end() && next->id == kContinue; ++next) {
    segments.emplace_back(next->start + 4, next->start + 4 + next->length);
  }
  std::size_t segment = 0, pos = segments[0].first + 8;
  // The body opens with two four-byte counts, hence the 8 above. The second is the number of
  // distinct strings; with its cap it bounds the walk.
  std::uint64_t unique = std::min<std::uint64_t>(getField(stream, segments[0].first + 4, 4), 100000);
  auto nextSegment = [&]() {
    // The segment number goes up even on failure and is then equal to segments.size(), so
    // segments[segment] must not be read after a false.
    if (++segment >= segments.size()) return false;
    pos = segments[segment].first;
    return true;
  };
  while (strings.size() < unique) {
    // The character count and option byte of a string are read from a single segment. With fewer
    // than three bytes left, the string is looked for at the start of the next one.
    if (pos + 3 > segments[segment].second) {
      if (!nextSegment()) break;
      continue;
    }
    std::uint64_t characters = getField(stream, pos, 2);
    std::uint8_t flags = stream[pos + 2];
    SstString string{pos, {}};
    pos += 3;
    // Bytes that follow the characters: four for each formatting run (flag 0x08) and the phonetic
    // data (flag 0x04). Two runs and 10 phonetic bytes make 18.
    std::uint64_t extra = 0;
    if ((flags & 0x08) && pos + 2 <= segments[segment].second) {
      extra += 4 * getField(stream, pos, 2);
      pos += 2;
    }
    if ((flags & 0x04) && pos + 4 <= segments[segment].second) {
      extra += getField(stream, pos, 4);
      pos += 4;
    }
    bool wide = flags & 0x01;
    while (characters > 0) {
      // Only whole characters are taken: 10 wide characters with 6 bytes left take 3 here and
      // leave 7 for the next segment.
      std::uint64_t room = pos < segments[segment].second ? (segments[segment].second - pos) / (wide ? 2 : 1) : 0;
      std::uint64_t take = std::min(characters, room);
      pos += take * (wide ? 2 : 1);
      characters -= take;
      if (characters == 0) break;
      if (!nextSegment()) {
        strings.push_back(string);
        return strings;
      }
      // Characters that go on in a CONTINUE record are preceded by a new option byte, which may
      // change their width. That byte is the boundary continueFlag damages. The extra bytes below
      // go on without one.
      string.boundaries.push_back(pos);
      wide = stream[pos] & 0x01;
      ++pos;
    }
    while (extra > 0) {
      std::uint64_t take = std::min<std::uint64_t>(extra, segments[segment].second - std::min(pos, segments[segment].second));
      pos += take;
      extra -= take;
      if (extra && !nextSegment()) break;
    }
    strings.push_back(string);
    // The loop over the extra bytes may have ended on a failed nextSegment(), and the next round
    // would index past the segments.
    if (segment >= segments.size()) break;
  }
  return strings;
}

bool sstStringLength(Bytes& stream, Rng& rng) {
  auto strings = sstLayout(stream);
  if (strings.empty()) return false;
  std::vector<std::size_t> crossing;
  for (const SstString& s : strings) {
    if (!s.boundaries.empty()) crossing.push_back(s.countAt);
  }
  // Strings that run into a CONTINUE record are preferred; without one, the last string found is
  // taken.
  if (crossing.empty()) crossing.push_back(strings.back().countAt);
  putField(stream, pickOne(rng, crossing), 2, rng() % 2 ? 0xFFFF : std::min<std::size_t>(stream.size(), 0xFFFF));
  return true;
}

bool continueFlag(Bytes& stream, Rng& rng) {
  std::vector<std::size_t> flags;
  for (const SstString& s : sstLayout(stream)) flags.insert(flags.end(), s.boundaries.begin(), s.boundaries.end());
  if (flags.empty()) return false;
  std::size_t pos = pickOne(rng, flags);
  // The first value flips only the width bit, so the remaining characters are read at half or
  // double their real size.
  const std::vector<std::uint8_t> values{static_cast<std::uint8_t>(stream[pos] ^ 0x01), 0xFF, 0x08};
  stream[pos] = pickOne(rng, values);
  return true;
}

bool formulaTokens(Bytes& stream, Rng& rng) {
  std::vector<Record> cells;
  for (const Record& r : records(stream)) {
    if (r.id == kFormula && r.length >= 22) cells.push_back(r);
  }
  if (cells.empty()) return false;
  Record r = pickOne(rng, cells);
  Bytes body(stream.begin() + static_cast<long>(r.start + 4), stream.begin() + static_cast<long>(r.start + 4 + r.length));
  // The size of the tokens is at offset 20 of the body and the tokens start at 22, which is why
  // shorter records were passed over.
  auto size = static_cast<std::size_t>(getField(body, 20, 2));
  switch (rng() % 3) {
    case 0:  // the tokens cut in the record
      // The size field keeps its old value: of 10 token bytes 3 may stay, giving a body of 25
      // bytes that still claims 10.
      if (size > 1) body.resize(std::min(body.size(), 22 + below(rng, size)));
      break;
    case 1:  // the count of their bytes cut
      if (size > 1) putField(body, 20, 2, below(rng, size));
      break;
    default: {  // tokens that point nowhere in their place
      Bytes tokens = hexBytes(pickOne(rng, damageEntries(DamageKind::Tokens))->hex1);
      // Whatever followed the old tokens is kept behind the new ones. The size comes from the file
      // and may exceed the body, hence the min.
      Bytes rest(body.begin() + static_cast<long>(std::min(body.size(), 22 + size)), body.end());
      body.resize(22);
      putField(body, 20, 2, tokens.size());
      body.insert(body.end(), tokens.begin(), tokens.end());
      body.insert(body.end(), rest.begin(), rest.end());
      // So far only the copy has changed, so the stream is still whole when the new body is too
      // long for a record's length field.
      if (body.size() > 0xFFFF) return false;
    }
  }
  Bytes header(4);
  putField(header, 0, 2, kFormula);
  putField(header, 2, 2, body.size());
  body.insert(body.begin(), header.begin(), header.end());
  stream.erase(stream.begin() + static_cast<long>(r.start), stream.begin() + static_cast<long>(r.start + 4 + r.length));
  stream.insert(stream.begin() + static_cast<long>(r.start), body.begin(), body.end());
  // body now includes its header, so both sides are whole records: a body going from 30 to 25
  // bytes gives 29 - 34 = -5.
  fixSheetOffsets(stream, r.start, static_cast<long>(body.size()) - static_cast<long>(4 + r.length));
  return true;
}

bool codePage(Bytes& stream, Rng& rng) {
  int version = biffVersion(stream);
  // BIFF8 keeps its strings as Unicode, so a code page has no 8-bit cell texts to act on there.
  if (version < 2 || version > 5) return false;
  const DamageEntry& page = *pickOne(rng, damageEntries(DamageKind::CodePage));
  auto found = records(stream);
  if (found.empty()) return false;
  auto mark = std::find_if(found.begin(), found.end(), [](const Record& r) { return r.id == kCodePage && r.length >= 2; });
  if (mark != found.end()) {
    // For entries of this kind the record field holds the code page number, not a record id.
    putField(stream, mark->start + 4, 2, page.record);
  } else {
    // The stream starts with a BOF, or biffVersion would have given 0, so the new record goes
    // directly behind it.
    std::size_t at = found.front().start + 4 + found.front().length;
    Bytes added(6);
    putField(added, 0, 2, kCodePage);
    putField(added, 2, 2, 2);
    putField(added, 4, 2, page.record);
    stream.insert(stream.begin() + static_cast<long>(at), added.begin(), added.end());
    // AT - 1, because a sheet that began exactly at the insertion point has moved too: with AT 20,
    // an offset of 20 becomes 26.
    fixSheetOffsets(stream, at - 1, 6);
  }
  Bytes valid = hexBytes(page.hex1), lead = hexBytes(page.hex2), refused = hexBytes(page.hex3);
  std::vector<Bytes> endings;
  if (!lead.empty()) endings.push_back(lead);
  if (!refused.empty()) endings.push_back(refused);
  Bytes ending = endings.empty() ? Bytes{} : pickOne(rng, endings);
  std::size_t texts = 0;
  // Walked afresh, as the insertion above may have moved the records.
  for (const Record& r : records(stream)) {
    // The 8-bit texts of LABEL records: BIFF3 to BIFF7 (two-byte count), BIFF2 (one byte).
    std::size_t characters = 0;
    if (r.id == 0x0204 && r.length >= 8) characters = static_cast<std::size_t>(getField(stream, r.start + 10, 2));
    if (r.id == 0x0004 && r.length >= 8) characters = stream[r.start + 11];
    // The counter is reached only by texts that fit their record, so the first eight of those are
    // changed and the rest left alone.
    if (characters == 0 || 8 + characters > r.length || texts++ >= 8) continue;
    // The text starts at offset 8 of the body in both layouts.
    std::size_t pos = r.start + 12;
    for (std::size_t i = 0; i < characters; ++i) stream[pos + i] = valid[i % valid.size()];
    // The ending overwrites the last bytes and the length stays: in a text of 5 characters a
    // one-byte ending goes to position 4, with nothing of the text after it.
    if (!ending.empty() && ending.size() <= characters) {
      std::copy(ending.begin(), ending.end(), stream.begin() + static_cast<long>(pos + characters - ending.size()));
    }
  }
  return true;
}

}  // namespace

bool damageRecords(Bytes& stream, Rng& rng) {
  using Family = bool (*)(Bytes&, Rng&);
  static constexpr std::array<Family, 10> kFamilies{recordLength, recordRemoved, sheetOffset, count, index,
                                                    rangeInverted, sstStringLength, continueFlag, formulaTokens,
                                                    codePage};
  // Starting at 7, the order is 7, 8, 9, 0 and so on to 6, so each family gets one try. A family
  // must not change the stream before it is sure to return true, since the next one works on the
  // same bytes.
  std::size_t first = below(rng, kFamilies.size());
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    if (kFamilies[(first + i) % kFamilies.size()](stream, rng)) return true;
  }
  return false;
}

}  // namespace qvorn::fuzz
