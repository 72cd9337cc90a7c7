/*
 * Benchmarks the cost of updating 100 hierarchies of 40 nodes per iteration, with and without
 * advancing the animation time by a sixtieth of a second first. They run against a floor benchmark
 * that only multiplies ready-made local matrices by their parents' world matrices. All three build
 * the same body shape from HANIM_PUSH and HANIM_POP flags and count one item per node per
 * hierarchy, so their item rates can be compared directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim.h"
#include "tools/animwriter/animwriter.h"

namespace {

constexpr int32_t kNodes = 40;
constexpr int32_t kHierarchies = 100;
// Five rounds at 0.25 s apart span 0 to 1.0 s, which is the duration given to the animation.
constexpr int32_t kRounds = 5;  // keyframes per node, a quarter second apart

// A body of 40 nodes: a root and four limbs of 10, 10, 10 and 9 nodes.
std::vector<uint32_t> bodyFlags() {
  // Limbs start at nodes 1, 11, 21 and 31. Push flags go on 1, 11 and 21, and pop flags on 10, 20,
  // 30 and 39. The last limb pushes nothing because no limb follows it, so its pop at node 39
  // leaves the stack empty.
  std::vector<uint32_t> flags(kNodes, 0);
  int32_t first = 1;
  for (int32_t limb = 0; limb < 4; ++limb) {
    const int32_t length = limb < 3 ? 10 : 9;
    if (limb < 3) flags[static_cast<size_t>(first)] |= HANIM_PUSH;
    flags[static_cast<size_t>(first + length - 1)] |= HANIM_POP;
    first += length;
  }
  return flags;
}

// Each node sways about its own axis and stretches a little, round by round.
Animation* bodyAnimation() {
  std::vector<StdKeyFrame> keyFrames;
  for (int32_t round = 0; round < kRounds; ++round) {
    for (int32_t i = 0; i < kNodes; ++i) {
      const float angle = 20.0f * std::sin(static_cast<float>(round + i));
      const V3d axis = i % 3 == 0 ? V3d{1, 0, 0} : i % 3 == 1 ? V3d{0, 1, 0} : V3d{0, 0, 1};
      // Keyframes are laid out round by round, so node i's keyframe in round r is at index 40r +
      // i. In round 0 it names itself; in later rounds it names the same node one round earlier,
      // 40 keyframes back.
      const int32_t self = round * kNodes + i;
      keyFrames.push_back({round == 0 ? self : self - kNodes, 0.25f * static_cast<float>(round),
                           AnimwriterRotation(axis, angle), {0.1f * static_cast<float>(round), 1.0f, 0.0f}});
    }
  }
  // 200 keyframes in all, with a duration of 0.25 × 4 = 1.0.
  return AnimwriterAnimation(keyFrames, 0.25f * (kRounds - 1));
}

struct Bodies {
  Bodies() {
    animation = bodyAnimation();
    const std::vector<uint32_t> flags = bodyFlags();
    for (int32_t i = 0; i < kHierarchies; ++i) {
      // Every hierarchy shares the same flags and the single animation.
      AnimHierarchy* h = rphanim_HierarchyCreate(kNodes, flags.data(), nullptr, 0, STDKEYFRAME_SIZE);
      rphanim_HierarchySetCurrentAnim(h, animation);
      // Spread over the animation so that the hierarchies do not step in lockstep.
      rphanim_HierarchySetCurrentAnimTime(h, 0.01f * static_cast<float>(i));
      hierarchies.push_back(h);
    }
  }
  ~Bodies() {
    // The hierarchies are destroyed before the animation they all have set as current.
    for (AnimHierarchy* h : hierarchies) rphanim_HierarchyDestroy(h);
    rphanim_AnimationDestroy(animation);
  }
  Animation* animation = nullptr;
  std::vector<AnimHierarchy*> hierarchies;
};

// Every body stepped by a 60th of a second (when asked) and its matrices updated.
void stepAndUpdate(benchmark::State& state, bool step) {
  AnimwriterEngine engine;
  // Hierarchies and animations are created only after the engine has started, so the benchmark
  // stops here if it did not.
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  Bodies bodies;
  for (auto _ : state) {
    for (AnimHierarchy* h : bodies.hierarchies) {
      if (step) rphanim_HierarchyStdKeyFrameAddAnimTime(h, 1.0f / 60.0f);
      rphanim_HierarchyUpdateMatrices(h);
    }
    // Reading the last node of the last hierarchy keeps the compiler from discarding the updates.
    benchmark::DoNotOptimize(bodies.hierarchies.back()->matrixArray[kNodes - 1].pos.x);
  }
  // One item is one node matrix: 100 × 40 = 4000 per iteration.
  state.SetItemsProcessed(state.iterations() * kHierarchies * kNodes);
}

void BM_HAnimStepAndUpdate100Hierarchiesof40Nodes(benchmark::State& state) { stepAndUpdate(state, true); }
BENCHMARK(BM_HAnimStepAndUpdate100Hierarchiesof40Nodes);

void BM_HAnimUpdateOnly100Hierarchiesof40Nodes(benchmark::State& state) { stepAndUpdate(state, false); }
BENCHMARK(BM_HAnimUpdateOnly100Hierarchiesof40Nodes);

// The floor: the same node matrices as plain products of ready-made local
// matrices with their parents' world matrices.
void BM_HAnimPlainMatrixProducts100x40(benchmark::State& state) {
  AnimwriterEngine engine;
  if (!engine.ok) {
    state.SkipWithError("engine did not start");
    return;
  }
  const std::vector<uint32_t> flags = bodyFlags();
  std::vector<int32_t> parents(kNodes, -1);
  std::vector<int32_t> stack;
  int32_t parent = -1;
  // The same push and pop walk works out each node's parent. For example, node 10 pops back to the
  // root and node 31, which pushed nothing, takes the root as parent; parents always come before
  // their children.
  for (int32_t i = 0; i < kNodes; ++i) {
    if (flags[static_cast<size_t>(i)] & HANIM_PUSH) stack.push_back(parent);
    parents[static_cast<size_t>(i)] = parent;
    if (flags[static_cast<size_t>(i)] & HANIM_POP) {
      parent = stack.empty() ? -1 : stack.back();
      if (!stack.empty()) stack.pop_back();
    } else {
      parent = i;
    }
  }
  std::vector<Matrix> locals(static_cast<size_t>(kHierarchies * kNodes));
  std::vector<Matrix> worlds(locals.size());
  for (size_t i = 0; i < locals.size(); ++i) {
    // Each node's local matrix comes from one keyframe with a z rotation that varies with its
    // index modulo 40 and a unit x offset.
    StdKeyFrame k = {0, 0, AnimwriterRotation({0, 0, 1}, static_cast<float>(i % 40)), {1, 0, 0}};
    stdkey_KeyFrameToMatrix(&locals[i], &k);
  }
  for (auto _ : state) {
    for (int32_t h = 0; h < kHierarchies; ++h) {
      const Matrix* local = &locals[static_cast<size_t>(h * kNodes)];
      Matrix* world = &worlds[static_cast<size_t>(h * kNodes)];
      // Nodes are visited in index order, so world[p] is already computed when child i uses it;
      // root nodes just copy their local matrix.
      for (int32_t i = 0; i < kNodes; ++i) {
        const int32_t p = parents[static_cast<size_t>(i)];
        if (p < 0) {
          world[i] = local[i];
        } else {
          bamatrix_MultiplyPlain(&world[i], &local[i], &world[p]);
        }
      }
    }
    benchmark::DoNotOptimize(worlds.back().pos.x);
  }
  state.SetItemsProcessed(state.iterations() * kHierarchies * kNodes);
}
BENCHMARK(BM_HAnimPlainMatrixProducts100x40);

}  // namespace
