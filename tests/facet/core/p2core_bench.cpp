#include <benchmark/benchmark.h>

#include "facet/bench_engine.h"
// The pipeline tests' node definitions, shared so both run the same nodes.
#include "facet/core/pipeline_fixture.cpp"

namespace {

// Make -> Pass -> Sink, one packet per execution, 10,000 executions an iteration.
void BM_FacetThreeNodePipeline10000Packets(benchmark::State& state) {
  bench::Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  Pipeline* pipeline = p2core_PipelineCreate();
  bapipe_PipelineLock(pipeline);
  bapipe_PipelineAddFragment(pipeline, nullptr, &pipetest::make, &pipetest::pass, &pipetest::sink, nullptr);
  if (bapipe_PipelineUnlock(pipeline) == nullptr) {
    state.SkipWithError("pipeline did not unlock");
    return;
  }
  for (auto _ : state) {
    for (int packet = 0; packet < 10000; ++packet) p2core_PipelineExecute(pipeline, nullptr, 1);
    benchmark::DoNotOptimize(pipetest::counts.sinkSum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  p2core_PipelineDestroy(pipeline);
}
BENCHMARK(BM_FacetThreeNodePipeline10000Packets)->Unit(benchmark::kMillisecond);

}  // namespace
