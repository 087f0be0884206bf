// Micro-benchmarks of the Access-like text order: building sort keys, which
// the ordered song selects do for every row and every text column of their
// order by, and comparing two texts directly.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "conversion/query/collation.h"

namespace ktvcat {
namespace {

// Song and singer names of the kinds a catalogue holds.
const std::vector<std::string>& SampleTexts() {
  static const std::vector<std::string> texts = {
      "月亮代表我的心", "Don't Stop Believin'",
      "夜空中最亮的星", "さくらんぼ",
      "사랑했지만",     "We Are the Champions",
      "后来",           "Rock-a-Bye Baby",
      "王菲",           "周杰倫",
      "Beyond",         "ABBA",
  };
  return texts;
}

// Argument: the database's sort order: 1033 General and 2052 Chinese PRC
// (Access's own keys, a table lookup per character), 1031 German (ICU's sort
// keys, as every sort order used before Access's keys).
void BM_AppendSortKey(benchmark::State& state) {
  Collation collation(static_cast<uint32_t>(state.range(0)));
  const std::vector<std::string>& texts = SampleTexts();
  std::string key;
  size_t i = 0;
  for (auto _ : state) {
    key.clear();
    collation.AppendSortKey(texts[i], &key);
    benchmark::DoNotOptimize(key.data());
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendSortKey)->Arg(1033)->Arg(2052)->Arg(1031);

void BM_Compare(benchmark::State& state) {
  Collation collation(static_cast<uint32_t>(state.range(0)));
  const std::vector<std::string>& texts = SampleTexts();
  size_t i = 0;
  for (auto _ : state) {
    size_t j = i + 1 == texts.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(collation.Compare(texts[i], texts[j]));
    i = j;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compare)->Arg(1033)->Arg(2052)->Arg(1031);

}  // namespace
}  // namespace ktvcat
