// The type library description.

#include <gtest/gtest.h>

#include <set>

#include "com/type_library.h"

namespace qvorn::com {
namespace {

TEST(TypeLibrary, ThirtyFiveClassesWithUniqueDispIdsAndNames) {
  const auto& interfaces = typeLibraryInterfaces();
  EXPECT_EQ(interfaces.size(), 37u);
  std::set<std::string> names;
  for (const InterfaceDescription& i : interfaces) {
    EXPECT_TRUE(names.insert(i.interfaceName).second) << i.interfaceName;
    std::set<automation::DispId> ids;
    std::set<std::string> members;
    for (const automation::MemberInfo& m : i.members->members()) {
      EXPECT_TRUE(ids.insert(m.id).second) << i.interfaceName << " " << m.id;
      EXPECT_TRUE(members.insert(m.name).second) << i.interfaceName << "." << m.name;
      EXPECT_FALSE(m.typeName.empty()) << i.interfaceName << "." << m.name;
    }
  }
  EXPECT_EQ(interfaces.front().interfaceName, "_DQvorn");
}

TEST(TypeLibrary, DescriptionsNameMembersAndEnumerations) {
  std::string text = describeTypeLibrary();
  for (const char* expected : {"interface _DQvorn", "interface IColumnFormats", "ItemByColumn", "enum XlCellType",
                               "xlCellTypeErrorFormula = 10", "xcGray80 = 3355443"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  std::string json = typeLibraryJson();
  EXPECT_EQ(json.front(), '{');
  EXPECT_NE(json.find("\"name\": \"_DQvorn\""), std::string::npos);
}

}  // namespace
}  // namespace qvorn::com
