// The Data element of each cell type, formula cells with their cached results, the error
// texts, and values stored with another kind than their type implies.

#include <cmath>
#include <span>

#include "model/cell_value.h"
#include "xml/cell_data.h"
#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using automation::Variant;
struct DataCase {
  const char* what;
  std::uint8_t type;
  Variant value;
  std::string data;  // the Data element; empty: none
};

class XmlCellDataTest : public XmlTest {
 protected:
  // The one cell of a one-sheet workbook whose shared strings are "first", then `texts`.
  void expectCells(std::span<const DataCase> cases, std::initializer_list<std::u16string_view> texts = {}) {
    for (const DataCase& c : cases) {
      workbook.Worksheets.clear();
      workbook.strings().findOrAdd("first");
      for (std::u16string_view t : texts) workbook.strings().findOrAdd(text::utf16ToAnsi(t));
      addCell(addSheet(), 0, 0, c.type, c.value);
      std::string expected = c.data.empty() ? "<Cell ss:Index=\"1\"/>" : "<Cell ss:Index=\"1\">" + c.data + "</Cell>";
      EXPECT_EQ(part("Cell"), expected) << c.what;
    }
  }
};

TEST_F(XmlCellDataTest, DataByCellType) {
  const std::uint32_t text = 1, result = 2;  // positions of the texts below
  const DataCase cases[] = {
      {"none", model::xlCellTypeNone, Variant::r8(1), ""},
      {"blank", model::xlCellTypeBlank, Variant(), ""},
      {"integer", model::xlCellTypeInteger, Variant::ui2(65535), "<Data ss:Type=\"Number\">65535</Data>"},
      {"float", model::xlCellTypeFloat, Variant::r8(1.5), "<Data ss:Type=\"Number\">1.5</Data>"},
      {"float, full precision", model::xlCellTypeFloat, Variant::r8(0.1 + 0.2),
       "<Data ss:Type=\"Number\">0.30000000000000004</Data>"},
      {"string", model::xlCellTypeString, Variant::ui4(text),
       "<Data ss:Type=\"String\">中文 &lt;&amp;&gt; \"q\"</Data>"},
      {"string without an entry", model::xlCellTypeString, Variant::ui4(999), "<Data ss:Type=\"String\"></Data>"},
      {"boolean as the reader stores it", model::xlCellTypeBoolean, Variant::fromRawBits(automation::VT_BOOL, 1),
       "<Data ss:Type=\"Boolean\">1</Data>"},
      {"boolean as a host stores it", model::xlCellTypeBoolean, Variant::boolean(true),
       "<Data ss:Type=\"Boolean\">1</Data>"},
      {"boolean true in the high bits only", model::xlCellTypeBoolean, Variant::fromRawBits(automation::VT_BOOL, 0x10000),
       "<Data ss:Type=\"Boolean\">0</Data>"},
      {"error 7", model::xlCellTypeError, Variant::ui1(7), "<Data ss:Type=\"Error\">#DIV/0!</Data>"},
      {"error 42", model::xlCellTypeError, Variant::ui1(42), "<Data ss:Type=\"Error\">#N/A</Data>"},
      {"error 99", model::xlCellTypeError, Variant::ui1(99), "<Data ss:Type=\"Error\">#??" "?</Data>"},
      {"number formula", model::xlCellTypeNumberFormula, Variant::r8(-2.25), "<Data ss:Type=\"Number\">-2.25</Data>"},
      // Numbers that are not finite keep their value: a decimal that rounds to the
      // infinity (which LibreOffice reads as one; the XML Schema's INF it reads as NaN).
      {"infinity", model::xlCellTypeFloat, Variant::r8(HUGE_VAL), "<Data ss:Type=\"Number\">1E+309</Data>"},
      {"minus infinity", model::xlCellTypeFloat, Variant::r8(-HUGE_VAL), "<Data ss:Type=\"Number\">-1E+309</Data>"},
      {"infinite formula result", model::xlCellTypeNumberFormula, Variant::r8(-HUGE_VAL),
       "<Data ss:Type=\"Number\">-1E+309</Data>"},
      {"NaN", model::xlCellTypeFloat, Variant::r8(std::nan("")), "<Data ss:Type=\"Number\">NaN</Data>"},
      {"string formula", model::xlCellTypeStringFormula, Variant::ui4(result),
       "<Data ss:Type=\"String\">cached</Data>"},
      {"boolean formula", model::xlCellTypeBooleanFormula, Variant::fromRawBits(automation::VT_BOOL, 0),
       "<Data ss:Type=\"Boolean\">0</Data>"},
      {"error formula", model::xlCellTypeErrorFormula, Variant::ui1(23), "<Data ss:Type=\"Error\">#REF!</Data>"},
      {"a type beyond the list", 11, Variant::r8(1), ""},
  };
  expectCells(cases, {u"中文 <&> \"q\"", u"cached"});
}

TEST(XmlErrorText, EveryCode) {
  const std::pair<int, const char*> named[] = {{0, "#NULL!"}, {7, "#DIV/0!"}, {15, "#VALUE!"}, {23, "#REF!"},
                                               {29, "#NAME?"}, {36, "#NUM!"},  {42, "#N/A"}};
  for (int code = 0; code < 256; ++code) {
    std::string_view expected = "#???";
    for (auto [c, text] : named) {
      if (c == code) expected = text;
    }
    EXPECT_EQ(model::errorText(static_cast<std::uint8_t>(code)), expected) << code;
  }
}

// A host may set Type and Value apart. Integers are read in the width the type needs
// (their low bits, as a file field holds them); other values are converted, and a value
// that does not convert gives no Data.
TEST_F(XmlCellDataTest, ValuesOfAnotherKind) {
  const DataCase cases[] = {
      {"integer from I4", model::xlCellTypeInteger, Variant::i4(65536 + 7), "<Data ss:Type=\"Number\">7</Data>"},
      {"integer from a double", model::xlCellTypeInteger, Variant::r8(41.5), "<Data ss:Type=\"Number\">42</Data>"},
      {"integer from a double out of range", model::xlCellTypeInteger, Variant::r8(1e9), ""},
      {"float from I4", model::xlCellTypeFloat, Variant::i4(-3), "<Data ss:Type=\"Number\">-3</Data>"},
      {"float from text", model::xlCellTypeFloat, Variant::bstr(u"2.5"), "<Data ss:Type=\"Number\">2.5</Data>"},
      {"float from other text", model::xlCellTypeFloat, Variant::bstr(u"abc"), ""},
      {"float from R4", model::xlCellTypeFloat, Variant::r4(0.5f), "<Data ss:Type=\"Number\">0.5</Data>"},
      {"float from empty", model::xlCellTypeNumberFormula, Variant(), "<Data ss:Type=\"Number\">0</Data>"},
      {"boolean from I4", model::xlCellTypeBoolean, Variant::i4(2), "<Data ss:Type=\"Boolean\">1</Data>"},
      {"string from I4", model::xlCellTypeString, Variant::i4(0), "<Data ss:Type=\"String\">first</Data>"},
      {"error from I4", model::xlCellTypeError, Variant::i4(256 + 36), "<Data ss:Type=\"Error\">#NUM!</Data>"},
  };
  expectCells(cases);
}

}  // namespace
}  // namespace qvorn::testing
