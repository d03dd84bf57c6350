// The sections of a page header or footer: split from the record text and joined back.

#include <gtest/gtest.h>

#include "model/page_setup.h"
#include "platform/text/codepage.h"

namespace qvorn::model {
namespace {

struct SplitCase {
  const char* text;
  HeaderFooterSections sections;
  const char* joined;
};

const SplitCase kSplits[] = {
    {"&LPage &P&CTitle&RDate", {"Page &P", "Title", "Date"}, "&LPage &P&CTitle&RDate"},
    {"", {"", "", ""}, ""},
    {"&RDate", {"", "", "Date"}, "&RDate"},
    {"&L&CMid", {"", "Mid", ""}, "&CMid"},
    // Each section runs to the next of the codes searched before it.
    {"&CA&LB", {"", "A&LB", ""}, "&CA&LB"},
    {"&RA&CB", {"", "", "A&CB"}, "&RA&CB"},
    // Text without a section code is printed in the centre.
    {"Page &P of &N", {"", "Page &P of &N", ""}, "&CPage &P of &N"},
    {"x&Ly&Cz", {"y", "xz", ""}, "&Ly&Cxz"},
    // "&&" is a literal ampersand, never the start of a code.
    {"&LQ&&Report", {"Q&&Report", "", ""}, "&LQ&&Report"},
    {"&LA&&&RB", {"A&&", "", "B"}, "&LA&&&RB"},
    // Only the upper-case codes open sections; a lone ampersand at the end stays.
    {"&lA&rB&", {"", "&lA&rB&", ""}, "&C&lA&rB&"},
};

TEST(HeaderFooter, SplitAndJoin) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.text);
    HeaderFooterSections sections = splitHeaderFooter(c.text);
    EXPECT_EQ(sections.left, c.sections.left);
    EXPECT_EQ(sections.center, c.sections.center);
    EXPECT_EQ(sections.right, c.sections.right);
    EXPECT_EQ(joinHeaderFooter(sections), c.joined);
    EXPECT_EQ(splitHeaderFooter(c.joined), sections);  // what is written reads back the same
  }
}

TEST(HeaderFooter, DoubleByteText) {
  for (std::uint32_t codePage : {936u, 65001u}) {
    text::setAnsiCodePage(codePage);
    const std::string left = text::utf16ToAnsi(u"第&P页");
    const std::string right = text::utf16ToAnsi(u"机密");
    HeaderFooterSections sections = splitHeaderFooter("&L" + left + "&R" + right);
    EXPECT_EQ(sections, (HeaderFooterSections{left, "", right})) << codePage;
  }
  text::setAnsiCodePage(65001);
}

TEST(HeaderFooter, PageSetupTexts) {
  CPageSetup setup;
  setup.setHeaderText("&LA&CB&RC");
  setup.setFooterText("&RZ");
  EXPECT_EQ((HeaderFooterSections{setup.LeftHeader, setup.CenterHeader, setup.RightHeader}),
            (HeaderFooterSections{"A", "B", "C"}));
  EXPECT_EQ((HeaderFooterSections{setup.LeftFooter, setup.CenterFooter, setup.RightFooter}),
            (HeaderFooterSections{"", "", "Z"}));
  EXPECT_EQ(setup.headerText(), "&LA&CB&RC");
  EXPECT_EQ(setup.footerText(), "&RZ");
  setup.setHeaderText("");
  EXPECT_EQ(setup.headerText(), "");
  EXPECT_EQ(setup.CenterHeader, "");
}

}  // namespace
}  // namespace qvorn::model
