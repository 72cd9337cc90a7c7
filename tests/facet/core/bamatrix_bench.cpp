/*
 * Benchmarks the matrix product and the batch point transform, each inside a started engine; if
 * the engine fails to start, the benchmark is skipped with an error. Each timed loop writes into a
 * destination allocated before the loop.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "facet/bench_engine.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"

namespace {

// Rotating about a tilted axis and then post-concatenating a translation fills every row, so
// neither operand is the identity matrix that Multiply can copy instead of compute.
Matrix rotated(float degrees) {
  Matrix m;
  bamatrix_SetIdentity(&m);
  const V3d axis = {0.3f, 1.0f, 0.2f};
  const V3d t = {1.0f, 2.0f, 3.0f};
  bamatrix_Rotate(&m, &axis, degrees, COMBINE_REPLACE);
  bamatrix_Translate(&m, &t, COMBINE_POSTCONCAT);
  return m;
}

void BM_FacetMatrixMultiply(benchmark::State& state) {
  bench::Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  const Matrix a = rotated(30.0f);
  const Matrix b = rotated(75.0f);
  Matrix out;
  for (auto _ : state) {
    bamatrix_Multiply(&out, &a, &b);
    // The inputs never change between iterations, so DoNotOptimize and ClobberMemory stop the
    // compiler from hoisting or discarding the product.
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FacetMatrixMultiply);

void BM_FacetTransform1000Points(benchmark::State& state) {
  bench::Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  const Matrix m = rotated(40.0f);
  std::vector<V3d> src(1000);
  std::vector<V3d> dst(1000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = {float(i), float(i % 7), float(i % 13)};
  for (auto _ : state) {
    bavector_TransformPoints(dst.data(), src.data(), 1000, &m);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  // Counting 1000 points per iteration makes the report show points per second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FacetTransform1000Points);

}  // namespace
