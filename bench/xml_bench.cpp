// SpreadsheetML output of the "mixed" workbook: 50,000 rows by 20 columns of numbers,
// integers, texts (ASCII and Chinese, many repeated), booleans, errors, formula results
// and blanks, about 50 cell formats, a row format every 10 rows and a merged range every
// 100 rows.
//
// Cases: the whole document as UTF-16 (WriteXML's answer) and streamed as UTF-8 to a
// file (what `qvorn xml -o` does). Each reports its output rate in bytes of the text it
// produces, and peak_over_output: the most heap the write held at once (this program
// counts every allocation) divided by the size of that output.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "model/workbook.h"
#include "heap_counter.h"
#include "model/cells.h"
#include "platform/text/codepage.h"
#include "xml/xml_sheet_writer.h"

namespace {

using namespace qvorn;
using automation::Variant;

constexpr int kRows = 50000;
constexpr int kCols = 20;

void addFormats(CWorkbook& workbook) {
  for (int i = 0; i < 6; ++i) {
    model::CXFont font;
    font.Name = i % 2 ? "Arial" : "Times New Roman";
    font.Height = (9 + i) * model::kTwipsPerPoint;
    font.ColorIndex = 8 + i * 3;
    workbook.XFonts.append(font);
  }
  const char* numberFormats[] = {"0.00", "#,##0", "yyyy-mm-dd", "0.0%", "[Red]-#,##0.00", "@"};
  for (int i = 0; i < 30; ++i) {
    model::CXFormat format;
    format.FontIndex = i % 13;
    format.NumberFormatIndex = i % 7 == 0 ? 0 : 176 + i % 6;
    format.HorizAlignment = static_cast<std::uint8_t>(i % 8);
    format.VertAlignment = static_cast<std::uint8_t>(i % 5);
    if (i % 3 == 0) format.Borders[model::xlEdgeBottom] = {8 + i, static_cast<std::uint8_t>(1 + i % 13)};
    if (i % 4 == 0) format.Borders[model::xlEdgeLeft] = {64, 1};
    if (i % 5 == 0) format.Interior = {static_cast<std::uint8_t>(1 + i % 18), 10 + i, 64};
    workbook.CellFormats.append(format);
  }
  for (int i = 0; i < 6; ++i) workbook.NumberFormats.setFormatAt(176 + i, numberFormats[i]);
}

// The mixed workbook, built once.
CWorkbook& mixedWorkbook() {
  static CWorkbook* workbook = [] {
    text::setAnsiCodePage(text::kDefaultAnsiCodePage);
    auto* book = new CWorkbook;
    book->InitContent();
    addFormats(*book);
    model::CWorksheet sheet;
    sheet.Name = "Mixed";
    for (int c = 0; c < kCols; ++c) {
      model::CColumnFormat column;
      column.FirstCol = column.LastCol = c;
      column.Width = 8 + c % 5;
      sheet.ColumnFormats.append(column);
    }
    model::CWorksheet& mixed = book->Worksheets.at(book->Worksheets.append(std::move(sheet)));
    std::vector<std::uint32_t> texts;
    for (int i = 0; i < 5000; ++i) {
      std::string text = i % 4 == 0 ? text::utf16ToAnsi(u"客户名称 ") + std::to_string(i) : "Item & part " + std::to_string(i);
      texts.push_back(book->strings().findOrAdd(text));
    }
    std::mt19937 random(42);
    std::uniform_real_distribution<double> amount(-1e6, 1e6);
    model::CCellStore& store = mixed.Cells.store;
    for (int r = 0; r < kRows; ++r) {
      auto row = static_cast<std::uint16_t>(r);
      if (r % 10 == 0) {
        model::CRowFormat format;
        format.Row = row;
        format.Height = 14.25 + r % 3;
        mixed.RowFormats.append(format);
      }
      if (r % 100 == 0) {
        mixed.MergedCells.append({.Key = "", .FirstRow = r, .FirstCol = 17, .LastRow = r + 1, .LastCol = 19});
      }
      for (int c = 0; c < kCols; ++c) {
        auto col = static_cast<std::uint8_t>(c);
        std::int32_t format = (r * 7 + c * 3) % 10 == 0 ? 15 : 21 + (r + c) % 30;
        switch (c % 10) {
          case 0:
          case 1:
          case 2: store.insertNumber(row, col, model::xlCellTypeFloat, format, amount(random)); break;
          case 3: store.insertNumber(row, col, model::xlCellTypeFloat, format, 38000 + r % 3000); break;
          case 4:
          case 5:
          case 6:
            store.insertScalar(row, col, model::xlCellTypeString, format, automation::VT_UI4,
                               texts[random() % texts.size()]);
            break;
          case 7: store.insertScalar(row, col, model::xlCellTypeInteger, format, automation::VT_UI2, random() % 65536); break;
          case 8:
            store.insertScalar(row, col, r % 50 == 0 ? model::xlCellTypeError : model::xlCellTypeBoolean, format,
                               r % 50 == 0 ? automation::VT_UI1 : automation::VT_BOOL, r % 50 == 0 ? 7 : r % 2);
            break;
          default:
            if (r % 3 == 0) {
              store.insertScalar(row, col, model::xlCellTypeBlank, format, automation::VT_EMPTY, 0);
            } else {
              store.insertNumber(row, col, model::xlCellTypeNumberFormula, format, r * 0.5);
            }
        }
      }
    }
    return book;
  }();
  return *workbook;
}

xml::XmlEnvironment fixedEnvironment() {
  xml::XmlEnvironment environment;
  environment.created = 1089882300;
  return environment;
}

void reportOutput(benchmark::State& state, std::size_t bytes, std::size_t peak) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_over_output"] = static_cast<double>(peak) / static_cast<double>(bytes);
}

void BM_WriteXmlUtf16(benchmark::State& state) {
  CWorkbook& workbook = mixedWorkbook();
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    std::u16string text;
    peak = std::max(peak, bench::peakHeapOf([&] { text = xml::XmlSheetWriter(workbook, fixedEnvironment()).toUtf16(); }));
    bytes = text.size() * sizeof(char16_t);
    benchmark::DoNotOptimize(text.data());
  }
  reportOutput(state, bytes, peak);
}
BENCHMARK(BM_WriteXmlUtf16)->Unit(benchmark::kMillisecond);

void BM_WriteXmlUtf8ToFile(benchmark::State& state) {
  CWorkbook& workbook = mixedWorkbook();
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();
    peak = std::max(peak, bench::peakHeapOf([&] {
      xmldom::FileSink sink(file);
      xml::XmlSheetWriter(workbook, fixedEnvironment()).write(sink);
      std::fflush(file);
    }));
    bytes = static_cast<std::size_t>(std::ftell(file));
    std::fclose(file);
  }
  reportOutput(state, bytes, peak);
}
BENCHMARK(BM_WriteXmlUtf8ToFile)->Unit(benchmark::kMillisecond);

}  // namespace
