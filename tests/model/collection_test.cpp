// The shared collection behaviour: index resolution, FindOrAppend, Remove, Clear,
// enumeration, over one keyed and one unkeyed test collection.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "model/collection.h"
#include "model/xfont.h"
#include "platform/text/codepage.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

struct Element {
  std::string Key;
  std::int32_t Value = 0;
  friend bool operator==(const Element&, const Element&) = default;
  static const ClassInfo& automationClass() {
    static const ClassInfo info =
        ClassBuilder<Element>("Element").textField(1, "Key", &Element::Key).field(2, "Value", &Element::Value).build();
    return info;
  }
};

class Keyed : public KeyedCollection<Element, Keyed> {
 public:
  static const ClassInfo& automationClass() {
    static const ClassInfo info = [] {
      ClassBuilder<Keyed> b("Keyed");
      addCollectionMembers(b, {"Element", true});
      return b.build();
    }();
    return info;
  }
};

class Unkeyed : public KeyedCollection<Element, Unkeyed> {
 public:
  static constexpr KeyKind kKeys = KeyKind::NoKeys;
  static const ClassInfo& automationClass() {
    static const ClassInfo info = [] {
      ClassBuilder<Unkeyed> b("Unkeyed");
      addCollectionMembers(b, {"Element", false});
      return b.build();
    }();
    return info;
  }
};

Element element(const char* key, std::int32_t value) { return Element{key, value}; }

std::int32_t valueAt(const Variant& collection, const Variant& index) {
  Variant e = get(collection, "Item", {index});
  return isNull(e) ? -999 : get(e, "Value").i4();
}

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
  std::shared_ptr<Keyed> keyed = std::make_shared<Keyed>();
  Variant k = automation::dispatchOf(keyed);
  std::shared_ptr<Unkeyed> unkeyed = std::make_shared<Unkeyed>();
  Variant u = automation::dispatchOf(unkeyed);
};

TEST_F(CollectionTest, NumericIndexOutsideTheCollectionIsNull) {
  EXPECT_TRUE(isNull(get(k, "Item", {i4(0)})));
  keyed->append(element("", 1));
  for (Variant index : {i4(-1), i4(1), bstr(u""), Variant::null(), Variant::missing(), Variant::error(0)}) {
    EXPECT_TRUE(isNull(get(k, "Item", {index}))) << describeVariant(index);
  }
  EXPECT_EQ(valueAt(k, i4(0)), 1);
  EXPECT_EQ(valueAt(k, Variant::r8(0.4)), 1);  // converted as automation converts: rounded
  EXPECT_EQ(valueAt(k, Variant()), 1);         // and an empty value is 0
}

TEST_F(CollectionTest, KeysCompareByteForByteAndFirstWins) {
  keyed->append(element("a", 1));
  keyed->append(element("A", 2));
  keyed->append(element("a", 3));
  keyed->append(element("2", 4));
  keyed->append(element("宋", 5));
  EXPECT_EQ(valueAt(k, bstr(u"A")), 2);
  EXPECT_EQ(valueAt(k, bstr(u"a")), 1);
  EXPECT_EQ(valueAt(k, bstr(u"2")), 4);      // a non-empty text is always a key
  EXPECT_EQ(valueAt(k, bstr(u"1")), -999);
  EXPECT_EQ(valueAt(k, bstr(u"a ")), -999);  // no trimming
  EXPECT_EQ(valueAt(k, bstr(u"2").byRef()), 3);  // only a by-value string is a key
  call(k, "Remove", {bstr(u"a")});
  EXPECT_EQ(get(k, "Count"), i4(4));
  EXPECT_EQ(valueAt(k, bstr(u"a")), 3);
  keyed->at(3).Key = text::utf16ToAnsi(u"宋");
  EXPECT_EQ(valueAt(k, bstr(u"宋")), 5);
}

TEST_F(CollectionTest, UnkeyedCollectionsAnswerOnlyNumbers) {
  unkeyed->append(element("1", 10));
  unkeyed->append(element("x", 11));
  EXPECT_EQ(valueAt(u, Variant::r8(1.0)), 11);
  EXPECT_EQ(valueAt(u, bstr(u"1")), -999);
  EXPECT_EQ(valueAt(u, bstr(u"x")), -999);
  call(u, "Remove", {bstr(u"1")});
  EXPECT_EQ(get(u, "Count"), i4(2));
}

