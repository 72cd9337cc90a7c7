// Refining 1,000 quad patches at level 8 (81 positions each) by forward differences, beside
// evaluating the same grid points directly from the Bernstein form. Forward differencing should
// be at least three times faster.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "facet/plugin/rppatch/rtbezpat.h"

namespace {

constexpr int32_t kPatches = 1000;
constexpr int32_t kLevel = 8;
constexpr int32_t kVertices = bezpatQuadVertices(kLevel);

struct Patches {
  std::vector<BezierNet> nets;
  std::vector<float> out;  // 3 floats a vertex
  Patches() : nets(kPatches), out(static_cast<size_t>(3 * kVertices * kPatches)) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (BezierNet& net : nets)
      for (BezierPoint& p : net.at) p = {value(random), value(random), value(random), 0.0f};
  }
};

Patches& patches() {
  static Patches p;
  return p;
}

void BM_BezierQuadForwardDifferences(benchmark::State& state) {
  Patches& p = patches();
  for (auto _ : state) {
    float* out = p.out.data();
    for (const BezierNet& net : p.nets) {
      patchexpander_QuadPatchVectors(out, 12, &net, kLevel);
      out += 3 * kVertices;
    }
    benchmark::DoNotOptimize(p.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPatches);
}
BENCHMARK(BM_BezierQuadForwardDifferences);

// P(s, t) = sum over m, n of B_m(t) B_n(s) G[n][m] at every grid point.
void BM_BezierQuadDirectEvaluation(benchmark::State& state) {
  Patches& p = patches();
  const float h = 1.0f / kLevel;
  for (auto _ : state) {
    float* out = p.out.data();
    for (const BezierNet& net : p.nets) {
      for (int32_t j = 0; j <= kLevel; ++j) {
        const float t = static_cast<float>(j) * h, u = 1.0f - t;
        const float bt[4] = {u * u * u, 3.0f * t * u * u, 3.0f * t * t * u, t * t * t};
        for (int32_t i = 0; i <= kLevel; ++i) {
          const float s = static_cast<float>(i) * h, v = 1.0f - s;
          const float bs[4] = {v * v * v, 3.0f * s * v * v, 3.0f * s * s * v, s * s * s};
          float x = 0.0f, y = 0.0f, z = 0.0f;
          for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n) {
              const float w = bt[m] * bs[n];
              const BezierPoint& g = net.at[4 * m + n];
              x += w * g.x;
              y += w * g.y;
              z += w * g.z;
            }
          out[0] = x;
          out[1] = y;
          out[2] = z;
          out += 3;
        }
      }
    }
    benchmark::DoNotOptimize(p.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPatches);
}
BENCHMARK(BM_BezierQuadDirectEvaluation);

}  // namespace
