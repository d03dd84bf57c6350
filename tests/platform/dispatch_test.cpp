// The dispatch layer driven through the probe class: member tables, widths, read-only
// members, arguments, and references that outlive their collection.

#include <gtest/gtest.h>

#include "dispatch_probe.h"
#include "platform/automation/class_registry.h"
#include "platform/text/codepage.h"

namespace qvorn::automation {
namespace {

using testing::DispatchProbe;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }

  HRESULT put(const char* name, const Variant& value) {
    Variant arg = value;
    return object->invoke(object->idOfName(name), DISPATCH_PROPERTYPUT, Args(&arg, 1), nullptr, &error);
  }
  HRESULT invoke(DispId id, std::uint16_t flags, std::vector<Variant> args, Variant* result) {
    return object->invoke(id, flags, args, result, &error);
  }

  std::shared_ptr<DispatchProbe> probe = std::make_shared<DispatchProbe>();
  ObjectRef handle = makeHandle(probe);
  Dispatch* object = handle->asDispatch();
  ErrorInfo error;
};

TEST_F(DispatchTest, NamesAreLookedUpWithoutCase) {
  EXPECT_EQ(object->idOfName("Byte"), 1);
  EXPECT_EQ(object->idOfName("bYtE"), 1);
  EXPECT_EQ(object->idOfName("_newenum"), DISPID_UNKNOWN);  // the probe itself does not enumerate
  EXPECT_EQ(object->idOfName("NoSuchMember"), DISPID_UNKNOWN);
  EXPECT_EQ(invoke(99, DISPATCH_PROPERTYGET, {}, nullptr), DISP_E_MEMBERNOTFOUND);
}

// A put converts to the member's width; a value that does not fit is refused and the
// member keeps its value.
TEST_F(DispatchTest, PutsConvertToTheMembersWidth) {
  struct Case {
    const char* member;
    Variant value;
    HRESULT hr;
    Variant after;  // the member's value read back
  };
  const Case cases[] = {
      {"Byte", Variant::i4(200), S_OK, Variant::ui1(200)},
      {"Byte", Variant::i4(300), DISP_E_OVERFLOW, Variant::ui1(1)},
      {"Byte", Variant::i4(-1), DISP_E_OVERFLOW, Variant::ui1(1)},
      {"Byte", Variant::bstr(u"12"), S_OK, Variant::ui1(12)},
      {"Byte", Variant::bstr(u"twelve"), DISP_E_TYPEMISMATCH, Variant::ui1(1)},
      {"Short", Variant::i4(-32768), S_OK, Variant::i2(-32768)},
      {"Short", Variant::i4(40000), DISP_E_OVERFLOW, Variant::i2(2)},
      {"Word", Variant::i4(65537), S_OK, Variant::i4(1)},  // a truncating member keeps the low bits
      {"Word", Variant::i4(-1), S_OK, Variant::i4(65535)},
      {"Long", Variant::r8(2.5), S_OK, Variant::i4(2)},
      {"Long", Variant::i8(1LL << 31), DISP_E_OVERFLOW, Variant::i4(4)},
      {"Long", Variant::null(), DISP_E_TYPEMISMATCH, Variant::i4(4)},
      {"Double", Variant::bstr(u"2.25"), S_OK, Variant::r8(2.25)},
      {"Flag", Variant::boolean(true), S_OK, Variant::boolean(true)},
      {"Flag", Variant::i4(0), S_OK, Variant::boolean(false)},
      {"Flag", Variant::bstr(u"maybe"), DISP_E_TYPEMISMATCH, Variant::boolean(false)},
      {"Text", Variant::i4(15), S_OK, Variant::bstr(u"15")},
      {"ReadOnlyLong", Variant::i4(1), CTL_E_SETNOTSUPPORTED, Variant::i4(42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + describeVariant(c.value));
    probe = std::make_shared<DispatchProbe>();
    handle = makeHandle(probe);
    object = handle->asDispatch();
    EXPECT_EQ(put(c.member, c.value), c.hr) << error.message;
    if (failed(c.hr)) {
      EXPECT_EQ(error.code, c.hr);
    }
    EXPECT_EQ(object->get(c.member), c.after);
  }
}

TEST_F(DispatchTest, BoolMembersStoreOneOrZero) {
  ASSERT_EQ(put("Flag", Variant::i4(-5)), S_OK);
  EXPECT_EQ(probe->Flag, 1);
}

TEST_F(DispatchTest, TextMembersHoldTheAnsiCodePage) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  ASSERT_EQ(put("Text", Variant::bstr(u"宋体")), S_OK);
  EXPECT_EQ(probe->Text, "\xCB\xCE\xCC\xE5");
  EXPECT_EQ(object->get("Text"), Variant::bstr(u"宋体"));
}

TEST_F(DispatchTest, ReadOnlyPutCarriesAMessage) {
  EXPECT_EQ(put("ReadOnlyLong", Variant::i4(1)), CTL_E_SETNOTSUPPORTED);
  EXPECT_NE(error.message.find("ReadOnlyLong"), std::string::npos) << error.message;
  EXPECT_EQ(probe->ReadOnlyLong, 42);
}

