// Comments: NOTE with its continuations before BIFF8; in BIFF8 the OBJ, drawing, TXO and
// CONTINUE records of the text, paired with the NOTE by object id.

#include <gtest/gtest.h>

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

using namespace std::string_literals;
using Comment = std::tuple<std::int32_t, std::int32_t, std::string, std::int16_t>;

std::vector<Comment> comments(ReadBack& r) {
  std::vector<Comment> out;
  const model::CComments& all = r.sheet(0).Comments;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const model::CComment& c = all.at(i);
    out.emplace_back(c.Row, c.Col, c.Text, c.ObjectId);
  }
  return out;
}

Body oldNote(std::uint16_t row, std::uint16_t col, std::uint16_t length, const std::string& text) {
  return Body().u16(row).u16(col).u16(length).raw(text);
}

TEST(OldNotes, TextInOneOrMoreRecords) {
  ReadBack r = readSheet(kBiff5, [](WorkbookBuilder& b) {
    b.add(0x001C, oldNote(3, 2, 11, "Hello ")).add(0x001C, oldNote(0xFFFF, 0, 5, "world"));
    b.add(0x001C, oldNote(4, 0, 3, "one"));
  });
  EXPECT_EQ(comments(r), (std::vector<Comment>{{3, 2, "Hello world", -1}, {4, 0, "one", -1}}));
}

// A text longer than its records holds what was there; the record that is not a
// continuation is read by the main loop, and counts beyond a body read what it holds.
TEST(OldNotes, MissingContinuationsAndShortBodies) {
  ReadBack r = readSheet(kBiff3, [](WorkbookBuilder& b) {
    b.add(0x001C, oldNote(1, 1, 100, "short")).number(7, 7, 2);
    b.add(0x001C, oldNote(2, 2, 8, "ab")).add(0x001C, oldNote(0xFFFF, 0, 50, "cd"));
    b.add(0x001C, oldNote(5, 5, 3, "a\0b"s));
  });
  EXPECT_EQ(comments(r), (std::vector<Comment>{{1, 1, "short", -1}, {2, 2, "abcd", -1}, {5, 5, "a", -1}}));
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(7, 7));
}

TEST(Biff8Comments, PairedWithTheirNotesByObjectId) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    commentRecords(b, 7, u"first");
    b.number(0, 0, 1);
    commentRecords(b, 9, u"second");
    b.add(0x001C, note(4, 1, 9)).add(0x001C, note(2, 3, 7)).add(0x001C, note(8, 8, 99));  // 99 names no comment
  });
  EXPECT_EQ(comments(r), (std::vector<Comment>{{2, 3, "first", 7}, {4, 1, "second", 9}}));
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
}

TEST(Biff8Comments, TextAcrossContinuationsOfBothWidths) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x005D, commentObject(1)).add(0x00EC, Body().u32(0));
    b.add(0x01B6, textObject(7))
        .add(0x003C, textContinue(u"caf\u00e9", false))
        .add(0x003C, textContinue(u"表格!", true));
    b.add(0x003C, Body().u32(0).u32(0));
    b.add(0x001C, note(1, 1, 1));
    b.number(2, 2, 3);
  });
  EXPECT_EQ(comments(r), (std::vector<Comment>{{1, 1, text::utf16ToAnsi(u"caf\u00e9表格!"), 1}}));
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(2, 2));
}

// The records after an OBJ with a note structure are taken only when they are the ones
// expected: a comment laid out differently never swallows cells.
TEST(Biff8Comments, RecordsThatDoNotFitAreLeftToTheMainLoop) {
  ReadBack noDrawing = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x005D, commentObject(1)).number(0, 0, 1).number(0, 1, 2).add(0x001C, note(3, 3, 1));
  });
  EXPECT_EQ(comments(noDrawing), (std::vector<Comment>{{3, 3, "", 1}}));
  EXPECT_TRUE(noDrawing.sheet(0).Cells.store.lookup(0, 0));
  EXPECT_TRUE(noDrawing.sheet(0).Cells.store.lookup(0, 1));

  // A TXO without characters has no text and no formatting runs after it.
  ReadBack empty = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x005D, commentObject(2)).add(0x00EC, Body().u32(0)).add(0x01B6, textObject(0)).number(1, 0, 5);
  });
  EXPECT_EQ(comments(empty), (std::vector<Comment>{{0, 0, "", 2}}));
  EXPECT_TRUE(empty.sheet(0).Cells.store.lookup(1, 0));

  // Text cut short: the cell after the first continuation is not taken for the rest.
  ReadBack cut = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x005D, commentObject(3)).add(0x00EC, Body().u32(0)).add(0x01B6, textObject(10));
    b.add(0x003C, textContinue(u"part", false)).number(2, 0, 6);
  });
  EXPECT_EQ(comments(cut), (std::vector<Comment>{{0, 0, "part", 3}}));
  EXPECT_TRUE(cut.sheet(0).Cells.store.lookup(2, 0));
}

TEST(Biff8Comments, StreamEndingInsideACommentKeepsTheTextSoFar) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"S").eof().bof(0x0010);
  b.add(0x005D, commentObject(4)).add(0x00EC, Body().u32(0)).add(0x01B6, textObject(20));
  b.add(0x003C, textContinue(u"unfinished", false));
  ReadBack r = readBuilt(b);
  EXPECT_EQ(comments(r), (std::vector<Comment>{{0, 0, "unfinished", 4}}));
}

// BIFF5 and BIFF7 OBJ records have no sub-records: whatever their bytes look like, they
// make no comment and take no record after them.
TEST(OldNotes, ObjectRecordsBeforeBiff8ArePassedOver) {
  ReadBack r = readSheet(
      kBiff5, [](WorkbookBuilder& b) { b.add(0x005D, commentObject(1)).add(0x00EC, Body().u32(0)).number(0, 0, 1); });
  EXPECT_TRUE(comments(r).empty());
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
}

TEST(Biff8Comments, ObjectsWithoutANoteStructureAreNotComments) {
  Body picture;
  picture.u16(0x0015).u16(18).u16(0x0008).u16(5).u16(0).u32(0).u32(0).u32(0).u16(0).u16(0);
  ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) {
    b.add(0x005D, picture).add(0x005D, Body().u16(0x000D).u16(0xFFFF)).number(0, 0, 1);  // a length past the end
  });
  // Only the second is a comment (without an object id); its sub-record's length ends the walk.
  EXPECT_EQ(comments(r), (std::vector<Comment>{{0, 0, "", -1}}));
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
}

}  // namespace
}  // namespace qvorn::biff::testing
