// Writes the benchmark workbooks, the same bytes on every run:
//   numbers.xls  4 sheets of 50,000 rows × 10 columns of doubles
//   strings.xls  2 sheets of 50,000 × 10 texts, 1,000,000 uses of 400,000 distinct ones
//   strings_cjk.xls  2 sheets of 50,000 × 10 texts, 1,000,000 uses of 860,000 distinct
//                ones, a third of them Chinese (16-bit in the file), in an SST of more
//                than 4,000 CONTINUE records
//   mixed.xls    50,000 × 20: numbers, texts, booleans and blanks in about 50 cell formats,
//                with merged ranges every 100 rows
//   mixed4.xls   the same cells on 4 sheets of 25,000 rows
//   big.xls      a numbers workbook of more than 100 MB (12 sheets of 60,000 × 14)
//   rich.xls     100,000 rich-text strings (50,000 × 2, three runs in two fonts each) and
//                10,000 conditional-format ranges (a cell-value and a formula rule each)
// SCALE, in thousandths, multiplies the rows of every sheet (for the scaling runs; the
// big workbook is written only at full scale):
//   make_workbooks OUTDIR [SCALE_PERMILLE]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "biff/biff_writer.h"
#include "model/conditional_format.h"
#include "model/workbook.h"
#include "platform/text/codepage.h"

namespace {

using namespace qvorn;

double numberAt(int sheet, int row, int col) { return ((sheet * 50000 + row) * 10 + col) * 0.37 + 0.001; }

model::CCellStore& addSheet(CWorkbook& book, int index) {
  model::CWorksheet sheet;
  sheet.Name = "Sheet" + std::to_string(index + 1);
  return book.Worksheets.at(book.Worksheets.append(std::move(sheet))).Cells.store;
}

void numbers(CWorkbook& book, int sheets, int rows, int cols) {
  for (int s = 0; s < sheets; ++s) {
    model::CCellStore& store = addSheet(book, s);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        store.insertNumber(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(c), model::xlCellTypeFloat, 15,
                           numberAt(s, r, c));
      }
    }
  }
}

void strings(CWorkbook& book, int rows) {
  for (int s = 0; s < 2; ++s) {
    model::CCellStore& store = addSheet(book, s);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 10; ++c) {
        int k = ((s * rows + r) * 10 + c) % 400000;
        std::uint32_t index = book.strings().findOrAdd("Customer " + std::to_string(k) + " / region " + std::to_string(k % 97));
        store.insertScalar(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(c), model::xlCellTypeString, 15,
                           automation::VT_UI4, index);
      }
    }
  }
}

// Text k of the CJK workbook: every third one Chinese, the others long enough for the
// table to need more than 4,000 CONTINUE records at full scale.
std::string cjkText(int k) {
  static const char16_t* const kPlaces[] = {u"北京市朝阳区", u"上海市浦东新区", u"广州市天河区", u"深圳市南山区",
                                            u"成都市武侯区", u"杭州市西湖区", u"武汉市洪山区"};
  if (k % 3 == 0) {
    std::u16string text = u"第" + text::utf8ToUtf16(std::to_string(k)) + u"号客户 " + kPlaces[k % 7] + u" 销售部";
    return text::utf16ToAnsi(text);
  }
  return "Customer " + std::to_string(k) + " / region " + std::to_string(k % 97) + " / account " +
         std::to_string((k * 7919) % 1000003) + " / open";
}

void cjkStrings(CWorkbook& book, int rows) {
  const int cells = 2 * rows * 10;
  const int distinct = std::max(1, cells / 1000 * 860);
  for (int s = 0; s < 2; ++s) {
    model::CCellStore& store = addSheet(book, s);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 10; ++c) {
        int i = (s * rows + r) * 10 + c;
        // The first `distinct` cells each bring a new text, the rest repeat earlier ones.
        int k = i < distinct ? i : static_cast<int>((static_cast<long long>(i) * 7919) % distinct);
        store.insertScalar(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(c), model::xlCellTypeString, 15,
                           automation::VT_UI4, book.strings().findOrAdd(cjkText(k)));
      }
    }
  }
}

void mixed(CWorkbook& book, int rows, int sheets = 1) {
  // About fifty cell formats: fonts, number formats, alignments, borders and fills.
  int first = static_cast<int>(book.CellFormats.size());
  for (int i = 0; i < 50; ++i) {
    model::CXFormat format;
    format.FontIndex = i % 7 == 4 ? 0 : i % 7;
    format.NumberFormatIndex = (i * 3) % 50;
    format.HorizAlignment = static_cast<std::uint8_t>(i % 4);
    format.Borders.lines[i % 4].LineStyle = static_cast<std::uint8_t>(1 + i % 5);
    format.Interior.Pattern = static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 0);
    format.Interior.ColorIndex = 8 + i % 56;
    book.CellFormats.append(format);
  }
  for (int s = 0; s < sheets; ++s) {
    model::CWorksheet& sheet = book.Worksheets.at(book.Worksheets.append(model::CWorksheet{}));
    sheet.Name = sheets == 1 ? "Mixed" : "Mixed" + std::to_string(s + 1);
    model::CCellStore& store = sheet.Cells.store;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 20; ++c) {
        auto row = static_cast<std::uint16_t>(r);
        auto col = static_cast<std::uint8_t>(c);
        std::int32_t format = first + (r * 20 + c) % 50;
        switch (c % 5) {
          case 0:
          case 1: store.insertNumber(row, col, model::xlCellTypeFloat, format, numberAt(0, r, c)); break;
          case 2:
            store.insertScalar(row, col, model::xlCellTypeString, format, automation::VT_UI4,
                               book.strings().findOrAdd("item " + std::to_string((r * 7 + c) % 5000)));
            break;
          case 3: store.insertScalar(row, col, model::xlCellTypeBoolean, format, automation::VT_BOOL, (r + c) % 2); break;
          default: store.insertScalar(row, col, model::xlCellTypeBlank, format, automation::VT_EMPTY, 0); break;
        }
      }
      if (r % 100 == 0) {
        model::CMergedCell merge;
        merge.FirstRow = merge.LastRow = r;
        merge.FirstCol = 15;
        merge.LastCol = 17;
        sheet.MergedCells.append(merge);
      }
    }
  }
}

