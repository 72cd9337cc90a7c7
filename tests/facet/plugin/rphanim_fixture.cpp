/*
 * Implements the HAnimTest fixture and the helpers its tests share. The fixture attaches the
 * animation plugin and keeps the frame trees, hierarchies and animations handed to ownRoot and
 * own. TearDown destroys them before the engine's own tear-down. The helpers build standard-scheme
 * hierarchies, pose their interpolated keyframes, build frame trees that carry node ids, and
 * compare vectors, matrices and quaternions one component at a time within a tolerance.
 */
#include "facet/plugin/rphanim_fixture.h"

#include <cstdlib>
#include <cstring>

#include "facet/plugin/plugins.h"
#include "tools/animwriter/animwriter.h"

// ASSERT_EQ fails the test and returns at once if the plugin does not report 1.
void HAnimTest::beforeOpen() { ASSERT_EQ(rphanim_PluginAttach(), 1); }

// Frame trees go first, then hierarchies, then animations. The holding-frame test expects a frame
// to take its hierarchy with it, so a hierarchy held by a frame in roots should not also be passed
// to own.
void HAnimTest::TearDown() {
  for (Frame* root : roots) {
    if (root != nullptr) baframe_DestroyHierarchy(root);
  }
  for (AnimHierarchy* h : hierarchies) rphanim_HierarchyDestroy(h);
  for (Animation* a : animations) {
    if (a != nullptr) rphanim_AnimationDestroy(a);
  }
  EngineTest::TearDown();
}

// A null result is not recorded, so a failing read can be wrapped and the caller can still check
// the null.
Animation* HAnimTest::own(Animation* animation) {
  if (animation != nullptr) animations.push_back(animation);
  return animation;
}

AnimHierarchy* HAnimTest::own(AnimHierarchy* hierarchy) {
  if (hierarchy != nullptr) hierarchies.push_back(hierarchy);
  return hierarchy;
}

// Unlike own, this records null as well, and TearDown skips it.
Frame* HAnimTest::ownRoot(Frame* root) {
  roots.push_back(root);
  return root;
}

Quat rotation(V3d axis, float degrees) { return AnimwriterRotation(axis, degrees); }

StdKeyFrame keyFrame(int32_t prev, float time, Quat q, V3d t) { return {prev, time, q, t}; }

// ids is taken by value so an empty default can be filled in: three flags give ids 10, 11 and 12.
// Callbacks are set only on success, so a refused hierarchy comes back as null.
AnimHierarchy* stdHierarchy(const std::vector<uint32_t>& nodeFlags, uint32_t flags, std::vector<int32_t> ids) {
  const auto n = static_cast<int32_t>(nodeFlags.size());
  if (ids.empty()) {
    for (int32_t i = 0; i < n; ++i) ids.push_back(10 + i);
  }
  AnimHierarchy* h = rphanim_HierarchyCreate(n, nodeFlags.data(), ids.data(), flags, STDKEYFRAME_SIZE);
  if (h != nullptr) rphanim_HierarchySetKeyFrameCallBacks(h, STDKEYFRAME_TYPE);
  return h;
}

StdKeyFrame* interpolated(AnimHierarchy* hierarchy, int32_t node) {
  return static_cast<StdKeyFrame*>(rphanim_HierarchyKeyFrame(hierarchy, HANIM_INTERPOLATED, node));
}

// q and t must hold at least numNodes entries, because they are indexed without a size check.
void setPose(AnimHierarchy* hierarchy, const std::vector<Quat>& q, const std::vector<V3d>& t) {
  for (int32_t i = 0; i < hierarchy->numNodes; ++i) {
    interpolated(hierarchy, i)->q = q[static_cast<size_t>(i)];
    interpolated(hierarchy, i)->t = t[static_cast<size_t>(i)];
  }
}

// Each parents[i] must name an earlier frame, since frames[parents[i]] is read before frame i is
// pushed: {-1, 0, 0, 2} gives a root, two children and a grandchild under frame 2.
std::vector<Frame*> framesWithIDs(const std::vector<int32_t>& ids, const std::vector<int32_t>& parents) {
  std::vector<Frame*> frames;
  for (size_t i = 0; i < ids.size(); ++i) {
    Frame* f = baframe_Create();
    rphanim_FrameSetID(f, ids[i]);
    if (parents[i] >= 0) baframe_AddChild(frames[static_cast<size_t>(parents[i])], f);
    frames.push_back(f);
  }
  return frames;
}

void expectV3dNear(const V3d& actual, const V3d& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Each row gets its own label suffix, so a failure names the row as well as the case.
void expectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance, const std::string& what) {
  expectV3dNear(actual.right, expected.right, tolerance, what + " right");
  expectV3dNear(actual.up, expected.up, tolerance, what + " up");
  expectV3dNear(actual.at, expected.at, tolerance, what + " at");
  expectV3dNear(actual.pos, expected.pos, tolerance, what + " pos");
}

void expectQuatNear(const Quat& actual, const Quat& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
  EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}
