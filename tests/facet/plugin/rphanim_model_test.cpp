// The model writer's chain models loaded from files as the game loads a model
// with its animations: the clump read from "x.dff", the hierarchy found on the
// first frame below the clump's that holds one, flags 0x3000, "x.anm" made
// current and bound, then "x-01.anm" on a sub-hierarchy from node 500 (node 0
// when the model has no node 500); unloaded clump first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rphanim_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/clump_fixture.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr float kTolerance = 2e-5f;
constexpr V3d kY = {0, 1, 0};
constexpr V3d kZ = {0, 0, 1};

Matrix rotationMatrix(V3d axis, float degrees, V3d pos) {
  Matrix m;
  bamatrix_Rotate(&m, &axis, degrees, COMBINE_REPLACE);
  m.pos = pos;
  return m;
}

Matrix product(const Matrix& local, const Matrix& parent) {
  Matrix out;
  bamatrix_Multiply(&out, &local, &parent);
  return out;
}

void expectNear(const Matrix& actual, const Matrix& expected, const std::string& what) {
  for (const auto& [a, e, row] : {std::tuple{actual.right, expected.right, "right"},
                                  std::tuple{actual.up, expected.up, "up"}, std::tuple{actual.at, expected.at, "at"},
                                  std::tuple{actual.pos, expected.pos, "pos"}}) {
    EXPECT_NEAR(a.x, e.x, kTolerance) << what << " " << row;
    EXPECT_NEAR(a.y, e.y, kTolerance) << what << " " << row;
    EXPECT_NEAR(a.z, e.z, kTolerance) << what << " " << row;
  }
}

// The first frame below `frame`, depth first, that holds a hierarchy.
AnimHierarchy* findHierarchy(Frame* frame) {
  for (Frame* child = frame->child; child != nullptr; child = child->next) {
    if (AnimHierarchy* h = rphanim_FrameGetHierarchy(child)) return h;
    if (AnimHierarchy* h = findHierarchy(child)) return h;
  }
  return nullptr;
}

class ChainModelTest : public ClumpTest {
 protected:
  void SetUp() override {
    ClumpTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(folder.path.empty());
    std::string error;
    ASSERT_TRUE(ModelwriterWriteAll(folder.path, error)) << error;
    ASSERT_TRUE(AnimwriterWriteChain(folder.path, error)) << error;
  }
  void TearDown() override {
    // The game's order: the clump, then the sub-hierarchies, then the animations.
    if (clump != nullptr) baclump_Destroy(clump);
    for (AnimHierarchy* slot : slots) rphanim_HierarchyDestroy(slot);
    for (Animation* animation : animations) rphanim_AnimationDestroy(animation);
    ClumpTest::TearDown();
  }
  Clump* load(const char* name) {
    clump = readClumpFile(folder.path + "/" + name);
    return clump;
  }
  // The model loaded and the hierarchy found below its frame, of that many
  // nodes, given the flags the game gives it; null when any of that fails.
  AnimHierarchy* loadHierarchy(const char* name, int32_t numNodes) {
    if (load(name) == nullptr) return nullptr;
    AnimHierarchy* h = findHierarchy(baclump_GetFrame(clump));
    if (h == nullptr || h->numNodes != numNodes) return nullptr;
    h->flags |= kGameFlags;
    return h;
  }
  Animation* animation(const char* name) {
    Animation* a = rphanim_AnimationRead((folder.path + "/" + name).c_str());
    if (a != nullptr) animations.push_back(a);
    return a;
  }
  // The frames bound to the hierarchy's nodes, in node order.
  static std::vector<Frame*> bound(const AnimHierarchy* h) {
    std::vector<Frame*> frames;
    for (int32_t i = 0; i < h->numNodes; ++i) frames.push_back(h->nodeInfo[i].frame);
    return frames;
  }

  TempFolder folder;
  Clump* clump = nullptr;
  std::vector<AnimHierarchy*> slots;
  std::vector<Animation*> animations;
};

}  // namespace

