// The five sheet collections: FindOrAppend compares every property of its element
// (one table per element class), Add's Key argument, lookups by key or by position
// only, and the comments' object id.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "automation_helpers.h"
#include "model/comment.h"
#include "model/hyperlink.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
#include "platform/text/codepage.h"
#include "sheet_test_support.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

struct FindOrAppendCase {
  Variant (*collection)();
  Variant (*element)();
  bool keyed;  // Add takes a Key argument, which decides the element's Key
  // Each change makes an element that differs from the default one in one property.
  std::vector<std::pair<const char*, Variant>> changes;
};

const std::vector<FindOrAppendCase>& findOrAppendCases() {
  static const std::vector<FindOrAppendCase> cases = {
      {fresh<CMergedCells>, fresh<CMergedCell>, true,
       {{"Key", bstr(u"a")}, {"FirstRow", i4(1)}, {"FirstCol", i4(1)}, {"LastRow", i4(1)}, {"LastCol", i4(1)}}},
      {fresh<CHyperlinks>, fresh<CHyperlink>, false,
       {{"Type", i4(1)}, {"FirstRow", i4(1)}, {"FirstCol", i4(1)}, {"LastRow", i4(1)}, {"LastCol", i4(1)},
        {"Address", bstr(u"a")}, {"SubAddress", bstr(u"a")}, {"TargetFrame", bstr(u"a")},
        {"TextToDisplay", bstr(u"a")}, {"ScreenTip", bstr(u"a")}}},
      {fresh<CComments>, fresh<CComment>, false, {{"Text", bstr(u"a")}, {"Row", i4(1)}, {"Col", i4(1)}}},
      {fresh<CHPageBreaks>, fresh<CHPageBreak>, true,
       {{"Row", i4(1)}, {"Key", bstr(u"a")}, {"FirstCol", i4(1)}, {"LastCol", i4(1)}}},
      {fresh<CVPageBreaks>, fresh<CVPageBreak>, true,
       {{"Col", i4(1)}, {"Key", bstr(u"a")}, {"FirstRow", i4(1)}, {"LastRow", i4(1)}}},
  };
  return cases;
}

Variant add(const Variant& collection, const Variant& element, const Variant& key = Variant::missing()) {
  std::vector<Variant> args{element};
  if (!key.isMissing()) args.push_back(key);
  return get(collection, "Add", args);
}

TEST(SheetCollections, FindOrAppendComparesEveryProperty) {
  text::setAnsiCodePage(65001);
  for (const FindOrAppendCase& c : findOrAppendCases()) {
    Variant collection = c.collection();
    SCOPED_TRACE(dispatchOf(collection).classInfo().name());
    EXPECT_EQ(add(collection, c.element()), i4(0));
    EXPECT_EQ(add(collection, c.element()), i4(0));  // an equal element is found, not added
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      const auto& [name, value] = c.changes[i];
      SCOPED_TRACE(name);
      Variant element = c.element();
      Variant key = Variant::missing();
      if (c.keyed && std::string(name) == "Key") key = value;
      else ASSERT_EQ(put(element, name, value), S_OK);
      const Variant position = i4(static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(add(collection, element, key), position);
      EXPECT_EQ(add(collection, element, key), position);
    }
    EXPECT_EQ(get(collection, "Count"), i4(static_cast<std::int32_t>(c.changes.size() + 1)));
    // Add stores a copy: changing the argument afterwards leaves the element alone.
    Variant element = c.element();
    add(collection, element);
    put(element, c.changes.back().first, c.changes.back().second);
    EXPECT_EQ(add(collection, c.element()), i4(0));
    // Only an element of the collection's own class is added.
    EXPECT_EQ(add(collection, c.collection()), i4(-1));
  }
}