TEST_F(CollectionTest, RemoveTakesAnyNumericTypeButNoObject) {
  for (Variant index : {Variant::i2(0), Variant::i4(0), Variant::r8(0), bstr(u"0").byRef()}) {
    keyed->clear();
    keyed->append(element("a", 1));
    keyed->append(element("b", 2));
    ASSERT_EQ(call(k, "Remove", {index}), S_OK);
    EXPECT_EQ(get(k, "Count"), i4(1)) << describeVariant(index);
    EXPECT_EQ(valueAt(k, i4(0)), 2);
  }
  // An object index converts through its default value for Item, never for Remove.
  keyed->append(element("c", 3));
  Variant zero = automation::dispatchOf(std::make_shared<Element>());  // default member: none
  EXPECT_EQ(call(k, "Remove", {zero}), S_OK);
  EXPECT_EQ(get(k, "Count"), i4(2));
}

TEST_F(CollectionTest, AddFindsEqualElementsOrAppendsACopy) {
  auto arg = std::make_shared<Element>(element("", 7));
  Variant a = automation::dispatchOf(arg);
  EXPECT_EQ(get(k, "Add", {a}), i4(0));
  EXPECT_EQ(get(k, "Add", {a}), i4(0));
  EXPECT_EQ(get(k, "Count"), i4(1));
  arg->Value = 8;  // the stored element is a copy
  EXPECT_EQ(keyed->at(0).Value, 7);
  EXPECT_EQ(get(k, "Add", {a}), i4(1));
  EXPECT_EQ(get(k, "Add", {a, bstr(u"key")}), i4(2));  // the key takes part in equality
  EXPECT_EQ(arg->Key, "key");
  EXPECT_EQ(get(k, "Add", {a, i4(5)}), i4(2));  // a key of another type leaves the argument's
  EXPECT_EQ(get(k, "Add", {a}), i4(1));           // an omitted key clears it
  EXPECT_EQ(arg->Key, "");
}

TEST_F(CollectionTest, AddOfAnotherClassAnswersMinusOne) {
  keyed->append(element("", 1));
  Variant font = automation::dispatchOf(std::make_shared<CXFont>());
  for (Variant argument : {font, Variant::dispatch(nullptr), i4(3), bstr(u"x"), Variant()}) {
    EXPECT_EQ(get(k, "Add", {argument}), i4(-1)) << describeVariant(argument);
  }
  EXPECT_EQ(get(k, "Count"), i4(1));
}

TEST_F(CollectionTest, UnkeyedAddTakesNoKey) {
  Variant a = automation::dispatchOf(std::make_shared<Element>(element("k", 1)));
  EXPECT_EQ(get(u, "Add", {a}), i4(0));
  EXPECT_EQ(unkeyed->at(0).Key, "k");
  EXPECT_EQ(call(u, "Add", {a, bstr(u"x")}), DISP_E_BADPARAMCOUNT);
}

TEST_F(CollectionTest, ReferencesOutliveRemoveAndClear) {
  keyed->append(element("a", 1));
  keyed->append(element("b", 2));
  Variant first = get(k, "Item", {i4(0)});
  Variant second = get(k, "Item", {i4(1)});
  call(k, "Remove", {i4(0)});
  EXPECT_EQ(valueAt(k, i4(0)), 2);
  EXPECT_EQ(get(first, "Value"), i4(1));  // detached, still safe to use
  ASSERT_EQ(put(second, "Value", i4(20)), S_OK);
  EXPECT_EQ(keyed->at(0).Value, 20);  // a reference is the element itself
  call(k, "Clear");
  EXPECT_EQ(get(k, "Count"), i4(0));
  ASSERT_EQ(put(second, "Value", i4(21)), S_OK);
  EXPECT_EQ(get(second, "Value"), i4(21));
}

TEST_F(CollectionTest, EnumerationAndClone) {
  for (int v : {1, 2, 3}) keyed->append(element("", v));
  Variant e = get(k, "_NewEnum");
  auto* en = e.object()->asEnumVariant();
  ASSERT_NE(en, nullptr);
  Variant out[2];
  std::uint32_t fetched = 0;
  ASSERT_EQ(en->Next(1, out, &fetched), S_OK);
  std::shared_ptr<EnumVariant> clone;
  ASSERT_EQ(en->Clone(&clone), S_OK);
  ASSERT_EQ(clone->Next(2, out, &fetched), S_OK);
  EXPECT_EQ(get(out[0], "Value"), i4(2));
  put(out[0], "Value", i4(99));
  EXPECT_EQ(keyed->at(1).Value, 2);  // the clone walks copies
  EXPECT_EQ(clone->Next(1, out, &fetched), S_FALSE);
}

}  // namespace
}  // namespace qvorn::model