TEST_F(ChainModelTest, AtHalfTimeTheBonesLieWhereTheNodeMatricesPutThem) {
  AnimHierarchy* h = loadHierarchy("x.dff", 3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(baclump_CountAtomics(clump), 3);
  Animation* x = animation("x.anm");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(h, x), 1);
  ASSERT_NE(rphanim_HierarchyAttach(h), nullptr);
  const std::vector<Frame*> bones = bound(h);
  for (size_t i = 0; i < bones.size(); ++i) {
    ASSERT_NE(bones[i], nullptr) << "node " << i;
    EXPECT_EQ(rphanim_FrameGetID(bones[i]), animwriterChainIDs[i]);
  }
  ASSERT_EQ(rphanim_HierarchySetCurrentAnimTime(h, 0.5f), 1);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(h), 1);
  basync_SyncDirtyFrames();

  // At 0.5 s node 499 has turned 45 degrees about z, node 500 has reached its
  // quarter turn at (1, 0, 0) and node 501 has risen half way, to (1, 0, 1).
  const Matrix root = *baframe_GetLTM(baclump_GetFrame(clump));
  const Matrix local[3] = {rotationMatrix(kZ, 45, {0, 0, 0}), rotationMatrix(kZ, 90, {1, 0, 0}),
                           rotationMatrix(kZ, 0, {1, 0, 1})};
  Matrix world = root;
  for (size_t i = 0; i < 3; ++i) {
    world = product(local[i], world);
    const std::string node = "node " + std::to_string(animwriterChainIDs[i]);
    expectNear(bones[i]->modelling, local[i], node + " modelling");
    expectNear(*baframe_GetLTM(bones[i]), world, node + " world");
    expectNear(h->matrixArray[i], world, node + " node matrix");
  }
  // Slot 1 from node 500 at one second of "x-01.anm": 500 turned 45 degrees about y, 501 out at 1.5.
  const int32_t start = rphanim_HierarchyFindNodeIndex(h, 500);
  ASSERT_EQ(start, 1);
  AnimHierarchy* slot = rphanim_HierarchyCreateSubHierarchy(h, start, h->flags, -1);
  ASSERT_NE(slot, nullptr);
  slots.push_back(slot);
  ASSERT_EQ(rphanim_HierarchySetKeyFrameCallBacks(slot, STDKEYFRAME_TYPE), 1);
  Animation* tail = animation("x-01.anm");
  ASSERT_NE(tail, nullptr);
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(slot, tail), 1);
  ASSERT_EQ(rphanim_HierarchyAddAnimTime(slot, 1.0f), 1);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(slot), 1);
  basync_SyncDirtyFrames();
  const Matrix under499 = product(local[0], root);
  const Matrix world500 = product(rotationMatrix(kY, 45, {1, 0, 0}), under499);
  expectNear(*baframe_GetLTM(bones[0]), under499, "499 left alone");
  expectNear(*baframe_GetLTM(bones[1]), world500, "500 under the slot");
  expectNear(*baframe_GetLTM(bones[2]), product(rotationMatrix(kY, 0, {1.5f, 0, 0}), world500), "501 under the slot");
}

