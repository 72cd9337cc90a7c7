#include <benchmark/benchmark.h>

#include <vector>

#include "toolbox/tbarray.h"

namespace {

// Appends range(0) ints to a fresh array with block size range(1): 5 is the program's usual size,
// 64 shows what the block size costs.
void BM_TBArrayAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  for (auto _ : state) {
    TBArray<int> a(0, block);
    for (int i = 0; i < n; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TBArrayAppend)->ArgsProduct({{100, 10000}, {5, 64}});

// std::vector as a yardstick.
void BM_StdVectorPushBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(100)->Arg(10000);

}  // namespace
