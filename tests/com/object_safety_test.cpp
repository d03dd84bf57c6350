// The fixed IObjectSafety answers.

#include <gtest/gtest.h>

#include "com/class_factories.h"
#include "com/class_factory.h"
#include "com/object_safety.h"
#include "platform/automation/dispatch.h"

namespace qvorn::com {
namespace {

using automation::Guid;
using automation::ObjectRef;

ObjectRef create(const char* progId) {
  ObjectRef object;
  EXPECT_EQ(createObject(progId, &object), S_OK) << progId;
  return object;
}

std::shared_ptr<ObjectSafety> safetyOf(const ObjectRef& object) {
  std::shared_ptr<ObjectSafety> safety;
  EXPECT_EQ(queryObjectSafety(object, &safety), S_OK);
  return safety;
}

TEST(ObjectSafety, GetAnswersByInterfaceGroup) {
  struct Case {
    const char* progId;
    const Guid* iid;
    HRESULT hr;
    std::uint32_t enabled;
  };
  const Case cases[] = {
      {"Qvorn.QvornCtrl.1", &IID_IDispatch, S_OK, 1},
      {"Qvorn.QvornCtrl.1", &IID_IPersistPropertyBag, S_OK, 2},
      {"Qvorn.QvornCtrl.1", &IID_IPersistMemory, S_OK, 2},
      {"Qvorn.QvornCtrl.1", &IID_IUnknown, E_NOINTERFACE, 0},
      {"Qvorn.Cell", &IID_IDispatch, S_OK, 1},
      {"Qvorn.Cell", &IID_IPersistStreamInit, E_NOINTERFACE, 0},  // model objects have no persistence
      {"Qvorn.XFont", &IID_IPersistStorage, E_NOINTERFACE, 0},
      {"Qvorn.Style", &IID_IObjectSafety, E_NOINTERFACE, 0},  // implemented, but in no group
  };
  for (const Case& c : cases) {
    std::uint32_t supported = 99, enabled = 99;
    EXPECT_EQ(safetyOf(create(c.progId))->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), c.hr)
        << c.progId << " " << c.iid->toString();
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, c.enabled);
  }
}

TEST(ObjectSafety, NullOutPointerWritesNothing) {
  std::uint32_t enabled = 99;
  EXPECT_EQ(safetyOf(create("Qvorn.Cell"))->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
  EXPECT_EQ(enabled, 99u);
}

TEST(ObjectSafety, SetOnlyConfirmsTheFixedAnswer) {
  struct Case {
    const Guid* iid;
    std::uint32_t mask, enabled;
    HRESULT hr;
  };
  const Case cases[] = {
      {&IID_IDispatch, 1, 1, S_OK},       {&IID_IDispatch, 1, 0, E_FAIL},   {&IID_IDispatch, 3, 3, E_FAIL},
      {&IID_IDispatch, 0, 0, S_OK},       {&IID_IUnknown, 0, 0, S_OK},      {&IID_IUnknown, 1, 1, E_FAIL},
      {&IID_IPersistPropertyBag, 2, 2, S_OK}, {&IID_IPersistPropertyBag, 1, 1, E_FAIL},
  };
  auto control = safetyOf(create("Qvorn.QvornCtrl.1"));
  for (const Case& c : cases) {
    EXPECT_EQ(control->SetInterfaceSafetyOptions(*c.iid, c.mask, c.enabled), c.hr)
        << c.iid->toString() << " " << c.mask << " " << c.enabled;
  }
  EXPECT_EQ(safetyOf(create("Qvorn.Cell"))->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 2, 2), E_FAIL);
}

TEST(ObjectSafety, CollectionsDoNotAnswerIt) {
  ObjectRef control = create("Qvorn.QvornCtrl.1");
  automation::Variant sheets = control->asDispatch()->get("Worksheets");
  std::shared_ptr<ObjectSafety> safety;
  EXPECT_EQ(queryObjectSafety(sheets.object(), &safety), E_NOINTERFACE);
  EXPECT_FALSE(safety);
  EXPECT_FALSE(implementsInterface(sheets.object(), IID_IObjectSafety));
  EXPECT_TRUE(implementsInterface(sheets.object(), IID_IDispatch));
}

}  // namespace
}  // namespace qvorn::com
