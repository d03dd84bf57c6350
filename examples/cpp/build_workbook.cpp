// Builds a small workbook from nothing (a bold font, a cell format with a fill and a
// number format, a merged title) and writes it as .xls and as XML Spreadsheet 2003.
//   build_workbook OUT.xls OUT.xml

#include <cstdio>

#include "control/qvorn_ctrl.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"
#include "xml/xml_sheet_writer.h"

using qvorn::automation::Variant;

namespace {

void put(qvorn::model::CWorksheet& sheet, std::int32_t row, std::int32_t col, std::uint8_t type, Variant value,
         std::int32_t format) {
  qvorn::model::CCell cell;
  cell.Row = row;
  cell.Col = col;
  cell.Type = type;
  cell.Value = std::move(value);
  cell.FormatIndex = format;
  sheet.Cells.store.insert(cell);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: build_workbook OUT.xls OUT.xml\n");
    return 2;
  }
  qvorn::CQvornCtrl control;
  qvorn::CWorkbook& book = control.workbook;
  book.InitContent();  // the default fonts, cell formats and styles

  qvorn::model::CXFont bold;
  bold.Name = "Arial";
  bold.Height = 240;  // twips: 12 points
  bold.Style = qvorn::model::xlFontStyleBold;
  qvorn::model::CXFormat title;
  title.FontIndex = static_cast<std::int32_t>(book.XFonts.append(bold));
  title.HorizAlignment = 2;      // centred
  title.Interior.Pattern = 1;    // solid
  title.Interior.ColorIndex = 22;  // silver in the default palette
  std::int32_t titleFormat = static_cast<std::int32_t>(book.CellFormats.append(title));
  qvorn::model::CXFormat money;
  money.NumberFormatIndex = static_cast<std::int32_t>(book.NumberFormats.add("#,##0.00"));
  std::int32_t moneyFormat = static_cast<std::int32_t>(book.CellFormats.append(money));

  qvorn::model::CWorksheet blank;
  blank.Name = "Prices";
  qvorn::model::CWorksheet& sheet = book.Worksheets.at(book.Worksheets.append(blank));
  // Text lives in the shared strings, in the model's code page; a cell holds its index.
  auto text = [&](const char* utf8) {
    return Variant::ui4(book.strings().findOrAdd(qvorn::text::utf8ToAnsi(utf8)));
  };
  put(sheet, 0, 0, qvorn::model::xlCellTypeString, text("Price list"), titleFormat);
  sheet.MergedCells.append({.Key = "", .FirstRow = 0, .FirstCol = 0, .LastRow = 0, .LastCol = 1});
  const char* items[] = {"Tea", "Coffee", "Cocoa"};
  for (int i = 0; i < 3; ++i) {
    put(sheet, 1 + i, 0, qvorn::model::xlCellTypeString, text(items[i]), 15);
    put(sheet, 1 + i, 1, qvorn::model::xlCellTypeFloat, Variant::r8(2.5 + i), moneyFormat);
  }

  // Write takes the name as automation passes it: UTF-16 text. It answers false when
  // the file cannot be created and throws when writing it fails later on.
  try {
    if (!control.Write(Variant::bstr(qvorn::text::utf8ToUtf16(argv[1])))) {
      std::fprintf(stderr, "build_workbook: %s cannot be created\n", argv[1]);
      return 1;
    }
  } catch (const qvorn::AutomationError& error) {
    std::fprintf(stderr, "build_workbook: %s: %s\n", argv[1], error.what());
    return 1;
  }
  std::string xml = qvorn::xml::XmlSheetWriter(book, qvorn::xml::environmentOf(control.host)).toUtf8();
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(xml.data(), 1, xml.size(), out) != xml.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "build_workbook: %s cannot be written\n", argv[2]);
    return 1;
  }
  std::printf("wrote %s and %s\n", argv[1], argv[2]);
  return 0;
}