TEST_F(ChainModelTest, WithoutNode500TheSlotAnimatesFromNode0AndUnloadsClumpFirst) {
  AnimHierarchy* h = loadHierarchy("x-no500.dff", 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(baclump_CountAtomics(clump), 2);
  // "x.anm" moves three nodes: not this hierarchy's.
  Animation* x = animation("x.anm");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(rphanim_HierarchySetCurrentAnim(h, x), 0);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  ASSERT_NE(rphanim_HierarchyAttach(h), nullptr);
  const std::vector<Frame*> bones = bound(h);
  ASSERT_NE(bones[0], nullptr);
  ASSERT_NE(bones[1], nullptr);

  int32_t start = rphanim_HierarchyFindNodeIndex(h, 500);
  ASSERT_EQ(start, -1);
  start = 0;  // the game's fallback
  AnimHierarchy* slot = rphanim_HierarchyCreateSubHierarchy(h, start, h->flags, -1);
  ASSERT_NE(slot, nullptr);
  slots.push_back(slot);
  ASSERT_EQ(slot->numNodes, 2);
  ASSERT_EQ(rphanim_HierarchySetKeyFrameCallBacks(slot, STDKEYFRAME_TYPE), 1);
  Animation* tail = animation("x-01.anm");
  ASSERT_NE(tail, nullptr);
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(slot, tail), 1);
  // Half the way, then the rest in two steps, the last exactly reaching the end.
  for (const float step : {1.0f, 0.5f, 0.5f}) ASSERT_EQ(rphanim_HierarchyAddAnimTime(slot, step), 1);
  ASSERT_EQ(rphanim_HierarchyUpdateMatrices(slot), 1);
  basync_SyncDirtyFrames();
  // At two seconds node 0 (499) has turned 90 degrees about y at (1, 0, 0), 501 is out at 2;
  // the root's parent matrix comes from the clump's frame.
  const Matrix root = *baframe_GetLTM(baclump_GetFrame(clump));
  const Matrix world499 = product(rotationMatrix(kY, 90, {1, 0, 0}), root);
  expectNear(*baframe_GetLTM(bones[0]), world499, "499");
  expectNear(*baframe_GetLTM(bones[1]), product(rotationMatrix(kY, 0, {2, 0, 0}), world499), "501");
  // The slot made at index 0 left the main hierarchy with its frame.
  EXPECT_EQ(rphanim_FrameGetHierarchy(bones[0]), h);
  rphanim_HierarchyDestroy(slots.back());
  slots.pop_back();
  EXPECT_EQ(rphanim_FrameGetHierarchy(bones[0]), h);

  // A second slot goes after the clump at tear-down, as the game unloads.
  AnimHierarchy* again = rphanim_HierarchyCreateSubHierarchy(h, 0, h->flags, -1);
  ASSERT_NE(again, nullptr);
  slots.push_back(again);
}

namespace {

// Where the chunk of that type and size whose body starts with these words lies; 0 when none.
size_t findEntryChunk(const std::vector<uint8_t>& bytes, uint32_t type, uint32_t size, const std::vector<uint32_t>& body) {
  for (size_t at = 0; at + 12 + 4 * body.size() <= bytes.size(); ++at) {
    if (getU32(bytes, at) != type || getU32(bytes, at + 4) != size) continue;
    bool same = true;
    for (size_t i = 0; i < body.size() && same; ++i) same = getU32(bytes, at + 12 + 4 * i) == body[i];
    if (same) return at;
  }
  return 0;
}

}  // namespace

// The model file with its hierarchy broken or cut anywhere: refused with a report,
// nothing it made left behind (the fixture counts at tear-down).
TEST_F(ClumpTest, TheChainModelBrokenOrCutIsRefusedWithAReport) {
  auto chain = owned(ModelwriterChain());
  ASSERT_NE(chain, nullptr);
  const std::vector<uint8_t> good = clumpBytes(chain.get());
  chain.reset();
  // The first bone's entry: version, id 499, three nodes, flags, keyframe size, then the nodes.
  const size_t entry = findEntryChunk(good, PLUGIN_ID_HANIM, 20 + 12 * 3, {0x100, 499, 3});
  ASSERT_NE(entry, 0u);
  const size_t body = entry + 12;
  ASSERT_EQ(getU32(good, body + 16), 36u);
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    int32_t code;
  } cases[] = {
      {"version 0x101", body, 0x101, BAERR_BADVERSION},
      {"a million nodes", body + 8, 1000000, BAERR_READ},
      {"popping without a push", body + 20 + 8, HANIM_POP, BAERR_INVALIDPARAM},
      {"a sub-hierarchy's flag", body + 12, HANIM_SUBHIERARCHY, BAERR_INVALIDPARAM},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    setU32(bytes, c.at, c.value);
    takeError();
    EXPECT_EQ(readClump(bytes), nullptr) << c.name;
    EXPECT_EQ(takeError().errorCode, c.code) << c.name;
  }
  std::vector<uint8_t> whole = good;
  auto read = owned(readClump(whole));
  ASSERT_NE(read, nullptr) << "the unedited model reads";
  read.reset();
  for (size_t cut = 12; cut < good.size(); ++cut) {
    const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    takeError();
    EXPECT_EQ(readClump(shorter), nullptr) << "cut at " << cut;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "cut at " << cut;
  }
}
