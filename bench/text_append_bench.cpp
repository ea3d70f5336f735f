// Building a text one character at a time: the block grows in place through
// the memory manager, so the cost per character stays flat as the text grows.
#include <benchmark/benchmark.h>

#include "values/text.h"

namespace {

void BM_AppendChar(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    zk::Text t;
    for (int i = 0; i < n; ++i) t.append_char(char('a' + i % 26));
    benchmark::DoNotOptimize(t.data());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendChar)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

// The same through a shared text: only the first append copies.
void BM_AppendCharAfterShare(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    zk::Text t("seed", 4);
    zk::Text keep = t;
    for (int i = 0; i < n; ++i) t.append_char('x');
    benchmark::DoNotOptimize(keep.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AppendCharAfterShare)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

}  // namespace