TEST_F(DispatchTest, ArgumentsAreCheckedAndConverted) {
  const DispId sum = object->idOfName("Sum");
  struct Case {
    std::vector<Variant> args;
    HRESULT hr;
    std::int32_t result;
  };
  const Case cases[] = {
      {{Variant::i4(2)}, S_OK, 2},
      {{Variant::i4(2), Variant::i4(3)}, S_OK, 5},
      {{Variant::i4(2), Variant::missing()}, S_OK, 2},
      {{Variant::bstr(u"4"), Variant::r8(1.5)}, S_OK, 6},
      {{}, DISP_E_BADPARAMCOUNT, 0},
      {{Variant::i4(1), Variant::i4(2), Variant::i4(3)}, DISP_E_BADPARAMCOUNT, 0},
      {{Variant::missing()}, DISP_E_PARAMNOTOPTIONAL, 0},
      {{Variant::bstr(u"x")}, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    Variant result;
    EXPECT_EQ(invoke(sum, DISPATCH_METHOD, c.args, &result), c.hr) << c.args.size() << " arguments";
    if (c.hr == S_OK) {
      EXPECT_EQ(result, Variant::i4(c.result));
    }
  }
}

TEST_F(DispatchTest, VariantParametersPassArgumentsAsTheyAre) {
  const DispId describe = object->idOfName("Describe");
  Variant result;
  ASSERT_EQ(invoke(describe, DISPATCH_METHOD, {Variant::bstr(u"a").byRef()}, &result), S_OK);
  EXPECT_EQ(result, Variant::bstr(u"VT_BSTR|VT_BYREF \"a\""));
  ASSERT_EQ(invoke(describe, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result, Variant::bstr(u"VT_ERROR 0x80020004"));
}

TEST_F(DispatchTest, DefaultMemberAndParameterisedProperty) {
  Variant result;
  ASSERT_EQ(invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result, Variant::i4(7));
  const DispId slots = object->idOfName("Slots");
  ASSERT_EQ(invoke(slots, DISPATCH_PROPERTYPUT, {Variant::i4(1), Variant::i4(99)}, nullptr), S_OK);
  ASSERT_EQ(invoke(slots, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {Variant::i4(1)}, &result), S_OK);
  EXPECT_EQ(result, Variant::i4(99));
  EXPECT_EQ(invoke(slots, DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADPARAMCOUNT);
}

TEST_F(DispatchTest, PutOnAMethodIsNotAMember) {
  EXPECT_EQ(invoke(object->idOfName("Sum"), DISPATCH_PROPERTYPUT, {Variant::i4(1)}, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, SubObjectsKeepTheirOwnerAlive) {
  Variant items = object->get("Items");
  std::weak_ptr<DispatchProbe> watch = probe;
  probe.reset();
  handle.reset();
  EXPECT_FALSE(watch.expired());
  Dispatch* itemsObject = items.object()->asDispatch();
  itemsObject->call("Add", {Variant::i4(3)});
  EXPECT_EQ(itemsObject->get("Count"), Variant::i4(1));
  items = Variant();
  EXPECT_TRUE(watch.expired());
}

// An element reference kept across a Clear stays usable (it keeps the detached element)
// and never touches freed memory: AddressSanitizer checks this run.
TEST_F(DispatchTest, ElementReferenceSurvivesClear) {
  Variant itemsRef = object->get("Items");
  Dispatch* items = itemsRef.object()->asDispatch();
  items->call("Add", {Variant::i4(11)});
  items->call("Add", {Variant::i4(12)});
  Variant first = items->get("Item", {Variant::i4(0)});
  items->call("Clear");
  EXPECT_EQ(items->get("Count"), Variant::i4(0));
  Dispatch* element = first.object()->asDispatch();
  EXPECT_EQ(element->get("Value"), Variant::i4(11));
  element->put("Value", Variant::i4(5));
  EXPECT_EQ(element->get("Value"), Variant::i4(5));
  EXPECT_EQ(items->get("Item", {Variant::i4(0)}), Variant::dispatch(nullptr));
}

TEST_F(DispatchTest, HandlesShareIdentityOfTheirObject) {
  Variant a = object->get("Items");
  Variant b = object->get("Items");
  EXPECT_NE(a.object(), b.object());
  EXPECT_EQ(a.object()->asDispatch()->identity(), b.object()->asDispatch()->identity());
}

TEST(ClassRegistry, CreatesByProgIdOrClassId) {
  testing::registerDispatchProbe();
  ObjectRef object;
  ASSERT_EQ(createObject("qvorn.testing.dispatchprobe", &object), S_OK);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->asDispatch()->classInfo().name(), "DispatchProbe");
  ASSERT_EQ(createObject("{6a1c2f3e-0000-4000-8000-00000000f00d}", &object), S_OK);
  EXPECT_EQ(createObject("Qvorn.NoSuchClass", &object), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
}

}  // namespace
}  // namespace qvorn::automation
