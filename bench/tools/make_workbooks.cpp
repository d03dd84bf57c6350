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
//   drawings.xls 200 pictures (four distinct PNG images) and 50 charts (three series each
//                over the sheet's cells) on 5 sheets of data
// SCALE, in thousandths, multiplies the rows of every sheet (for the scaling runs; the
// big workbook is written only at full scale):
//   make_workbooks OUTDIR [SCALE_PERMILLE]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "biff/biff_writer.h"
#include "model/chart.h"
#include "model/conditional_format.h"
#include "model/drawing.h"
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

// --- Drawings

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A real PNG file of size × size RGB pixels, a gradient tinted by `tint`.
std::vector<std::uint8_t> png(int size, std::uint32_t tint) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      raw.push_back(static_cast<std::uint8_t>(((tint >> 16) & 0xFF) ^ (x * 255 / size)));
      raw.push_back(static_cast<std::uint8_t>(((tint >> 8) & 0xFF) ^ (y * 255 / size)));
      raw.push_back(static_cast<std::uint8_t>((tint & 0xFF) ^ ((x + y) * 127 / size)));
    }
  }
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(length);
  if (compress2(z.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
  z.resize(length);
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(size));
  put32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, not interlaced
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", z);
  chunk(file, "IEND", {});
  return file;
}

// tArea3d over rows first..last (0-based) of one column, absolute, on EXTERNSHEET entry `span`.
std::vector<std::uint8_t> columnArea(std::uint16_t span, std::uint16_t first, std::uint16_t last, std::uint16_t col) {
  return {0x3B, static_cast<std::uint8_t>(span), static_cast<std::uint8_t>(span >> 8), static_cast<std::uint8_t>(first),
          static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(last >> 8),
          static_cast<std::uint8_t>(col), 0, static_cast<std::uint8_t>(col), 0};
}

// Chart k over its sheet's block of data: a category column and three value columns of
// `points` rows, alternately columns and lines, with axes and a legend.
model::CChart chartOver(int k, std::uint16_t span, std::uint16_t firstRow, int points) {
  model::CChart chart;
  model::CChartGroup group;
  group.type = k % 2 == 0 ? model::ChartType::Bar : model::ChartType::Line;
  chart.groups.push_back(group);
  model::CChartAxis category, value;
  value.kind = model::ChartAxisKind::Value;
  value.majorGridlines = true;
  chart.axes = {category, value};
  chart.legend.present = true;
  chart.title.present = true;
  chart.title.text = "Chart " + std::to_string(k + 1);
  auto last = static_cast<std::uint16_t>(firstRow + points - 1);
  for (std::uint16_t s = 0; s < 3; ++s) {
    model::CChartSeries series;
    series.name.present = true;
    series.name.text = "Series " + std::to_string(s + 1);
    series.values = columnArea(span, firstRow, last, static_cast<std::uint16_t>(1 + s));
    series.categories = columnArea(span, firstRow, last, 0);
    series.valueCount = series.categoryCount = static_cast<std::uint16_t>(points);
    series.plotOrder = s;
    chart.series.push_back(std::move(series));
  }
  return chart;
}

void drawings(CWorkbook& book, int pictures, int charts) {
  const int sheets = 5, points = 12;
  const std::uint32_t tints[] = {0x000000, 0xFF8000, 0x20A0FF, 0x80FF40};
  for (std::uint32_t tint : tints) book.Pictures.images.push_back({model::ImageFormat::Png, png(64, tint)});
  model::FormulaLinks& links = *book.formulaLinks;
  links.books.push_back({model::ExternalBook::Kind::Self, "", {}, {}});
  const int chartsPerSheet = charts / sheets, picturesPerSheet = pictures / sheets;
  for (int s = 0; s < sheets; ++s) {
    model::CCellStore& store = addSheet(book, s);
    links.sheetNames.push_back("Sheet" + std::to_string(s + 1));
    links.sheetSpans.push_back({0, static_cast<std::int16_t>(s), static_cast<std::int16_t>(s)});
    model::CWorksheet& sheet = book.Worksheets.at(s);
    // One block of data for each chart: categories in A, three series in B..D.
    for (int c = 0; c < chartsPerSheet; ++c) {
      for (int p = 0; p < points; ++p) {
        auto row = static_cast<std::uint16_t>(c * (points + 2) + p);
        store.insertNumber(row, 0, model::xlCellTypeFloat, 15, 2000 + p);
        for (std::uint8_t col = 1; col <= 3; ++col) {
          store.insertNumber(row, col, model::xlCellTypeFloat, 15, numberAt(s, row, col) - 10 * p);
        }
      }
    }
    // Charts in columns F..M, a block of rows each; pictures in a grid from column O.
    for (int c = 0; c < chartsPerSheet; ++c) {
      auto firstRow = static_cast<std::uint16_t>(c * (points + 2));
      sheet.Charts.push_back(chartOver(s * chartsPerSheet + c, static_cast<std::uint16_t>(s), firstRow, points));
      model::CDrawingObject chart;
      chart.kind = model::DrawingKind::Chart;
      chart.chart = static_cast<std::uint32_t>(c);
      chart.name = u"Chart " + text::utf8ToUtf16(std::to_string(c + 1));
      chart.anchor = {{5, 0, firstRow, 0}, {13, 0, static_cast<std::uint32_t>(firstRow + points + 1), 0}, true, true};
      sheet.Drawing.objects.push_back(chart);
    }
    for (int p = 0; p < picturesPerSheet; ++p) {
      model::CDrawingObject picture;
      picture.kind = model::DrawingKind::Picture;
      picture.picture = static_cast<std::uint32_t>((s + p) % std::size(tints));
      auto col = static_cast<std::uint16_t>(14 + (p % 8) * 2);
      auto row = static_cast<std::uint32_t>((p / 8) * 4);
      picture.anchor = {{col, 0, row, 0}, {static_cast<std::uint16_t>(col + 1), 512, row + 3, 128}, true, false};
      picture.name = u"Picture " + text::utf8ToUtf16(std::to_string(p + 1));
      sheet.Drawing.objects.push_back(picture);
    }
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
            make(out / "rich.xls", [&](CWorkbook& b) { rich(b, rows(50000)); }) &&
            make(out / "drawings.xls", [&](CWorkbook& b) { drawings(b, 200, 50); });
  if (ok && permille == 1000) ok = make(out / "big.xls", [&](CWorkbook& b) { numbers(b, 12, 60000, 14); });
  return ok ? 0 : 1;
}
