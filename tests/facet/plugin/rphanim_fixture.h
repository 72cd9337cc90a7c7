// An engine with the hierarchical-animation plugin attached, and helpers that
// build hierarchies, keyframes and streams for its tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/engine_fixture.h"
#include "facet/plugin/rphanim.h"

template <> struct DestroyOf<AnimHierarchy> : DestroyWith<rphanim_HierarchyDestroy> {};
template <> struct DestroyOf<Animation> : DestroyWith<rphanim_AnimationDestroy> {};

class HAnimTest : public EngineTest {
 protected:
  void beforeOpen() override;
  void TearDown() override;
  // Destroyed at tear-down unless the test took them over (set to null).
  std::vector<Animation*> animations;
  std::vector<AnimHierarchy*> hierarchies;
  std::vector<Frame*> roots;

  Animation* own(Animation* animation);
  AnimHierarchy* own(AnimHierarchy* hierarchy);
  Frame* ownRoot(Frame* root);
};

// A node that pushes and pops the parent matrix.
constexpr uint32_t PUSHPOP = HANIM_PUSH | HANIM_POP;
// The flags the game gives its hierarchies.
constexpr uint32_t kGameFlags = HANIM_UPDATEMODELLING | HANIM_UPDATELTM;

constexpr Quat kIdentityQuat = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr V3d kXAxis = {1.0f, 0.0f, 0.0f};
constexpr V3d kYAxis = {0.0f, 1.0f, 0.0f};
constexpr V3d kZAxis = {0.0f, 0.0f, 1.0f};

Quat rotation(V3d axis, float degrees);
StdKeyFrame keyFrame(int32_t prev, float time, Quat q, V3d t);

// A hierarchy of the standard scheme with the given node flags and ids
// (ids 10, 11, ... when none are given).
AnimHierarchy* stdHierarchy(const std::vector<uint32_t>& nodeFlags, uint32_t flags = 0,
                            std::vector<int32_t> ids = {});
// Node i's interpolated keyframe.
StdKeyFrame* interpolated(AnimHierarchy* hierarchy, int32_t node);
// Sets every node's interpolated keyframe: rotation q[i], translation t[i].
void setPose(AnimHierarchy* hierarchy, const std::vector<Quat>& q, const std::vector<V3d>& t);

// Frames with a node id each, frame i under frame parents[i] (-1 for a root).
std::vector<Frame*> framesWithIDs(const std::vector<int32_t>& ids, const std::vector<int32_t>& parents);

void expectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance, const std::string& what);
void expectQuatNear(const Quat& actual, const Quat& expected, float tolerance, const std::string& what);
void expectV3dNear(const V3d& actual, const V3d& expected, float tolerance, const std::string& what);
