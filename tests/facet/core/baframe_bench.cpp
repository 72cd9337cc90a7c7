/*
 * Measures one synchronisation of dirty frames in a 1,000-frame tree. The engine starts, the tree
 * is built and synchronised once, then each iteration translates every tenth frame and
 * synchronises again.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "facet/bench_engine.h"
#include "facet/core/baframe.h"

namespace {

// A 1,000-frame hierarchy (each frame under frame i / 4), of which 100 frames
// change between two synchronisations.
void BM_FacetSync1000FramesTenPercentDirty(benchmark::State& state) {
  bench::Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  std::vector<Frame*> frames(1000);
  for (Frame*& f : frames) f = baframe_Create();
  for (size_t i = 1; i < frames.size(); ++i) baframe_AddChild(frames[(i - 1) / 4], frames[i]);
  // The first sync runs outside the timed loop, so every iteration starts from a synchronised
  // tree.
  basync_SyncDirtyFrames();
  const V3d step = {0.01f, 0.0f, 0.0f};
  for (auto _ : state) {
    for (size_t i = 0; i < frames.size(); i += 10) baframe_Translate(frames[i], &step, COMBINE_POSTCONCAT);
    basync_SyncDirtyFrames();
    // Reading the last frame's matrix keeps the compiler from dropping the work.
    benchmark::DoNotOptimize(frames.back()->ltm.pos.x);
  }
  baframe_DestroyHierarchy(frames[0]);
}
BENCHMARK(BM_FacetSync1000FramesTenPercentDirty);

}  // namespace
