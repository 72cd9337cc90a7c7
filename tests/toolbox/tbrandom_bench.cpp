/*
 * Times both random generators' raw Next, and Between called through a TBRandom pointer, reporting
 * draws per second for each.
 */
#include <benchmark/benchmark.h>

#include "toolbox/tbrandom.h"

namespace {

template <typename Generator>
void BM_Next(benchmark::State& state) {
  Generator r;
  r.DefaultSeed();
  for (auto _ : state) benchmark::DoNotOptimize(r.Next());
  state.SetItemsProcessed(state.iterations());
}

// Through the interface, as game code calls them.
template <typename Generator>
void BM_BetweenVirtual(benchmark::State& state) {
  Generator g;
  TBRandom* r = &g;
  // Hiding the pointer from the optimiser keeps the compiler from seeing the concrete type, so
  // Between stays a virtual call.
  benchmark::DoNotOptimize(r);
  for (auto _ : state) benchmark::DoNotOptimize(r->Between(1, 100));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Next<TBRandomAdditive>)->Name("TBRandomAdditive/Next");
BENCHMARK(BM_Next<TBRandomMultiplitive>)->Name("TBRandomMultiplitive/Next");
BENCHMARK(BM_BetweenVirtual<TBRandomAdditive>)->Name("TBRandomAdditive/Between");
BENCHMARK(BM_BetweenVirtual<TBRandomMultiplitive>)->Name("TBRandomMultiplitive/Between");

}  // namespace
