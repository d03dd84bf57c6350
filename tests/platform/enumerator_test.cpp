// IEnumVARIANT behaviour of the collection enumerator.

#include <gtest/gtest.h>

#include "dispatch_probe.h"

namespace qvorn::automation {
namespace {

class EnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int v : {10, 20}) {
      auto item = std::make_shared<testing::ProbeItem>();
      item->Value = v;
      items->items.push_back(item);
    }
  }

  std::shared_ptr<EnumVariant> enumerate() {
    Variant e = newEnum(items);
    EXPECT_EQ(e.type(), VT_UNKNOWN);
    return std::shared_ptr<EnumVariant>(e.object(), e.object()->asEnumVariant());
  }

  static std::int32_t valueOf(const Variant& v) {
    EXPECT_EQ(v.type(), VT_DISPATCH);
    return v.object()->asDispatch()->get("Value").i4();
  }

  std::shared_ptr<testing::ProbeItems> items = std::make_shared<testing::ProbeItems>();
};

TEST_F(EnumeratorTest, NextFetchesInOrderThenAnswersFalse) {
  auto e = enumerate();
  Variant out[3] = {Variant::i4(1), Variant::i4(2), Variant::i4(3)};
  std::uint32_t fetched = 99;
  EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(valueOf(out[0]), 10);
  EXPECT_EQ(valueOf(out[1]), 20);
  EXPECT_TRUE(out[2].isEmpty());  // every slot is initialised to empty
  EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(EnumeratorTest, NullFetchedCountAllowsOnlyOne) {
  auto e = enumerate();
  Variant out[2];
  EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG);
  EXPECT_EQ(e->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(valueOf(out[0]), 10);
}

TEST_F(EnumeratorTest, SkipStopsAtTheEnd) {
  auto e = enumerate();
  EXPECT_EQ(e->Skip(0), S_OK);
  Variant out;
  std::uint32_t fetched = 0;
  EXPECT_EQ(e->Next(1, &out, &fetched), S_OK);
  EXPECT_EQ(valueOf(out), 10);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_FALSE);
  EXPECT_EQ(e->Next(1, &out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
}

// One position per collection: a second _NewEnum resets the first enumeration.
TEST_F(EnumeratorTest, EnumeratorsShareTheCollectionsPosition) {
  auto outer = enumerate();
  Variant out;
  std::uint32_t fetched = 0;
  ASSERT_EQ(outer->Next(1, &out, &fetched), S_OK);
  auto inner = enumerate();
  ASSERT_EQ(outer->Next(1, &out, &fetched), S_OK);
  EXPECT_EQ(valueOf(out), 10);
  ASSERT_EQ(inner->Next(1, &out, &fetched), S_OK);
  EXPECT_EQ(valueOf(out), 20);
}

TEST_F(EnumeratorTest, CloneWalksCopiesFromTheSamePosition) {
  auto e = enumerate();
  ASSERT_EQ(e->Skip(1), S_OK);
  std::shared_ptr<EnumVariant> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  items->items[1]->Value = 99;
  Variant out;
  std::uint32_t fetched = 0;
  ASSERT_EQ(clone->Next(1, &out, &fetched), S_OK);
  EXPECT_EQ(valueOf(out), 20);  // a copy, not the element
  EXPECT_EQ(clone->Next(1, &out, &fetched), S_FALSE);
  ASSERT_EQ(e->Next(1, &out, &fetched), S_OK);  // the original's position did not move
  EXPECT_EQ(valueOf(out), 99);
}

// A collection whose enumerator cannot be cloned answers E_OUTOFMEMORY.
class Uncloneable : public Enumerable {
 public:
  std::uint32_t enumerationCount() const override { return 1; }
  Variant enumerationItem(std::uint32_t) const override { return Variant::i4(1); }
  std::shared_ptr<Enumerable> cloneForEnumeration() const override { return nullptr; }
};

TEST(Enumerator, CloneOfAnUncloneableCollectionIsOutOfMemory) {
  CollectionEnumerator e(std::make_shared<Uncloneable>());
  std::shared_ptr<EnumVariant> clone;
  EXPECT_EQ(e.Clone(&clone), E_OUTOFMEMORY);
  EXPECT_FALSE(clone);
}

// The enumerator keeps its collection alive, and a position beyond a shrunken
// collection simply yields nothing.
TEST_F(EnumeratorTest, EnumeratorOutlivesReferencesAndShrinking) {
  auto e = enumerate();
  ASSERT_EQ(e->Skip(2), S_OK);
  items->items.clear();
  items.reset();
  Variant out;
  std::uint32_t fetched = 0;
  EXPECT_EQ(e->Next(1, &out, &fetched), S_FALSE);
  EXPECT_EQ(e->Skip(1), S_FALSE);
}

}  // namespace
}  // namespace qvorn::automation
