/*
 * Covers hierarchy creation and the update walk that turns interpolated keyframes into node
 * matrices under push and pop flags. It also covers sub-hierarchies that share their parent's node
 * and matrix arrays, binding frames by id, flags that choose which frame matrices get written and
 * how frames are queued as dirty, and destroying and cloning hierarchies. dirtyFrameCount,
 * translation and fromKeyFrame give the counts and the expected matrices the checks compare
 * against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim_fixture.h"

namespace {

constexpr V3d kOneX = {1.0f, 0.0f, 0.0f};

// The dirty list is circular around a sentinel head, so counting stops when the walk returns to
// the head.
int32_t dirtyFrameCount() {
  int32_t n = 0;
  const LLLink* head = &badevice_engineInstance->dirtyFrameList;
  for (const LLLink* l = head->next; l != head; l = l->next) ++n;
  return n;
}

Matrix translation(V3d t) {
  Matrix m;
  bamatrix_SetIdentity(&m);
  m.pos = t;
  m.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  return m;
}

// The expected local matrix is built with the same stdkey conversion the standard scheme uses.
Matrix fromKeyFrame(Quat q, V3d t) {
  StdKeyFrame k = keyFrame(0, 0.0f, q, t);
  Matrix m;
  stdkey_KeyFrameToMatrix(&m, &k);
  return m;
}

}  // namespace

// The cases show the walk's rule. Each node's matrix is its local transform applied to the current
// parent. A PUSH saves that parent before the node becomes the new parent, and a POP afterwards
// restores the last saved one. In the branch case, node 1 lands at 2 and then pops back to node 0,
// so node 2 also lands at 2 and node 3 at 3.
TEST_F(HAnimTest, TheUpdateWalkFollowsPushAndPop) {
  const Quat quarterZ = rotation(kZAxis, 90.0f);
  struct Case {
    const char* name;
    std::vector<uint32_t> flags;
    std::vector<Quat> q;
    std::vector<V3d> t;
    std::vector<V3d> positions;
  };
  const Quat I = kIdentityQuat;
  const Case cases[] = {
      {"a branch and a leaf beside it", {0, PUSHPOP, 0, HANIM_POP}, {I, I, I, I}, {kOneX, kOneX, kOneX, kOneX},
       {{1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"a chain", {0, 0, 0, HANIM_POP}, {I, I, I, I}, {kOneX, kOneX, kOneX, kOneX},
       {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}},
      {"three leaves under the root", {0, PUSHPOP, PUSHPOP, HANIM_POP}, {I, I, I, I}, {kOneX, kOneX, kOneX, kOneX},
       {{1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}}},
      {"nested saves come back last first", {0, HANIM_PUSH, PUSHPOP, HANIM_POP, HANIM_POP}, {I, I, I, I, I},
       {kOneX, kOneX, kOneX, kOneX, kOneX}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {2, 0, 0}}},
      {"a child's offset turns with its parent", {0, HANIM_POP}, {quarterZ, I}, {{0, 0, 5}, kOneX},
       {{0, 0, 5}, {0, 1, 5}}},
  };
  // In the nested case node 2's pop restores node 1, and node 3's pop restores node 0, so node 4
  // lands at 2. The rotated case turns the child's (1, 0, 0) into (0, 1, 0) before adding the
  // parent's (0, 0, 5).
  for (const Case& c : cases) {
    AnimHierarchy* h = own(stdHierarchy(c.flags));
    ASSERT_NE(h, nullptr) << c.name;
    setPose(h, c.q, c.t);
    EXPECT_EQ(rphanim_HierarchyUpdateMatrices(h), 1) << c.name;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      expectV3dNear(h->matrixArray[i].pos, c.positions[i], 1e-5f, std::string(c.name) + " node " + std::to_string(i));
    }
  }
}

TEST_F(HAnimTest, NodeMatricesAreAlignedAndAHierarchyWithoutThemStillWritesFrames) {
  AnimHierarchy* h = own(stdHierarchy({0, HANIM_POP}));
  // The node matrices must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rphanim_HierarchyGetMatrixArray(h)) % 16, 0u);
  Frame* root = ownRoot(framesWithIDs({10, 11}, {-1, 0})[0]);
  // With HANIM_NOMATRICES there is no matrix array, yet HANIM_UPDATELTM still writes the frames.
  // The child's (1, 0, 0) lands at (1, 2, 0) on the root's (0, 2, 0).
  AnimHierarchy* bare = stdHierarchy({0, HANIM_POP}, HANIM_NOMATRICES | HANIM_UPDATELTM);
  rphanim_FrameSetHierarchy(root, bare);
  rphanim_HierarchyAttach(bare);
  EXPECT_EQ(rphanim_HierarchyGetMatrixArray(bare), nullptr);
  setPose(bare, {kIdentityQuat, kIdentityQuat}, {{0, 2, 0}, kOneX});
  EXPECT_EQ(rphanim_HierarchyUpdateMatrices(bare), 1);
  expectV3dNear(bare->nodeInfo[1].frame->ltm.pos, {1, 2, 0}, 1e-6f, "the child's world position");
}

// A sub-hierarchy counts nodes from start until its subtree closes, or until the nodes end.
// rootParentOffset is the index in the parent of the node above, and -1 at index 0. For example,
// from index 2 in the branch, nodes 2 and 3 close with node 3's pop, and node 0 is above them.
TEST_F(HAnimTest, SubHierarchiesCountTheirSubtreeAndFindTheNodeAboveThem) {
  struct Case {
    const char* name;
    std::vector<uint32_t> flags;
    int32_t start;
    int32_t numNodes;
    int32_t rootParent;
  };
  const std::vector<uint32_t> branch = {0, PUSHPOP, 0, HANIM_POP};
  const std::vector<uint32_t> nested = {0, HANIM_PUSH, PUSHPOP, HANIM_POP, HANIM_POP};
  const Case cases[] = {
      {"the whole from index 0", branch, 0, 4, -1},
      {"a leaf that pushes and pops", branch, 1, 1, 0},
      {"the branch beside it", branch, 2, 2, 0},
      {"the last leaf", branch, 3, 1, 2},
      {"a subtree with a nested leaf", nested, 1, 3, 0},
      {"the nested leaf", nested, 2, 1, 1},
      {"a leaf after two returns", nested, 4, 1, 0},
      {"a chain that never closes ends with the nodes", {0, 0, 0}, 1, 2, 0},
  };
  for (const Case& c : cases) {
    AnimHierarchy* parent = own(stdHierarchy(c.flags));
    AnimHierarchy* sub = own(rphanim_HierarchyCreateSubHierarchy(parent, c.start, 0, -1));
    ASSERT_NE(sub, nullptr) << c.name;
    EXPECT_EQ(sub->numNodes, c.numNodes) << c.name;
    EXPECT_EQ(sub->rootParentOffset, c.rootParent) << c.name;
    EXPECT_EQ(sub->flags, HANIM_SUBHIERARCHY) << c.name;
    EXPECT_EQ(sub->offsetInParent, c.start) << c.name;
    EXPECT_EQ(sub->parentHierarchy, parent) << c.name;
    // The sub-hierarchy shares its parent's arrays at an offset and copies neither of them.
    EXPECT_EQ(sub->nodeInfo, parent->nodeInfo + c.start) << c.name;
    EXPECT_EQ(sub->matrixArray, parent->matrixArray + c.start) << c.name;
    // With -1 the keyframe size is the parent's STDKEYFRAME_SIZE, and 64 sets both the maximum and
    // the current size.
    EXPECT_EQ(sub->maxKeyFrameSize, STDKEYFRAME_SIZE) << c.name;
  }
  AnimHierarchy* parent = own(stdHierarchy(branch));
  // Index 4 equals the node count of the four-node branch, so it is refused.
  EXPECT_EQ(rphanim_HierarchyCreateSubHierarchy(parent, 4, 0, -1), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  AnimHierarchy* sized = own(rphanim_HierarchyCreateSubHierarchy(parent, 2, HANIM_LOCALSPACE, 64));
  EXPECT_EQ(sized->maxKeyFrameSize, 64);
  EXPECT_EQ(sized->currentKeyFrameSize, 64);
  EXPECT_EQ(sized->flags, HANIM_LOCALSPACE | HANIM_SUBHIERARCHY);
}

// The frames above the holder put the root's parent at (0, 5, 7). The root turns a quarter about
// z, so node 11's (1, 0, 0) becomes (0, 1, 0), and node 13's (0, 2, 0) becomes (-2, 0, 0) after
// node 12's pop returns to the root.
TEST_F(HAnimTest, ASubHierarchyStartsFromItsParentsNodeOrFromTheFrames) {
  // top (0, 0, 7) > mid (0, 5, 0) > bone 10 holding the hierarchy > bone 11 > bone 12, bone 13 beside it.
  std::vector<Frame*> frames = framesWithIDs({-1, -1, 10, 11, 12, 13}, {-1, 0, 1, 2, 3, 2});
  ownRoot(frames[0]);
  const V3d up7 = {0, 0, 7}, up5 = {0, 5, 0};
  baframe_Translate(frames[0], &up7, COMBINE_REPLACE);
  baframe_Translate(frames[1], &up5, COMBINE_REPLACE);
  AnimHierarchy* main = stdHierarchy({0, HANIM_PUSH, HANIM_POP, HANIM_POP});
  rphanim_FrameSetHierarchy(frames[2], main);
  rphanim_HierarchyAttach(main);
  const Quat quarterZ = rotation(kZAxis, 90.0f);
  setPose(main, {quarterZ, kIdentityQuat, kIdentityQuat, kIdentityQuat}, {kOneX, kOneX, {0, 0, 1}, {0, 2, 0}});
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(main), 1);
  expectV3dNear(main->matrixArray[0].pos, {1, 5, 7}, 1e-5f, "the root under its frame's ancestors");
  expectV3dNear(main->matrixArray[1].pos, {1, 6, 7}, 1e-5f, "node 11");
  expectV3dNear(main->matrixArray[3].pos, {-1, 5, 7}, 1e-5f, "node 13");

  struct Case {
    const char* name;
    int32_t start;
    uint32_t flags;
    V3d rootPosition;
  };
  // From index 0 the parent is the holding frame's world matrix, or the identity in local space.
  // Inside the hierarchy it is the parent's node matrix, whatever the flags say.
  const Case cases[] = {
      {"from index 0 the frames give the parent", 0, 0, {1, 5, 7}},
      {"local space ignores moved ancestors", 0, HANIM_LOCALSPACE, {1, 0, 0}},
      {"inside, the parent's node matrix", 1, 0, {1, 6, 7}},
      {"inside, local space does not matter", 3, HANIM_LOCALSPACE, {-1, 5, 7}},
  };
  for (const Case& c : cases) {
    // Sub-hierarchies write into the main hierarchy's matrices: start each case afresh.
    ASSERT_EQ(rphanim_HierarchyUpdateMatrices(main), 1);
    AnimHierarchy* sub = own(rphanim_HierarchyCreateSubHierarchy(main, c.start, c.flags, -1));
    ASSERT_NE(sub, nullptr) << c.name;
    EXPECT_EQ(sub->parentFrame, main->nodeInfo[c.start].frame) << c.name;
    rphanim_HierarchySetKeyFrameCallBacks(sub, STDKEYFRAME_TYPE);
    // The sub-hierarchy gets main's poses, so it computes the same local transforms.
    for (int32_t k = 0; k < sub->numNodes; ++k) *interpolated(sub, k) = *interpolated(main, c.start + k);
    // Zeroing the root matrix means the check can only pass if the sub's own update wrote it.
    sub->matrixArray[0] = Matrix{};
    ASSERT_EQ(rphanim_HierarchyUpdateMatrices(sub), 1) << c.name;
    expectV3dNear(sub->matrixArray[0].pos, c.rootPosition, 1e-5f, c.name);
  }
}

// With the top frame at (9, 9, 9), two one-unit steps along x end at (11, 9, 9), or at (2, 0, 0)
// in local space.
TEST_F(HAnimTest, LocalSpaceGivesAnIdentityRootParentUnderMovedAncestors) {
  std::vector<Frame*> frames = framesWithIDs({-1, 10, 11}, {-1, 0, 1});
  ownRoot(frames[0]);
  const V3d far = {9, 9, 9};
  baframe_Translate(frames[0], &far, COMBINE_REPLACE);
  for (uint32_t flags : {0u, uint32_t{HANIM_LOCALSPACE}}) {
    AnimHierarchy* h = stdHierarchy({0, HANIM_POP}, flags);
    rphanim_FrameSetHierarchy(frames[1], h);
    setPose(h, {kIdentityQuat, kIdentityQuat}, {kOneX, kOneX});
    rphanim_HierarchyUpdateMatrices(h);
    const V3d expected = flags ? V3d{2, 0, 0} : V3d{11, 9, 9};
    expectV3dNear(h->matrixArray[1].pos, expected, 1e-5f, flags ? "local space" : "under the ancestors");
    // The frame stops holding the hierarchy before it is destroyed, so the next pass starts
    // unbound.
    rphanim_FrameSetHierarchy(frames[1], nullptr);
    rphanim_HierarchyDestroy(h);
  }
}

// The table gives, for each flag set, whether frame modelling or world matrices are written and
// which sync bits the root and a bound child end up with. Without HANIM_UPDATEMODELLING, frame 1's
// modelling matrix must still equal the identity exactly.
TEST_F(HAnimTest, FrameWritingFlagsChooseTheMatricesAndTheDirtyMarks) {
  struct Case {
    uint32_t flags;
    bool modelling;
    bool ltm;
    uint8_t rootFlags;   // the root's hierarchy bits after the update
    uint8_t childFlags;  // the bound child's subtree bits
  };
  const Case cases[] = {
      {0, false, false, 0, 0},
      {HANIM_UPDATEMODELLING, true, false, FRAME_HIERARCHYSYNC, FRAME_SUBTREESYNCLTM | FRAME_SUBTREESYNCOBJ},
      {HANIM_UPDATELTM, false, true, FRAME_HIERARCHYSYNCOBJ, FRAME_SUBTREESYNCOBJ},
      {HANIM_UPDATEMODELLING | HANIM_UPDATELTM, true, true, FRAME_HIERARCHYSYNCOBJ, FRAME_SUBTREESYNCOBJ},
  };
  const Quat q0 = rotation(kXAxis, 30.0f), q1 = rotation(kYAxis, -50.0f), q2 = rotation(kZAxis, 70.0f);
  const std::vector<V3d> t = {{1, 2, 3}, {0, 4, 0}, {-2, 0, 1}};
  for (const Case& c : cases) {
    std::vector<Frame*> frames = framesWithIDs({10, 11, 12}, {-1, 0, 1});
    auto root = ownedHierarchy(frames[0]);  // with the hierarchy it holds
    AnimHierarchy* h = stdHierarchy({0, 0, HANIM_POP}, c.flags);
    rphanim_FrameSetHierarchy(frames[0], h);
    rphanim_HierarchyAttach(h);
    // Attach marks frames dirty, and syncing here clears them, so any dirty frame counted later
    // comes from the update.
    basync_SyncDirtyFrames();
    ASSERT_EQ(dirtyFrameCount(), 0);
    setPose(h, {q0, q1, q2}, t);
    ASSERT_EQ(rphanim_HierarchyUpdateMatrices(h), 1);
    const std::string name = "flags " + std::to_string(c.flags);
    const Matrix local1 = fromKeyFrame(q1, t[1]);
    if (c.modelling) {
      expectMatrixNear(frames[1]->modelling, local1, 1e-6f, name + " modelling");
    } else {
      expectMatrixNear(frames[1]->modelling, translation({0, 0, 0}), 0.0f, name + " modelling untouched");
    }
    for (int32_t i = 0; i < 3; ++i) {
      if (c.ltm) expectMatrixNear(frames[static_cast<size_t>(i)]->ltm, h->matrixArray[i], 0.0f, name + " ltm");
    }
    // Exactly one frame, the root, is queued whenever the root gets any sync bits.
    EXPECT_EQ(dirtyFrameCount(), c.rootFlags != 0 ? 1 : 0) << name;
    EXPECT_EQ(frames[0]->privateFlags & FRAME_HIERARCHYSYNC, c.rootFlags) << name;
    EXPECT_EQ(frames[1]->privateFlags & (FRAME_SUBTREESYNCLTM | FRAME_SUBTREESYNCOBJ), c.childFlags) << name;
    // With world matrices written and modelling matrices left alone, synchronising must keep the
    // written ltm rather than rebuild it.
    if (c.ltm && !c.modelling) {
      // The synchronisation keeps the written world matrices.
      basync_SyncDirtyFrames();
      expectMatrixNear(*baframe_GetLTM(frames[2]), h->matrixArray[2], 0.0f, name + " after the synchronisation");
    }
    // Destroying the tree also takes the frames off the dirty list.
    root.reset();
    EXPECT_EQ(dirtyFrameCount(), 0);
  }
}

// When the root is not yet queued, an update of world matrices puts it at the head, ahead of a
// frame marked earlier.
TEST_F(HAnimTest, AnUpdateOfWorldMatricesPutsTheRootAtTheHeadOfTheDirtyList) {
  Frame* other = ownRoot(baframe_Create());
  std::vector<Frame*> frames = framesWithIDs({10}, {-1});
  ownRoot(frames[0]);
  AnimHierarchy* h = stdHierarchy({HANIM_POP}, HANIM_UPDATELTM);
  rphanim_FrameSetHierarchy(frames[0], h);
  basync_SyncDirtyFrames();
  baframe_MarkDirty(other);
  rphanim_HierarchyUpdateMatrices(h);
  EXPECT_EQ(badevice_engineInstance->dirtyFrameList.next, &frames[0]->inDirtyListLink);
  // A root already waiting keeps its place and its bits.
  baframe_MarkDirty(frames[0]);
  basync_SyncDirtyFrames();
  baframe_MarkDirty(other);
  baframe_MarkDirty(frames[0]);
  rphanim_HierarchyUpdateMatrices(h);
  // When the root is already queued, it keeps its place, so other stays at the head, and all of
  // its hierarchy sync bits stay set.
  EXPECT_EQ(badevice_engineInstance->dirtyFrameList.next, &other->inDirtyListLink);
  EXPECT_EQ(frames[0]->privateFlags & FRAME_HIERARCHYSYNC, FRAME_HIERARCHYSYNC);
}

// Attach binds each node to the frame with its id, so both nodes with id 11 bind frame 11. It also
// marks every frame it walks, including frame 99, which no node names. FindNodeIndex returns the
// first index with the id, or -1 if none has it.
TEST_F(HAnimTest, AttachBindsEveryNodeOfAFramesIDAndDetachUnbinds) {
  std::vector<Frame*> frames = framesWithIDs({10, 11, 12, 99}, {-1, 0, 1, 0});
  ownRoot(frames[0]);
  AnimHierarchy* h = stdHierarchy({0, 0, PUSHPOP, HANIM_POP}, 0, {10, 11, 11, 12});
  rphanim_FrameSetHierarchy(frames[0], h);
  basync_SyncDirtyFrames();
  EXPECT_EQ(rphanim_HierarchyAttach(h), h);
  EXPECT_EQ(h->nodeInfo[0].frame, frames[0]);
  EXPECT_EQ(h->nodeInfo[1].frame, frames[1]);
  EXPECT_EQ(h->nodeInfo[2].frame, frames[1]) << "both nodes of id 11";
  EXPECT_EQ(h->nodeInfo[3].frame, frames[2]);
  EXPECT_NE(frames[3]->privateFlags & FRAME_SUBTREESYNCLTM, 0) << "every frame of the walk is marked";
  EXPECT_EQ(rphanim_HierarchyFindNodeIndex(h, 11), 1);
  EXPECT_EQ(rphanim_HierarchyFindNodeIndex(h, 500), -1);

  // Detaching index 1 clears only that node, even though node 2 shares its frame.
  rphanim_HierarchyDetachFrameIndex(h, 1);
  EXPECT_EQ(h->nodeInfo[1].frame, nullptr);
  EXPECT_EQ(h->nodeInfo[2].frame, frames[1]);
  rphanim_HierarchyDetach(h);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(h->nodeInfo[i].frame, nullptr);
  // AttachFrameIndex binds every node that carries index 1's id, and no others.
  EXPECT_EQ(rphanim_HierarchyAttachFrameIndex(h, 1), h);
  EXPECT_EQ(h->nodeInfo[1].frame, frames[1]);
  EXPECT_EQ(h->nodeInfo[2].frame, frames[1]);
  EXPECT_EQ(h->nodeInfo[0].frame, nullptr) << "only the index's id binds";
  // Index 4 equals the node count, so it is refused.
  EXPECT_EQ(rphanim_HierarchyAttachFrameIndex(h, 4), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

// The bottom frame is 100000 levels down, so finding id 77 needs a walk whose stack use does not
// grow with depth.
TEST_F(HAnimTest, AttachWalksAFrameChainDeeperThanTheCallStackWouldAllow) {
  Frame* top = ownRoot(baframe_Create());
  Frame* bottom = top;
  for (int32_t i = 0; i < 100000; ++i) {
    Frame* f = baframe_Create();
    baframe_AddChild(bottom, f);
    bottom = f;
  }
  rphanim_FrameSetID(bottom, 77);
  AnimHierarchy* h = stdHierarchy({HANIM_POP}, 0, {77});
  rphanim_FrameSetHierarchy(top, h);
  rphanim_HierarchyAttach(h);
  EXPECT_EQ(h->nodeInfo[0].frame, bottom);
}

TEST_F(HAnimTest, CreationRefusesNodeFlagsTheWalkCannotFollow) {
  struct Case {
    const char* name;
    std::vector<uint32_t> flags;
    bool accepted;
  };
  // A hierarchy may save at most 31 parents. A pop at the top level returns to the root's parent,
  // and a further pop goes below it. In {0, POP, 0, POP} the first pop already returns there, so
  // the second goes below.
  std::vector<uint32_t> deepest(31, HANIM_PUSH), tooDeep(32, HANIM_PUSH), forty(40, HANIM_PUSH);
  const Case cases[] = {
      {"31 saved parents", deepest, true},
      {"32 saved parents", tooDeep, false},
      {"nested 40 deep", forty, false},
      {"one leaf returning to the root's parent", {HANIM_POP}, true},
      {"popping below the root's parent", {HANIM_POP, HANIM_POP}, false},
      {"popping below it later", {0, HANIM_POP, 0, HANIM_POP}, false},
      {"no nodes", {}, true},
  };
  for (const Case& c : cases) {
    AnimHierarchy* h = own(stdHierarchy(c.flags));
    EXPECT_EQ(h != nullptr, c.accepted) << c.name;
    const ErrorRecord e = takeError();
    if (!c.accepted) {
      EXPECT_EQ(e.errorCode, BAERR_INVALIDPARAM) << c.name;
    } else {
      // Every accepted hierarchy must also update, including the empty one.
      EXPECT_EQ(rphanim_HierarchyUpdateMatrices(h), 1) << c.name;
    }
  }
  // A negative node count, a negative keyframe size, or a node count whose buffers would pass 32
  // bits are all refused. The error is checked only after the last of them.
  EXPECT_EQ(rphanim_HierarchyCreate(-1, nullptr, nullptr, 0, 36), nullptr);
  EXPECT_EQ(rphanim_HierarchyCreate(1, nullptr, nullptr, 0, -4), nullptr);
  EXPECT_EQ(rphanim_HierarchyCreate(0x7FFFFFF, nullptr, nullptr, 0, 36), nullptr) << "buffers beyond 32 bits";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

TEST_F(HAnimTest, TheWalkRefusesFlagsACallerWroteBeyondTheStack) {
  struct Case {
    const char* name;
    std::vector<uint32_t> flags;
  };
  const Case cases[] = {{"pushing 32 times", std::vector<uint32_t>(33, HANIM_PUSH)},
                        {"popping below the bottom", {HANIM_POP, HANIM_POP, 0}}};
  for (const Case& c : cases) {
    // The flags are written after creation, so creation's check never sees them. The update walk
    // and the sub-hierarchy's node count must each check them again.
    AnimHierarchy* h = own(rphanim_HierarchyCreate(static_cast<int32_t>(c.flags.size()), nullptr, nullptr, 0, 36));
    for (size_t i = 0; i < c.flags.size(); ++i) h->nodeInfo[i].flags = c.flags[i];
    rphanim_HierarchySetKeyFrameCallBacks(h, STDKEYFRAME_TYPE);
    EXPECT_EQ(rphanim_HierarchyUpdateMatrices(h), 0) << c.name;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << c.name;
    EXPECT_EQ(rphanim_HierarchyCreateSubHierarchy(h, static_cast<int32_t>(c.flags.size()) - 1, 0, -1), nullptr)
        << c.name;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << c.name;
  }
  // Without keyframe callbacks the update fails.
  AnimHierarchy* noScheme = own(rphanim_HierarchyCreate(1, nullptr, nullptr, 0, 36));
  EXPECT_EQ(rphanim_HierarchyUpdateMatrices(noScheme), 0) << "no keyframe scheme yet";
}

TEST_F(HAnimTest, DestroyingASubHierarchyLeavesEveryFrameAlone) {
  std::vector<Frame*> frames = framesWithIDs({10, 11}, {-1, 0});
  auto root = ownedHierarchy(frames[0]);  // with the main hierarchy it holds
  AnimHierarchy* main = stdHierarchy({0, HANIM_POP});
  rphanim_FrameSetHierarchy(frames[0], main);
  rphanim_HierarchyAttach(main);
  // The game's fallback when its sub-hierarchy's id is missing: index 0.
  auto sub = owned(rphanim_HierarchyCreateSubHierarchy(main, 0, 0, -1));
  ASSERT_EQ(sub->parentFrame, frames[0]);
  sub.reset();
  EXPECT_EQ(rphanim_FrameGetHierarchy(frames[0]), main) << "the main hierarchy is still held";

  // The game unloads the model first: a sub-hierarchy destroyed afterwards
  // must not write into the frame record, which the next frame reuses.
  sub = owned(rphanim_HierarchyCreateSubHierarchy(main, 0, 0, -1));
  root.reset();
  Frame* reused = ownRoot(baframe_Create());
  AnimHierarchy* other = stdHierarchy({HANIM_POP});
  rphanim_FrameSetHierarchy(reused, other);
  sub.reset();
  EXPECT_EQ(rphanim_FrameGetHierarchy(reused), other);
}

TEST_F(HAnimTest, DestroyingAHierarchyUnlinksOnlyTheFrameHoldingIt) {
  Frame* a = ownRoot(baframe_Create());
  AnimHierarchy* first = stdHierarchy({HANIM_POP});
  AnimHierarchy* second = stdHierarchy({HANIM_POP});
  rphanim_FrameSetHierarchy(a, first);
  // Setting a second hierarchy clears the first one's parentFrame.
  rphanim_FrameSetHierarchy(a, second);
  EXPECT_EQ(first->parentFrame, nullptr) << "the replaced hierarchy loses its frame";
  EXPECT_EQ(second->parentFrame, a);
  // The stale link is restored by hand. Destroying first must still leave the frame holding
  // second, because the frame no longer holds first.
  first->parentFrame = a;  // a link the frame no longer answers
  rphanim_HierarchyDestroy(first);
  EXPECT_EQ(rphanim_FrameGetHierarchy(a), second);
  rphanim_HierarchyDestroy(second);
  EXPECT_EQ(rphanim_FrameGetHierarchy(a), nullptr);
  // A null hierarchy is accepted and returns null.
  EXPECT_EQ(rphanim_HierarchyDestroy(nullptr), nullptr);
}

TEST_F(HAnimTest, CloningCopiesFullHierarchiesUnboundAndSubHierarchiesNot) {
  std::vector<Frame*> frames = framesWithIDs({10, 11, 12}, {-1, 0, 0});
  ownRoot(frames[0]);
  AnimHierarchy* main = stdHierarchy({0, PUSHPOP, HANIM_POP}, HANIM_UPDATELTM);
  rphanim_FrameSetHierarchy(frames[0], main);
  rphanim_HierarchyAttach(main);
  AnimHierarchy* sub = own(rphanim_HierarchyCreateSubHierarchy(main, 1, 0, -1));
  rphanim_FrameSetHierarchy(frames[1], sub);

  // The clone gets a new, unbound copy of the main hierarchy with the same flags, sizes, ids and
  // node flags. The frame holding the sub-hierarchy gets none in the clone.
  Frame* copy = ownRoot(baframe_CloneHierarchy(frames[0]));
  baframe_RecomputeRoot(frames[0]);
  AnimHierarchy* copied = rphanim_FrameGetHierarchy(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, main);
  EXPECT_EQ(copied->parentFrame, copy);
  EXPECT_EQ(copied->flags, main->flags);
  EXPECT_EQ(copied->maxKeyFrameSize, main->maxKeyFrameSize);
  ASSERT_EQ(copied->numNodes, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copied->nodeInfo[i].nodeID, main->nodeInfo[i].nodeID);
    EXPECT_EQ(copied->nodeInfo[i].nodeIndex, i);
    EXPECT_EQ(copied->nodeInfo[i].flags, main->nodeInfo[i].flags);
    EXPECT_EQ(copied->nodeInfo[i].frame, nullptr);
  }
  std::vector<int32_t> childIDs;
  for (Frame* f = copy->child; f != nullptr; f = f->next) childIDs.push_back(rphanim_FrameGetID(f));
  std::sort(childIDs.begin(), childIDs.end());
  EXPECT_EQ(childIDs, (std::vector<int32_t>{11, 12})) << "node ids are copied";
  for (Frame* f = copy->child; f != nullptr; f = f->next) {
    EXPECT_EQ(rphanim_FrameGetHierarchy(f), nullptr) << "the frame holding a sub-hierarchy copies none";
  }
  // The copy is bound again by its owner.
  rphanim_HierarchyAttach(copied);
  EXPECT_EQ(copied->nodeInfo[2].frame->parent, copy);
  // Unsetting the sub-hierarchy keeps the tree's destruction at tear-down away from the hierarchy
  // that own destroys.
  rphanim_FrameSetHierarchy(frames[1], nullptr);
}

TEST_F(HAnimTest, DestroyingTheHoldingFrameDestroysItsHierarchyAndUnbindsItsNodes) {
  std::vector<Frame*> frames = framesWithIDs({10, 11}, {-1, 0});
  ownRoot(frames[0]);
  auto held = owned(stdHierarchy({0, HANIM_POP}));
  rphanim_FrameSetHierarchy(frames[1], held.get());
  auto elsewhere = owned(stdHierarchy({0, HANIM_POP}));
  // Setting elsewhere on frames[1] unlinks held from it. elsewhere's parentFrame and node 0 are
  // then pointed at frames[0], while frames[1] still holds elsewhere.
  rphanim_FrameSetHierarchy(frames[1], elsewhere.get());
  // frames[1] now holds `elsewhere`, whose frame is moved away again.
  elsewhere->parentFrame = frames[0];
  elsewhere->nodeInfo[0].frame = frames[0];
  baframe_RemoveChild(frames[1]);
  baframe_Destroy(frames[1]);
  // After frames[1] is removed and destroyed, elsewhere's node binding must be cleared, and
  // frames[0] must hold no hierarchy.
  EXPECT_EQ(elsewhere->nodeInfo[0].frame, nullptr) << "nodes are unbound";
  EXPECT_EQ(rphanim_FrameGetHierarchy(frames[0]), nullptr);
}
