#include <benchmark/benchmark.h>

#include <vector>

#include "toolbox/tbarray.h"

namespace {

// Appends range(0) ints to a fresh array with the program's usual block size of 5.
void BM_TBArrayAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TBArray<int> a(0, 5);
    for (int i = 0; i < n; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TBArrayAppend)->Arg(100)->Arg(10000);

// The same with a block size of 64, to show what the block size costs.
void BM_TBArrayAppendBlock64(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TBArray<int> a(0, 64);
    for (int i = 0; i < n; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TBArrayAppendBlock64)->Arg(100)->Arg(10000);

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
