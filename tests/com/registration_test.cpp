// Self-registration into the registration store, and the server's exports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com/class_factory.h"
#include "com/exports.h"
#include "com/registration.h"
#include "control/qvorn_ctrl.h"

namespace qvorn::com {
namespace {

using automation::Guid;

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(std::getenv("QVORN_TEST_OUTPUT") ? std::getenv("QVORN_TEST_OUTPUT") : "/tmp") /
          ("registration-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = dir / "registrations.ini";
    setenv("QVORN_REGISTRATION_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QVORN_REGISTRATION_FILE");
    std::filesystem::remove_all(dir);
  }

  RegistrationStore loaded() {
    RegistrationStore s(file);
    EXPECT_TRUE(s.load());
    return s;
  }

  std::filesystem::path dir, file;
};

TEST_F(RegistrationTest, RegisterWritesTheTypeLibraryAndEveryClass) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  RegistrationStore s = loaded();
  const auto* lib = s.find("TypeLib " + kTypeLibraryId.toString() + " 1.0");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ((*lib)[0], (std::pair<std::string, std::string>{"name", "QvornLib"}));
  for (const ClassDescription& c : builtInClasses()) {
    const auto* entry = s.find("CLSID " + c.classId.toString());
    ASSERT_NE(entry, nullptr) << c.progId;
    EXPECT_EQ((*entry)[0].second, c.userTypeName);
    EXPECT_EQ(s.has(std::string("ProgID ") + c.progId), c.kind != ClassKind::PropertyPage) << c.progId;
  }
  const auto* control = s.find("CLSID " + findClass(*Guid::parse("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B01}"))->classId.toString());
  ASSERT_NE(control, nullptr);
  bool misc = false;
  for (const auto& [k, v] : *control) misc |= k == "miscstatus" && v == "132241";
  EXPECT_TRUE(misc);
}

TEST_F(RegistrationTest, UnregisterThenRegisterRestoresTheSameRegistration) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  std::string first = (std::ostringstream() << std::ifstream(file).rdbuf()).str();
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_TRUE(loaded().sections().empty());
  EXPECT_EQ(DllUnregisterServer(), SELFREG_E_TYPELIB);  // nothing left to unregister
  ASSERT_EQ(DllRegisterServer(), S_OK);
  std::string second = (std::ostringstream() << std::ifstream(file).rdbuf()).str();
  EXPECT_EQ(first, second);
}

TEST_F(RegistrationTest, OtherRegistrationsInTheStoreAreKept) {
  RegistrationStore other(file);
  other.set("CLSID {00000000-1111-2222-3333-444444444444}", {{"name", "Another"}});
  ASSERT_TRUE(other.save());
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_TRUE(loaded().has("CLSID {00000000-1111-2222-3333-444444444444}"));
}

TEST_F(RegistrationTest, AnUnwritableStoreFailsWithTheTypeLibraryCode) {
  // The store's folder is a file: nothing can be written there.
  std::filesystem::path blocked = dir / "blocked";
  std::ofstream(blocked) << "x";
  setenv("QVORN_REGISTRATION_FILE", (blocked / "registrations.ini").c_str(), 1);
  EXPECT_EQ(DllRegisterServer(), SELFREG_E_TYPELIB);
}

TEST(ClassObjects, FactoriesCreateTheirClassesOnly) {
  void* raw = nullptr;
  Guid xfont = *Guid::parse("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0C}");
  ASSERT_EQ(DllGetClassObject(&xfont, &IID_IClassFactory, &raw), S_OK);
  auto* factory = static_cast<ClassFactory*>(raw);
  automation::ObjectRef font;
  ASSERT_EQ(factory->CreateInstance(nullptr, &font), S_OK);
  EXPECT_EQ(font->asDispatch()->classInfo().name(), "XFont");
  int outer = 0;
  EXPECT_NE(factory->CreateInstance(&outer, &font), S_OK);  // no aggregation

  Guid unknown = *Guid::parse("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3BFF}");
  EXPECT_EQ(DllGetClassObject(&unknown, &IID_IClassFactory, &raw), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(DllGetClassObject(&xfont, &kTypeLibraryId, &raw), E_NOINTERFACE);
}

TEST(ClassObjects, UnloadOnlyWithoutObjectsAndLocks) {
  {
    auto control = createControl();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ClassFactory* factory = factoryFor(*Guid::parse("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B04}"));
  ASSERT_NE(factory, nullptr);
  factory->LockServer(true);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(false);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qvorn::com
