// Rows and cells: every stored cell is written, rows come in ascending order with their
// row format's attributes, merged ranges and style references.

#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using automation::Variant;

class XmlRowsTest : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    sheet = &addSheet();
  }
  // The Table's rows and cells (the Table element without its start and end tags).
  std::string rows() {
    std::string table = part("Table");
    const std::string start = "<Table x:FullColumns=\"1\" x:FullRows=\"1\"";
    if (table == start + "/>") return "";
    return table.substr(start.size() + 1, table.size() - start.size() - 1 - std::string("</Table>").size());
  }
  void addRowFormat(std::uint16_t row, double height, std::int32_t hidden = 0, std::uint16_t firstCol = 0,
                    std::uint16_t lastCol = 255) {
    model::CRowFormat format;
    format.Row = row, format.Height = height, format.Hidden = hidden, format.FirstCol = firstCol;
    format.LastCol = lastCol;
    sheet->RowFormats.append(format);
  }
  void addNumber(std::int32_t row, std::int32_t col, double value, std::int32_t formatIndex = 15) {
    addCell(*sheet, row, col, model::xlCellTypeFloat, Variant::r8(value), formatIndex);
  }
  void addMerge(std::int32_t firstRow, std::int32_t firstCol, std::int32_t lastRow, std::int32_t lastCol) {
    sheet->MergedCells.append(
        model::CMergedCell{.Key = "", .FirstRow = firstRow, .FirstCol = firstCol, .LastRow = lastRow, .LastCol = lastCol});
  }
  static std::string number(int col, const char* value, const char* extra = "") {
    return "<Cell ss:Index=\"" + std::to_string(col) + "\"" + extra + "><Data ss:Type=\"Number\">" + value +
           "</Data></Cell>";
  }

  model::CWorksheet* sheet = nullptr;
};

// A host that adds cells and no row formats gets every cell, row by row; the rows
// between are described by empty spanned rows.
TEST_F(XmlRowsTest, EveryCellIsWrittenWithoutRowFormats) {
  addNumber(2, 7, 27);
  addNumber(0, 9, 9);
  addNumber(2, 1, 21);
  addNumber(65535, 255, 1);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\">" + number(10, "9") + "</Row><Row ss:Index=\"2\"/><Row ss:Index=\"3\">" +
                        number(2, "21") + number(8, "27") + "</Row><Row ss:Index=\"4\" ss:Span=\"65531\"/>" +
                        "<Row ss:Index=\"65536\">" + number(256, "1") + "</Row>");
}

// A row format gives its row's attributes; its column range no longer limits the cells
// written; rows with a format and no cell are written empty, in row order among the rest.
TEST_F(XmlRowsTest, RowFormatsGiveAttributesAndRowsComeInOrder) {
  addRowFormat(4, 0);
  addRowFormat(1, 15.75, 1, 2, 3);
  addNumber(1, 0, 10);  // left of the format's FirstCol
  addNumber(1, 2, 12);
  addNumber(1, 200, 1200);  // right of its LastCol
  addNumber(3, 0, 30);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\"/><Row ss:Index=\"2\" ss:AutoFitHeight=\"0\" ss:Height=\"15.75\" ss:Hidden=\"1\">" +
                        number(1, "10") + number(3, "12") + number(201, "1200") + "</Row>" +
                        "<Row ss:Index=\"3\"/><Row ss:Index=\"4\">" + number(1, "30") + "</Row>" +
                        "<Row ss:Index=\"5\" ss:AutoFitHeight=\"0\" ss:Height=\"0\"/>");
}

// Two row formats for one row: the first in collection order gives the attributes and
// the row is written once.
TEST_F(XmlRowsTest, RepeatedRowFormatsWriteTheRowOnce) {
  addRowFormat(7, 20);
  addRowFormat(2, 12);
  addRowFormat(7, 99, 1);
  addNumber(7, 0, 1);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\" ss:Span=\"1\"/><Row ss:Index=\"3\" ss:AutoFitHeight=\"0\" ss:Height=\"12\"/>"
                    "<Row ss:Index=\"4\" ss:Span=\"3\"/>"
                    "<Row ss:Index=\"8\" ss:AutoFitHeight=\"0\" ss:Height=\"20\">" + number(1, "1") + "</Row>");
}

