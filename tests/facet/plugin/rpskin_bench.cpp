// Blending 10,000 skinned vertices with normals into 24-byte vertices through
// one bone, one, two and four weights, in both forms, beside transforming the
// same positions and normals by one matrix. The two-weight blend should cost at
// most 2.5 times the single transform of points and vectors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "facet/bench_engine.h"
#include "facet/core/bavector.h"
#include "facet/plugin/rpskin.h"

namespace {

// Ten thousand vertices at a 24-byte stride fill 240,000 bytes of output per call; every case and
// the transform benchmark use the same count.
constexpr int32_t kSkinVertices = 10000;
// Bone slots take i modulo this and the next three modulo it, so every packed index stays between
// 0 and 31.
constexpr int32_t kBones = 32;

// Inputs built once for every benchmark. standard and rows hold the same 32 bones, as Matrix for
// the four-wide routines and as SkinRows for the plain ones, while points and vectors only receive
// the one-matrix transforms.
struct Scene {
  std::vector<V3d> positions, normals;
  std::vector<MatrixWeights> one, two, four;
  std::vector<uint32_t> indices;
  std::vector<Matrix> standard;
  std::vector<SkinRows> rows;
  std::vector<float> out;  // 6 floats per vertex
  std::vector<V3d> points, vectors;

  Scene() : standard(kBones), rows(kBones), out(6 * kSkinVertices), points(kSkinVertices), vectors(kSkinVertices) {
    for (int32_t i = 0; i < kSkinVertices; ++i) {
      const float f = static_cast<float>(i);
      positions.push_back({std::sin(f), std::cos(0.3f * f), 0.001f * f});
      normals.push_back({0.0f, std::sin(0.7f * f), std::cos(0.7f * f)});
      one.push_back({1, 0, 0, 0});
      two.push_back({0.75f, 0.25f, 0, 0});
      four.push_back({0.4f, 0.3f, 0.2f, 0.1f});
      const auto b = static_cast<uint32_t>(i % kBones);
      // Packs four bone indices a byte each, with slot 0 in the low byte. Shift binds tighter than
      // or, so for i = 31 this gives 31 | 0 << 8 | 1 << 16 | 2 << 24 = 0x0201001F.
      indices.push_back(b | ((b + 1) % kBones) << 8 | ((b + 2) % kBones) << 16 | ((b + 3) % kBones) << 24);
    }
    for (int32_t b = 0; b < kBones; ++b) {
      // A turn about z and a move, made by hand: the engine need not be started.
      Matrix& m = standard[static_cast<size_t>(b)];
      const float a = 0.2f * static_cast<float>(b);
      // Clears every field first, so flags and any field not set below hold zero.
      m = {};
      m.right = {std::cos(a), std::sin(a), 0.0f};
      m.up = {-std::sin(a), std::cos(a), 0.0f};
      m.at = {0.0f, 0.0f, 1.0f};
      m.pos = {0.1f * static_cast<float>(b), 1.0f, -2.0f};
      // Transposes the axes into rows: row r holds component r of right, up, at and pos, so the
      // translation ends in column 3.
      const V3d* axes[4] = {&m.right, &m.up, &m.at, &m.pos};
      for (int c = 0; c < 4; ++c) {
        rows[static_cast<size_t>(b)].row[0][c] = axes[c]->x;
        rows[static_cast<size_t>(b)].row[1][c] = axes[c]->y;
        rows[static_cast<size_t>(b)].row[2][c] = axes[c]->z;
      }
    }
  }
};

// Built on the first call and shared by both benchmarks, so its set-up stays outside every timed
// loop.
Scene& scene() {
  static Scene s;
  return s;
}

enum Case { SingleBone, OneWeight, TwoWeights, FourWeights };

// Positions and normals go interleaved into out: a position at byte 0 of each 24-byte vertex and
// its normal at byte 12, which is why n starts three floats in.
void blend(Scene& s, Case c, bool wide) {
  float* p = s.out.data();
  float* n = p + 3;
  const V3d* in = s.positions.data();
  const V3d* inN = s.normals.data();
  if (wide) {
    switch (c) {
      // The single-matrix forms take bone 0 only and read no indices or weights.
      case SingleBone: ssematbl_TransformSingleMatrix(kSkinVertices, &s.standard[0], p, in, n, inN, 24); break;
      case OneWeight: ssematbl_BlendOneWeight(kSkinVertices, s.indices.data(), s.standard.data(), p, in, n, inN, 24); break;
      case TwoWeights:
        ssematbl_BlendTwoWeights(kSkinVertices, s.two.data(), s.indices.data(), s.standard.data(), p, in, n, inN, 24);
        break;
      case FourWeights:
        ssematbl_BlendFourWeights(kSkinVertices, s.four.data(), s.indices.data(), s.standard.data(), p, in, n, inN, 24);
        break;
    }
    return;
  }
  switch (c) {
    case SingleBone: skind3d8_TransformSingleMatrix(kSkinVertices, &s.rows[0], p, in, n, inN, 24); break;
    case OneWeight: skind3d8_BlendOneWeight(kSkinVertices, s.indices.data(), s.rows.data(), p, in, n, inN, 24); break;
    case TwoWeights:
      skind3d8_BlendTwoWeights(kSkinVertices, s.two.data(), s.indices.data(), s.rows.data(), p, in, n, inN, 24);
      break;
    case FourWeights:
      skind3d8_BlendFourWeights(kSkinVertices, s.four.data(), s.indices.data(), s.rows.data(), p, in, n, inN, 24);
      break;
  }
}

// Arguments: the case, then 1 for the four-wide form, 0 for the plain one.
void BM_SkinBlend(benchmark::State& state) {
  Scene& s = scene();
  const auto c = static_cast<Case>(state.range(0));
  const bool wide = state.range(1) != 0;
  for (auto _ : state) {
    blend(s, c, wide);
    // Marks out as read and memory as changed, so the blended writes cannot be dropped from the
    // loop.
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  // Counting vertices rather than calls lets the eight cases and the one-matrix transform be
  // compared directly.
  state.SetItemsProcessed(state.iterations() * kSkinVertices);
}
// The product yields eight runs: each case in both forms.
BENCHMARK(BM_SkinBlend)
    ->ArgNames({"case", "wide"})
    ->ArgsProduct({{SingleBone, OneWeight, TwoWeights, FourWeights}, {0, 1}});

// Arguments: 0 points, 1 vectors, 2 both (what a blend with normals does).
void BM_SkinTransformByOneMatrix(benchmark::State& state) {
  // The bavector transforms need a running engine, unlike the scene's hand-built matrices; without
  // one the run is skipped.
  bench::Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  Scene& s = scene();
  for (auto _ : state) {
    // Argument 0 runs points only, 1 vectors only and 2 both, from these two tests of the same
    // value.
    if (state.range(0) != 1) bavector_TransformPoints(s.points.data(), s.positions.data(), kSkinVertices, &s.standard[0]);
    if (state.range(0) != 0) bavector_TransformVectors(s.vectors.data(), s.normals.data(), kSkinVertices, &s.standard[0]);
    benchmark::DoNotOptimize(s.points.data());
    benchmark::DoNotOptimize(s.vectors.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSkinVertices);
}
BENCHMARK(BM_SkinTransformByOneMatrix)->ArgName("what")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
