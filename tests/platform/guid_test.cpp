#include <gtest/gtest.h>

#include "platform/automation/guid.h"

namespace qvorn::automation {
namespace {

TEST(Guid, TextRoundTrip) {
  // The URL moniker's class id, as hyperlink records carry it.
  const std::uint8_t bytes[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                  0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  Guid g = Guid::fromBytes(std::span<const std::uint8_t, 16>(bytes));
  EXPECT_EQ(g.toString(), "{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}");
  EXPECT_EQ(Guid::parse("{79eac9e0-baf9-11ce-8c82-00aa004ba90b}"), g);
  auto back = g.toBytes();
  EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes));
}

TEST(Guid, RejectsOtherText) {
  for (const char* text : {"", "79EAC9E0-BAF9-11CE-8C82-00AA004BA90B", "{79EAC9E0-BAF9-11CE-8C82-00AA004BA90}",
                           "{79EAC9E0BBAF9-11CE-8C82-00AA004BA90B}", "{79EAC9G0-BAF9-11CE-8C82-00AA004BA90B}"}) {
    EXPECT_FALSE(Guid::parse(text)) << text;
  }
}

}  // namespace
}  // namespace qvorn::automation
