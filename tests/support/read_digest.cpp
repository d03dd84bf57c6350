#include "read_digest.h"

#include "xml/xml_sheet_writer.h"

namespace qvorn::testing {

std::string readDigest(CQvornCtrl& control) {
  const CWorkbook& book = control.workbook;
  std::string d;
  auto add = [&d](auto value) {
    d += std::to_string(value);
    d += ' ';
  };
  add(book.FileFormat);
  add(book.Calculation);
  add(book.MaxIterations);
  add(book.MaxChange);
  add(book.Iteration);
  add(book.ReferenceStyle);
  add(book.CalculateBeforeSave);
  add(book.PrecisionAsDisplayed);
  add(book.DateSystem1904);
  add(book.SaveLinkValues);
  for (std::size_t k = 0; k < model::kContentKinds; ++k) add(book.passedOver.count(static_cast<model::ContentKind>(k)));
  d += book.UserName + "\nstrings ";
  const SharedStringTable& strings = book.strings();
  add(strings.totalCount());
  for (std::uint32_t i = 0; i < strings.size(); ++i) {
    d += strings.textAt(i);
    d += '\x1F';
  }
  for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
    const model::CWorksheet& sheet = book.Worksheets.at(s);
    d += "\nsheet " + sheet.Name + "\npassed over";
    for (std::size_t k = 0; k < model::kContentKinds; ++k) add(sheet.passedOver.count(static_cast<model::ContentKind>(k)));
    d += "\n";
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      add(cell.row());
      add(cell.col());
      add(cell.storedRow());
      add(cell.storedCol());
      add(cell.type());
      add(cell.valueType());
      add(cell.valueBits());
      add(cell.formatIndex());
      add(cell.hasFormula() ? 1 : 0);
      d += ';';
    });
  }
  d += "\n";
  xml::XmlEnvironment environment = xml::environmentOf(control.host);
  environment.created = 0;  // the time of the export, not of the read
  d += xml::XmlSheetWriter(control.workbook, environment).toUtf8();
  return d;
}

}  // namespace qvorn::testing
