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

namespace {

// The default code page: UTF-8 by our own loops.
const std::u16string kMixedCjk = u"第123456号客户 北京市朝阳区 销售部";
const std::u16string kLongAscii = u"Customer 123456 / region 42 / account 987654 / open";

void BM_Utf16ToUtf8Cjk(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(65001);
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::utf16ToAnsi(kMixedCjk));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMixedCjk.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8Cjk);

void BM_Utf16ToUtf8Ascii(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(65001);
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::utf16ToAnsi(kLongAscii));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLongAscii.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8Ascii);

void BM_Utf8ToUtf16Cjk(benchmark::State& state) {
  qvorn::text::setAnsiCodePage(65001);
  std::string text = qvorn::text::utf16ToAnsi(kMixedCjk);
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::ansiToUtf16(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16Cjk);

void BM_Windows1252ToUtf16(benchmark::State& state) {
  std::string text = "Gr\xFC\xDF" "e aus K\xF6ln, caf\xE9 cr\xE8me br\xFBl\xE9" "e";
  for (auto _ : state) benchmark::DoNotOptimize(qvorn::text::codePageToUtf16(text, 1252));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Windows1252ToUtf16);

}  // namespace
