#include "xml/table_rows.h"

#include <optional>
#include <string>

#include "xml/cell_data.h"
#include "xml/merge_lookup.h"
#include "model/table_layout.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using model::CellView;

constexpr std::uint32_t kPastLastRow = model::CCellStore::kRows;
constexpr std::uint32_t kPastLastCol = model::CCellStore::kCols;

class RowsWriter {
 public:
  RowsWriter(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const SharedStringTable& strings)
      : out_(out), store_(sheet.Cells.store), strings_(strings), formats_(model::rowFormatsByRow(sheet.RowFormats)),
        merges_(sheet.MergedCells) {
    for (const CellPosition& corner : merges_.topLefts()) {
      if (!store_.contains(corner.row, corner.col)) emptyCorners_.push_back(corner);
    }
  }

  void write() {
    store_.forEachCell([this](const CellView& cell) {
      if (cell.row() != openRow_) moveToRow(cell.row());
      writeCornersBefore(cell.col());
      writeCell(cell.row(), cell.col(), &cell);
    });
    moveToRow(kPastLastRow);
  }

 private:
  // Closes the open row and writes the rows before `row` that hold no cell, then opens
  // `row` (unless it is past the last row).
  void moveToRow(std::uint32_t row) {
    if (openRow_ != kNoRow) {
      writeCornersBefore(kPastLastCol);
      out_.endElement();
      openRow_ = kNoRow;
    }
    for (;;) {
      std::uint32_t next = std::min(nextFormatRow(), nextCornerRow());
      if (next >= row) break;
      openRow(next);
      writeCornersBefore(kPastLastCol);
      out_.endElement();
      openRow_ = kNoRow;
    }
    if (row < kPastLastRow) openRow(row);
  }

  std::uint32_t nextFormatRow() const {
    return nextFormat_ < formats_.size() ? formats_[nextFormat_]->Row : kPastLastRow;
  }
  std::uint32_t nextCornerRow() const {
    return nextCorner_ < emptyCorners_.size() ? emptyCorners_[nextCorner_].row : kPastLastRow;
  }

  void openRow(std::uint32_t row) {
    if (row > rowsDescribed_) {  // the rows in between, as one empty spanned row
      out_.startElement("Row");
      out_.attribute("ss:Index", static_cast<std::int32_t>(rowsDescribed_ + 1));
      if (row - rowsDescribed_ > 1) out_.attribute("ss:Span", static_cast<std::int32_t>(row - rowsDescribed_ - 1));
      out_.endElement();
    }
    rowsDescribed_ = row + 1;
    out_.startElement("Row");
    out_.attribute("ss:Index", static_cast<std::int32_t>(row + 1));
    if (nextFormatRow() == row) {
      const model::CRowFormat& format = *formats_[nextFormat_++];
      out_.attribute("ss:AutoFitHeight", 0);
      out_.attribute("ss:Height", format.Height);
      if (format.Hidden != 0) out_.attribute("ss:Hidden", 1);
    }
    openRow_ = row;
  }

  // The empty top-left cells of merged ranges in the open row left of `col`.
  void writeCornersBefore(std::uint32_t col) {
    while (nextCorner_ < emptyCorners_.size() && emptyCorners_[nextCorner_].row == openRow_ &&
           emptyCorners_[nextCorner_].col < col) {
      const CellPosition& corner = emptyCorners_[nextCorner_++];
      writeCell(corner.row, corner.col, nullptr);
    }
  }

  // A formula read from a file, in R1C1 style as the format writes it: an array formula on
  // its first cell with its range (relative, as Excel writes it); the array's other cells
  // and the cells of data tables keep their results only, as does a formula that could
  // not be read.
  void writeFormula(std::uint16_t row, std::uint8_t col, const CellView& cell) {
    if (!cell.hasFormula()) return;
    model::FormulaRange range;
    model::FormulaShape shape = model::storedFormulaShape(cell.store(), row, col, &range);
    if (shape != model::FormulaShape::Single && shape != model::FormulaShape::ArrayFirst) return;
    std::string text = model::storedFormulaText(cell.store(), row, col, true);
    if (!text.starts_with('=')) return;
    modelTextAttribute(out_, "ss:Formula", text);
    if (shape != model::FormulaShape::ArrayFirst) return;
    auto part = [](char letter, int offset) {
      return offset == 0 ? std::string(1, letter) : letter + ("[" + std::to_string(offset) + "]");
    };
    std::string last = part('R', range.lastRow - row) + part('C', range.lastCol - col);
    out_.attribute("ss:ArrayRange", last == "RC" ? std::string("RC") : "RC:" + last);
  }

  void writeCell(std::uint16_t row, std::uint8_t col, const CellView* cell) {
    MergePlacement placement = merges_.place(row, col);
    if (placement.kind == MergePlacement::Covered) return;
    out_.startElement("Cell");
    out_.attribute("ss:Index", static_cast<std::int32_t>(col + 1));
    if (placement.kind == MergePlacement::TopLeft) {
      if (placement.across > 0) out_.attribute("ss:MergeAcross", placement.across);
      if (placement.down > 0) out_.attribute("ss:MergeDown", placement.down);
    }
    if (cell != nullptr) {
      auto formatIndex = static_cast<std::uint16_t>(cell->formatIndex());
      if (formatIndex >= kFirstOwnStyle) out_.attribute("ss:StyleID", std::string_view(StyleId(formatIndex)));
      writeFormula(row, col, *cell);
      writeCellData(out_, *cell, strings_);
    }
    out_.endElement();
  }

  static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;

  xmldom::XmlWriter& out_;
  const model::CCellStore& store_;
  const SharedStringTable& strings_;
  std::vector<const model::CRowFormat*> formats_;
  std::size_t nextFormat_ = 0;
  MergeLookup merges_;
  std::vector<CellPosition> emptyCorners_;
  std::size_t nextCorner_ = 0;
  std::uint32_t openRow_ = kNoRow;
  std::uint32_t rowsDescribed_ = 0;  // rows 0 to this one exclusive have a Row element
};

}  // namespace

void writeTableRows(xmldom::XmlWriter& out, const model::CWorksheet& sheet, const SharedStringTable& strings) {
  RowsWriter(out, sheet, strings).write();
}

}  // namespace qvorn::xml
