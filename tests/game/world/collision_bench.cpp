// The tree test under Shape::Collide on two bumpy sheets of 2,048 triangles each, beside testing
// every pair of their triangles (both sheets' triangles placed in one frame first, as a test
// without trees must at every call): once with the sheets a hair apart along their whole surface,
// where the brute force tests all 4 million pairs, and once crossing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/world/collision.h"

namespace collision_bench {

// 32 by 32 cells of two triangles give each sheet its 2,048 triangles, 6,144 vertices.
constexpr int kCells = 32;  // 32 x 32 cells, two triangles each

// Vertices come in triangle-list order, three per triangle. Cells are 0.25 wide, so a sheet spans
// 8 by 8 on x and z, with a wave of up to 0.4 around lift.
std::vector<V3d> BumpySheet(float lift) {
  std::vector<V3d> triangles;
  auto point = [lift](int i, int j) {
    const float x = 0.25f * static_cast<float>(i), z = 0.25f * static_cast<float>(j);
    return V3d{x, lift + 0.4f * std::sin(x * 1.3f) * std::cos(z * 0.9f), z};
  };
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      // Each cell is split along its (i+1, j) to (i, j+1) diagonal into two triangles.
      for (const V3d& p : {point(i, j), point(i + 1, j), point(i, j + 1), point(i + 1, j), point(i + 1, j + 1),
                           point(i, j + 1)}) {
        triangles.push_back(p);
      }
    }
  }
  return triangles;
}

// A turn of `turn` radians about y plus a translation; a turn of 0 gives the identity axes.
Matrix Placed(float turn, const V3d& pos) {
  Matrix m{};
  const float c = std::cos(turn), s = std::sin(turn);
  m.right = {c, 0, -s};
  m.up = {0, 1, 0};
  m.at = {s, 0, c};
  m.pos = pos;
  return m;
}

// Maps p through m as x * right + y * up + z * at + pos.
V3d Apply(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x, p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// Apart, sheet b is the same surface 0.02 higher in the same place, so the two never meet.
// Crossing, b is turned a quarter turn about y and moved 8 on z, which maps (x, y, z) to about (z,
// y, 8 - x): the same square with its bumps running the other way, so the surfaces cross. Both
// trees are built at scale 1 and freed with the pair.
struct Pair {
  std::vector<V3d> a, b;
  Matrix placeA, placeB;
  CollisionTree* treeA;
  CollisionTree* treeB;
  Pair(bool crossing)
      : a(BumpySheet(0.0f)), b(BumpySheet(crossing ? 0.0f : 0.02f)), placeA(Placed(0.0f, {0, 0, 0})),
        placeB(crossing ? Placed(1.5708f, {0, 0, 8}) : Placed(0.0f, {0, 0, 0})),
        treeA(CollisionTreeBuild(a.data(), static_cast<int32_t>(a.size() / 3), {1, 1, 1})),
        treeB(CollisionTreeBuild(b.data(), static_cast<int32_t>(b.size() / 3), {1, 1, 1})) {}
  ~Pair() {
    CollisionTreeFree(treeA);
    CollisionTreeFree(treeB);
  }
};

void ThroughTrees(benchmark::State& state, bool crossing) {
  Pair pair(crossing);
  // A tree that failed to build skips the run instead of timing a null.
  if (pair.treeA == nullptr || pair.treeB == nullptr) {
    state.SkipWithError("no trees");
    return;
  }
  bool touch = false;
  for (auto _ : state) {
    V3d contact{};
    // One tree-against-tree call per iteration; DoNotOptimize keeps the contact from being
    // discarded.
    touch = CollisionTreesCollide(*pair.treeA, pair.placeA, *pair.treeB, pair.placeB, &contact);
    benchmark::DoNotOptimize(contact);
  }
  // Only the last answer is checked: it must touch exactly when crossing.
  if (touch != crossing) state.SkipWithError("unexpected answer");
}

void EveryPair(benchmark::State& state, bool crossing) {
  Pair pair(crossing);
  bool touch = false;
  std::vector<V3d> a(pair.a.size()), b(pair.b.size());
  for (auto _ : state) {
    // Placing every vertex again each iteration charges the brute force with the transform work
    // each of its calls would need.
    for (size_t i = 0; i < a.size(); ++i) a[i] = Apply(pair.a[i], pair.placeA);
    for (size_t i = 0; i < b.size(); ++i) b[i] = Apply(pair.b[i], pair.placeB);
    touch = false;
    // The outer condition and the inner break end the search at the first meeting pair, so only
    // the apart case pays for every pair.
    for (size_t j = 0; j < b.size() && !touch; j += 3) {
      for (size_t i = 0; i < a.size(); i += 3) {
        if (TriTriIntersect(a[i], a[i + 1], a[i + 2], b[j], b[j + 1], b[j + 2])) {
          touch = true;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(touch);
  }
  if (touch != crossing) state.SkipWithError("unexpected answer");
}

void BM_CollideTreesApart(benchmark::State& state) { ThroughTrees(state, false); }
void BM_CollideEveryPairApart(benchmark::State& state) { EveryPair(state, false); }
void BM_CollideTreesCrossing(benchmark::State& state) { ThroughTrees(state, true); }
void BM_CollideEveryPairCrossing(benchmark::State& state) { EveryPair(state, true); }

// All four report in microseconds.
BENCHMARK(BM_CollideTreesApart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollideEveryPairApart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollideTreesCrossing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollideEveryPairCrossing)->Unit(benchmark::kMicrosecond);

}  // namespace collision_bench