// 100,000 texts with runs (bold from the sixth character, a red italic tail) and 10,000
// conditional formats over ranges of five rows, each with a comparison and a formula rule.
void rich(CWorkbook& book, int rows) {
  model::CXFont bold, tail;
  bold.Style = model::xlFontStyleBold;
  tail.Style = model::xlFontStyleItalic;
  tail.ColorIndex = 10;
  auto boldFont = static_cast<std::uint16_t>(book.XFonts.append(bold));
  auto tailFont = static_cast<std::uint16_t>(book.XFonts.append(tail));
  model::CCellStore& store = addSheet(book, 0);
  SharedStringTable& table = book.strings();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 2; ++c) {
      int k = r * 2 + c;
      std::uint32_t index = table.append("Item " + std::to_string(k) + " bold part, then the tail " + std::to_string(k % 97));
      table.setRuns(index, {{5, boldFont}, {20, tailFont}});
      store.insertScalar(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(c), model::xlCellTypeString, 15,
                         automation::VT_UI4, index);
    }
    store.insertNumber(static_cast<std::uint16_t>(r), 2, model::xlCellTypeFloat, 15, r % 11);
  }
  model::CWorksheet& sheet = book.Worksheets.at(0);
  const int formats = std::min(10000, std::max(1, rows / 5));
  for (int f = 0; f < formats; ++f) {
    auto first = static_cast<std::uint16_t>(f * 5);
    model::CConditionalFormat format;
    format.flags = static_cast<std::uint16_t>(1 | ((f + 1) & 0x7FFF) << 1);
    format.bound = {first, static_cast<std::uint16_t>(first + 4), 2, 2};
    format.ranges = {format.bound};
    model::CConditionalRule greater;
    greater.comparison = model::CConditionalRule::kGreater;
    greater.formula1 = {0x1E, 5, 0};  // 5
    greater.style.hasFont = true;
    greater.style.bold = 1;
    model::CConditionalRule formula;
    formula.type = model::CConditionalRule::kFormula;
    formula.formula1 = {0x4C, 0, 0, 0, 0xC0, 0x1E, 0, 0, 0x0D};  // the cell itself > 0, relative
    formula.style.hasFill = formula.style.patternSet = formula.style.backSet = true;
    formula.style.pattern = 1;
    formula.style.back = 13;
    format.rules = {greater, formula};
    sheet.ConditionalFormats.push_back(std::move(format));
  }
}

bool write(CWorkbook& book, const std::filesystem::path& path) {
  book.FileName = path.string();
  book.FileFormat = 7;
  if (!biff::BiffWriter(book).WriteWorkbook()) {
    std::fprintf(stderr, "make_workbooks: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s %ju bytes\n", path.c_str(), static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
  return true;
}

template <class Fill>
bool make(const std::filesystem::path& path, Fill fill) {
  CWorkbook book;
  book.InitContent();
  fill(book);
  return write(book, path);
}

}  // namespace

int main(int argc, char** argv) {
  // An option is no folder name: "--help" would otherwise become a folder of workbooks.
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_workbooks OUTDIR [SCALE_PERMILLE]\n");
    return argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") ? 0 : 2;
  }
  text::setAnsiCodePage(text::kUtf8CodePage);  // every character of the CJK texts is kept
  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  int permille = argc == 3 ? std::atoi(argv[2]) : 1000;
  auto rows = [permille](int base) { return std::max(1, std::min(65536, base * permille / 1000)); };
  bool ok = make(out / "numbers.xls", [&](CWorkbook& b) { numbers(b, 4, rows(50000), 10); }) &&
            make(out / "strings.xls", [&](CWorkbook& b) { strings(b, rows(50000)); }) &&
            make(out / "mixed.xls", [&](CWorkbook& b) { mixed(b, rows(50000)); }) &&
            make(out / "strings_cjk.xls", [&](CWorkbook& b) { cjkStrings(b, rows(50000)); }) &&
            make(out / "mixed4.xls", [&](CWorkbook& b) { mixed(b, rows(25000), 4); }) &&
            make(out / "rich.xls", [&](CWorkbook& b) { rich(b, rows(50000)); });
  if (ok && permille == 1000) ok = make(out / "big.xls", [&](CWorkbook& b) { numbers(b, 12, 60000, 14); });
  return ok ? 0 : 1;
}
