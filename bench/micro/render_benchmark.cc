// Micro-benchmarks of rendering decoded Access values as the copiers' text:
// the per-value cost that every copied column pays.

#include <benchmark/benchmark.h>

#include <string>

#include "conversion/access/render.h"
#include "conversion/access/value.h"

namespace ktvcat {
namespace {

// Leaves the payload to the caller, who must fill the field that suits the type: integer, real or
// bytes. BM_RenderNull bypasses this helper because is_null is cleared here.
Value MakeValue(ColumnType type) {
  Value value;
  value.type = type;
  value.is_null = false;
  return value;
}

// One string serves all iterations: clear() keeps its capacity in the common standard libraries,
// so the loop times the rendering and not an allocation per value.
void RenderLoop(benchmark::State& state, const Value& value) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendRenderedValue(value, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RenderInteger(benchmark::State& state) {
  Value value = MakeValue(ColumnType::kLongInteger);
  value.integer = 1234567;
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderInteger);

void BM_RenderDateTime(benchmark::State& state) {
  Value value = MakeValue(ColumnType::kDateTime);
  // Access counts days from 1899-12-30: 45123 is 2023-07-16, and 0.5421875 of a day is 46845
  // seconds, so the time is 13:00:45.
  value.real = 45123.5421875;  // a date with a time of day
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderDateTime);

void BM_RenderDouble(benchmark::State& state) {
  Value value = MakeValue(ColumnType::kDouble);
  value.real = 3.14159265358979;
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderDouble);

void BM_RenderCurrency(benchmark::State& state) {
  Value value = MakeValue(ColumnType::kCurrency);
  // Access stores currency as a count of ten-thousandths, so 123450 stands for 12.345.
  value.integer = 123450;
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderCurrency);

void BM_RenderChineseText(benchmark::State& state) {
  static const std::string kText = "月亮代表我的心 (鄧麗君 經典版)";
  Value value = MakeValue(ColumnType::kText);
  value.bytes = kText;
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderChineseText);

void BM_RenderNull(benchmark::State& state) {
  Value value;
  value.type = ColumnType::kText;
  RenderLoop(state, value);
}
BENCHMARK(BM_RenderNull);

}  // namespace
}  // namespace ktvcat
