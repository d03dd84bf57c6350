// Cell store and shared string costs: cells are the bulk of every workbook.
//
// Layouts: "dense" sheets of rows with 10 or 50 consecutive columns, as real sheets are
// (10 million such cells take several sheets of 65,536 rows), and "sparse" sheets with
// cells scattered over every position. Each case reports cells per second, and the
// insert cases the heap bytes per cell, the tables included (from the allocator's own
// count).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/shared_string_table.h"
#include "model/cell_store.h"

namespace {

using qvorn::model::CCellStore;

struct Position {
  std::uint16_t sheet;
  std::uint16_t row;
  std::uint8_t col;
};

std::vector<Position> layout(std::int64_t cells, int width) {
  std::vector<Position> out;
  out.reserve(static_cast<size_t>(cells));
  if (width > 0) {
    // Dense: rows of `width` columns, the next sheet once a sheet's rows are used up.
    for (std::int64_t i = 0; i < cells; ++i) {
      std::int64_t rowIndex = i / width;
      out.push_back({static_cast<std::uint16_t>(rowIndex / 65536), static_cast<std::uint16_t>(rowIndex % 65536),
                     static_cast<std::uint8_t>(i % width)});
    }
  } else {
    // Sparse: scattered positions, at most one per slot, in row order as a file gives them.
    std::mt19937 random(7);
    std::vector<std::uint32_t> slots(65536u * 256u);
    for (std::uint32_t i = 0; i < slots.size(); ++i) slots[i] = i;
    std::shuffle(slots.begin(), slots.end(), random);
    slots.resize(static_cast<size_t>(cells));
    std::sort(slots.begin(), slots.end());
    for (std::uint32_t s : slots) {
      out.push_back({0, static_cast<std::uint16_t>(s >> 8), static_cast<std::uint8_t>(s & 0xFF)});
    }
  }
  return out;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

using Sheets = std::vector<std::unique_ptr<CCellStore>>;

Sheets fill(const std::vector<Position>& cells) {
  Sheets sheets;
  double value = 0;
  for (const Position& p : cells) {
    while (sheets.size() <= p.sheet) sheets.push_back(std::make_unique<CCellStore>());
    sheets[p.sheet]->insertNumber(p.row, p.col, 3, 15, value += 1);
  }
  return sheets;
}

void BM_Insert(benchmark::State& state) {
  auto cells = layout(state.range(0), static_cast<int>(state.range(1)));
  double bytesPerCell = 0;
  for (auto _ : state) {
    std::size_t before = heapInUse();
    Sheets sheets = fill(cells);
    state.PauseTiming();
    bytesPerCell = static_cast<double>(heapInUse() - before) / static_cast<double>(cells.size());
    sheets.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes_per_cell"] = bytesPerCell;
}

// Lookups in the order a host walks a sheet (row by row), and in random order, where
// every lookup misses the processor's caches.
void BM_Lookup(benchmark::State& state) {
  auto cells = layout(state.range(0), static_cast<int>(state.range(1)));
  Sheets sheets = fill(cells);
  std::vector<Position> order = cells;
  if (state.range(2)) std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const Position& p : order) sum += sheets[p.sheet]->lookup(p.row, p.col)->valueBits();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Iterate(benchmark::State& state) {
  auto cells = layout(state.range(0), static_cast<int>(state.range(1)));
  Sheets sheets = fill(cells);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const auto& store : sheets) {
      for (qvorn::model::CellView v : *store) sum += v.valueBits() + v.col();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void layouts(benchmark::internal::Benchmark* b) {
  for (std::int64_t cells : {1'000'000, 10'000'000}) {
    for (std::int64_t width : {10, 50, 0}) b->Args({cells, width});
  }
  b->ArgNames({"cells", "width"})->Unit(benchmark::kMillisecond);
}

void lookups(benchmark::internal::Benchmark* b) {
  for (std::int64_t cells : {1'000'000, 10'000'000}) {
    for (std::int64_t width : {10, 50, 0}) {
      for (std::int64_t shuffled : {0, 1}) b->Args({cells, width, shuffled});
    }
  }
  b->ArgNames({"cells", "width", "random"})->Unit(benchmark::kMillisecond);
}

void BM_ForEachCell(benchmark::State& state) {
  auto cells = layout(state.range(0), static_cast<int>(state.range(1)));
  Sheets sheets = fill(cells);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const auto& store : sheets) {
      store->forEachCell([&](const qvorn::model::CellView& v) { sum += v.valueBits() + v.col(); });
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Insert)->Apply(layouts);
BENCHMARK(BM_ForEachCell)->Apply(layouts);
BENCHMARK(BM_Lookup)->Apply(lookups);
BENCHMARK(BM_Iterate)->Apply(layouts);

// Find-or-add of 1 million texts: all distinct, or 1,000 distinct repeated.
void BM_SharedStrings(benchmark::State& state) {
  const std::int64_t distinct = state.range(0);
  std::vector<std::string> texts;
  texts.reserve(1'000'000);
  for (std::int64_t i = 0; i < 1'000'000; ++i) texts.push_back("Customer " + std::to_string(i % distinct));
  for (auto _ : state) {
    qvorn::SharedStringTable table;
    for (const std::string& t : texts) benchmark::DoNotOptimize(table.findOrAdd(t));
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_SharedStrings)->Arg(1'000'000)->Arg(1'000)->ArgName("distinct")->Unit(benchmark::kMillisecond);

}  // namespace
