// The animation writer's three-bone chain, read from its ".anm" files and
// played over frames as the game does: the main hierarchy writes both
// matrices of its frames, a sub-hierarchy animates the chain from node 500.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim_fixture.h"
#include "tools/animwriter/animwriter.h"

namespace {

constexpr float kHalf = 0.70710678f;

// A matrix turning `degrees` about z (row vectors: x goes to (cos, sin)), at a position.
Matrix turnZ(float degrees, V3d pos) {
  const float r = degrees * 3.14159265f / 180.0f;
  Matrix m;
  bamatrix_SetIdentity(&m);
  m.right = {std::cos(r), std::sin(r), 0};
  m.up = {-std::sin(r), std::cos(r), 0};
  m.pos = pos;
  m.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  return m;
}

class ChainTest : public HAnimTest {
 protected:
  void SetUp() override {
    HAnimTest::SetUp();
    std::string error;
    ASSERT_TRUE(AnimwriterWriteChain(folder.path, error)) << error;
  }
  Animation* read(const char* name) {
    return own(rphanim_AnimationRead((folder.path + "/" + name).c_str()));
  }
  TempFolder folder;
};

}  // namespace

TEST_F(ChainTest, AtHalfTimeTheBoundFramesLieWhereTheNodeMatricesPutThem) {
  std::vector<Frame*> frames = framesWithIDs({499, 500, 501}, {-1, 0, 1});
  // The game unloads the model first (at the end of the test), then its slots and animations
  // (at tear-down).
  auto model = ownedHierarchy(frames[0]);
  AnimHierarchy* h = rphanim_HierarchyCreate(ANIMWRITER_CHAIN_NODES, animwriterChainFlags, animwriterChainIDs,
                                             kGameFlags, STDKEYFRAME_SIZE);
  rphanim_FrameSetHierarchy(frames[0], h);
  Animation* a = read("x.anm");
  ASSERT_NE(a, nullptr);
  rphanim_HierarchySetCurrentAnim(h, a);
  rphanim_HierarchyAttach(h);
  ASSERT_EQ(rphanim_HierarchySetCurrentAnimTime(h, 0.5f), 1);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(h), 1);
  basync_SyncDirtyFrames();
  // 499 turns 45 degrees; 500 sits at (1, 0, 0) turned 90 more; 501 at (1, 0, 1) below it.
  const Matrix expected[] = {turnZ(45, {0, 0, 0}), turnZ(135, {kHalf, kHalf, 0}), turnZ(135, {0, 2 * kHalf, 1})};
  for (size_t i = 0; i < 3; ++i) {
    expectMatrixNear(*baframe_GetLTM(frames[i]), expected[i], 2e-5f, "frame " + std::to_string(499 + i));
  }
  expectMatrixNear(frames[1]->modelling, turnZ(90, {1, 0, 0}), 2e-5f, "500's modelling matrix");

  // Slot 1: the chain from node 500 on, two seconds long; at one second node 500
  // has turned 45 degrees about y and 501 has moved out to 1.5.
  const int32_t start = rphanim_HierarchyFindNodeIndex(h, 500);
  ASSERT_EQ(start, 1);
  AnimHierarchy* slot = own(rphanim_HierarchyCreateSubHierarchy(h, start, h->flags, -1));
  Animation* tail = read("x-01.anm");
  ASSERT_NE(tail, nullptr);
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(slot, tail), 1);
  rphanim_HierarchySetCurrentAnimTime(slot, 1.0f);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(slot), 1);
  basync_SyncDirtyFrames();
  Matrix local500;  // 45 degrees about y: x goes to (cos, 0, -sin)
  bamatrix_SetIdentity(&local500);
  local500.right = {kHalf, 0, -kHalf};
  local500.at = {kHalf, 0, kHalf};
  local500.pos = {1, 0, 0};
  local500.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  Matrix world500, local501, world501;
  bamatrix_Multiply(&world500, &local500, &expected[0]);
  bamatrix_SetIdentity(&local501);
  local501.pos = {1.5f, 0, 0};
  local501.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  bamatrix_Multiply(&world501, &local501, &world500);
  expectMatrixNear(*baframe_GetLTM(frames[1]), world500, 2e-5f, "500 under the sub-hierarchy");
  expectMatrixNear(*baframe_GetLTM(frames[2]), world501, 2e-5f, "501 under the sub-hierarchy");
  expectMatrixNear(*baframe_GetLTM(frames[0]), expected[0], 2e-5f, "499 untouched");
}

TEST_F(ChainTest, WithoutNode500TheSlotAnimatesFromNode0AndUnloadsCleanly) {
  const int32_t ids[] = {499, 501};
  const uint32_t flags[] = {0, HANIM_POP};
  std::vector<Frame*> frames = framesWithIDs({499, 501}, {-1, 0});
  Owned<AnimHierarchy> slot;  // destroyed after the model, as the game unloads them
  auto model = ownedHierarchy(frames[0]);
  AnimHierarchy* h = rphanim_HierarchyCreate(2, flags, ids, kGameFlags, STDKEYFRAME_SIZE);
  rphanim_FrameSetHierarchy(frames[0], h);
  rphanim_HierarchyAttach(h);
  int32_t start = rphanim_HierarchyFindNodeIndex(h, 500);
  EXPECT_EQ(start, -1);
  if (start < 0) start = 0;
  slot.reset(rphanim_HierarchyCreateSubHierarchy(h, start, h->flags, -1));
  ASSERT_EQ(slot->numNodes, 2);
  ASSERT_EQ(slot->parentFrame, frames[0]);
  Animation* tail = read("x-01.anm");
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(slot.get(), tail), 1);
  rphanim_HierarchySetCurrentAnimTime(slot.get(), 2.0f);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(slot.get()), 1);
  basync_SyncDirtyFrames();
  // At two seconds the root has turned 90 degrees about y, so x goes to -z.
  expectV3dNear(baframe_GetLTM(frames[1])->pos, {1, 0, -2}, 2e-5f, "501");
  EXPECT_EQ(rphanim_FrameGetHierarchy(frames[0]), h);
  // The animations go at tear-down.
}