TEST_F(XmlRowsTest, MergedRangesKeepTheirTopLeftCellOnly) {
  addMerge(0, 0, 1, 2);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) addNumber(row, col, row * 10 + col);
  }
  addNumber(0, 3, 3);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\">" + number(1, "0", " ss:MergeAcross=\"2\" ss:MergeDown=\"1\"") +
                        number(4, "3") + "</Row><Row ss:Index=\"2\"/>");

  sheet->MergedCells.clear();
  sheet->Cells.store.clear();
  addMerge(0, 1, 0, 2);    // one row: no MergeDown
  addMerge(2, 0, 3, 0);    // one column: no MergeAcross
  addMerge(5, 5, 4, 6);    // last row before the first: holds no cell
  addMerge(0, 256 + 4, 0, 256 + 5);  // columns in 8 bits: 4 to 5
  addNumber(0, 1, 1);
  addNumber(0, 4, 4);
  addNumber(2, 0, 20);
  addNumber(3, 0, 30);
  addNumber(5, 5, 55);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\">" + number(2, "1", " ss:MergeAcross=\"1\"") +
                        number(5, "4", " ss:MergeAcross=\"1\"") + "</Row><Row ss:Index=\"2\"/><Row ss:Index=\"3\">" +
                        number(1, "20", " ss:MergeDown=\"1\"") +
                        "</Row><Row ss:Index=\"4\"/><Row ss:Index=\"5\"/><Row ss:Index=\"6\">" +
                        number(6, "55") + "</Row>");
}

// Overlapping ranges: the first in collection order that holds a cell decides.
TEST_F(XmlRowsTest, TheFirstRangeHoldingACellDecides) {
  addMerge(0, 1, 0, 3);
  addMerge(0, 0, 1, 1);
  addNumber(0, 0, 0);
  addNumber(0, 1, 1);
  addNumber(1, 1, 11);  // held by the second range only: covered
  addNumber(1, 2, 12);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\">" + number(1, "0", " ss:MergeAcross=\"1\" ss:MergeDown=\"1\"") +
                        number(2, "1", " ss:MergeAcross=\"2\"") + "</Row><Row ss:Index=\"2\">" + number(3, "12") +
                        "</Row>");
}

// A merged range whose top-left cell is not in the store still reaches the document,
// as an empty cell, in row and column order among the others.
TEST_F(XmlRowsTest, MergeWithoutATopLeftCellGetsAnEmptyCell) {
  addMerge(2, 3, 3, 4);
  addMerge(0, 0, 0, 1);
  addNumber(0, 1, 1);  // covered: the range's top-left is missing
  addNumber(2, 0, 20);
  addNumber(2, 6, 26);
  addNumber(3, 4, 34);  // covered
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\"><Cell ss:Index=\"1\" ss:MergeAcross=\"1\"/></Row><Row ss:Index=\"2\"/>"
                    "<Row ss:Index=\"3\">" +
                        number(1, "20") + "<Cell ss:Index=\"4\" ss:MergeAcross=\"1\" ss:MergeDown=\"1\"/>" +
                        number(7, "26") + "</Row><Row ss:Index=\"4\"/>");
}

TEST_F(XmlRowsTest, StyleReferencesFromTheTwentySecondFormatOn) {
  addNumber(0, 0, 1, 20);
  addNumber(0, 1, 1, 21);
  addNumber(0, 2, 1, 65536 + 21);  // format indices in 16 bits
  addNumber(0, 3, 1, 4000);        // a format that does not exist is still named
  addCell(*sheet, 0, 4, model::xlCellTypeBlank, {}, 30);
  EXPECT_EQ(rows(), "<Row ss:Index=\"1\">" + number(1, "1") + number(2, "1", " ss:StyleID=\"s21\"") +
                        number(3, "1", " ss:StyleID=\"s21\"") + number(4, "1", " ss:StyleID=\"s4000\"") +
                        "<Cell ss:Index=\"5\" ss:StyleID=\"s30\"/></Row>");
}

}  // namespace
}  // namespace qvorn::testing
