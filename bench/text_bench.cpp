// Text conversion costs: every string cell of a workbook crosses between UTF-16 and the
// ANSI code page at least once on reading and once on writing.

#include <benchmark/benchmark.h>

#include "platform/text/codepage.h"

namespace {

void BM_AsciiToUtf16(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(936);
  std::string text = "Quarterly revenue 2024";
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::ansiToUtf16(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsciiToUtf16);

void BM_GbkToUtf16(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(936);
  std::string text = qvorn::text::utf16ToAnsi(u"第一季度销售收入合计");
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::ansiToUtf16(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GbkToUtf16);

void BM_Utf16ToGbk(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(936);
  std::u16string text = u"第一季度销售收入合计";
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::utf16ToAnsi(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utf16ToGbk);

}  // namespace