TEST(SheetCollections, KeyArgumentSetsTheArgumentsOwnKey) {
  for (const FindOrAppendCase& c : findOrAppendCases()) {
    if (!c.keyed) continue;
    Variant collection = c.collection();
    SCOPED_TRACE(dispatchOf(collection).classInfo().name());
    Variant element = c.element();
    EXPECT_EQ(add(collection, element, bstr(u"first")), i4(0));
    EXPECT_EQ(get(element, "Key"), bstr(u"first"));
    EXPECT_EQ(add(collection, element, bstr(u"second")), i4(1));  // equal but for the key
    EXPECT_EQ(add(collection, element), i4(2));                     // Key omitted: cleared
    EXPECT_EQ(get(element, "Key"), bstr(u""));
    EXPECT_EQ(get(get(collection, "Item", {bstr(u"second")}), "Key"), bstr(u"second"));
    EXPECT_TRUE(isNull(get(collection, "Item", {bstr(u"third")})));
    call(collection, "Remove", {bstr(u"first")});
    EXPECT_EQ(get(collection, "Count"), i4(2));
  }
}

TEST(SheetCollections, HyperlinksAndCommentsAnswerPositionsOnly) {
  struct {
    Variant (*collection)();
    Variant (*element)();
    const char* row;
  } const unkeyed[] = {{fresh<CHyperlinks>, fresh<CHyperlink>, "FirstRow"}, {fresh<CComments>, fresh<CComment>, "Row"}};
  for (const auto& c : unkeyed) {
    Variant collection = c.collection();
    SCOPED_TRACE(dispatchOf(collection).classInfo().name());
    for (std::int32_t i = 0; i < 2; ++i) {
      Variant element = c.element();
      put(element, c.row, i4(i));
      ASSERT_EQ(add(collection, element), i4(i));
    }
    EXPECT_TRUE(isNull(get(collection, "Item", {bstr(u"1")})));
    EXPECT_EQ(get(get(collection, "Item", {i4(1)}), c.row), i4(1));
    EXPECT_EQ(get(get(collection, "Item", {Variant::r8(1.0)}), c.row), i4(1));
    call(collection, "Remove", {bstr(u"0")});
    EXPECT_EQ(get(collection, "Count"), i4(2));
    call(collection, "Remove", {i4(0)});
    EXPECT_EQ(get(get(collection, "Item", {i4(0)}), c.row), i4(1));
  }
}

TEST(SheetCollections, CommentsReadFromAFileKeepTheirObjectId) {
  auto comments = std::make_shared<CComments>();
  Variant collection = automation::dispatchOf(comments);
  // The reader appends comments as it meets their drawing objects, then sets each cell
  // from the NOTE record that names the object.
  comments->append(CComment::fromDrawingObject(7, "first"));
  comments->append(CComment::fromDrawingObject(3, "second"));
  comments->append(CComment::fromDrawingObject(3, "same id"));
  CComment* note = comments->findByObjectId(3);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text, "second");
  note->Row = 4;
  note->Col = 2;
  EXPECT_EQ(comments->findByObjectId(8), nullptr);
  EXPECT_EQ(comments->findByObjectId(CAnchorObject::kNoObject), nullptr);
  EXPECT_EQ(get(get(collection, "Item", {i4(1)}), "Row"), i4(4));

  // A comment made through automation has no drawing object, so it never equals one
  // read from a file with the same text and cell.
  Variant made = fresh<CComment>();
  put(made, "Text", bstr(u"second"));
  put(made, "Row", i4(4));
  put(made, "Col", i4(2));
  EXPECT_EQ(add(collection, made), i4(3));
  EXPECT_EQ(add(collection, made), i4(3));
  EXPECT_EQ(comments->at(3).ObjectId, CAnchorObject::kNoObject);

  // The object id takes part in equality and is copied with the comment.
  CComment read = comments->at(1);
  EXPECT_EQ(read.ObjectId, 3);
  EXPECT_EQ(comments->findOrAppend(read), 1u);
  read.ObjectId = 4;
  EXPECT_EQ(comments->findOrAppend(read), 4u);
  CComments copy = *comments;
  EXPECT_EQ(copy.at(4).ObjectId, 4);
}

}  // namespace
}  // namespace qvorn::model
