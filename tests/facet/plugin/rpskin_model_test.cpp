// The model writer's skinned box: its skin, its chain of frames and hierarchy, the plain skin
// pipeline named in its bytes, and its vertices following the chain's nodes.
#include <set>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpskin_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr int32_t VERTICES = 24;
constexpr int32_t MODEL_BONES = 3;

// The frames under the root, first child first, each the only child of the one before.
std::vector<Frame*> chainOf(Clump* clump) {
  std::vector<Frame*> chain;
  for (Frame* f = baclump_GetFrame(clump)->child; f != nullptr; f = f->child) chain.push_back(f);
  return chain;
}

}  // namespace

TEST_F(SkinTest, TheSkinnedBoxHoldsATwoWeightSkinOnTheThreeNodeChain) {
  auto written = owned(ModelwriterSkinnedBox());
  ASSERT_NE(written, nullptr);
  const std::vector<uint8_t> bytes = clumpBytes(written.get());
  written.reset();
  // The atomic's rights name the plain skin pipeline.
  const size_t rights = findChunk(bytes, PLUGIN_ID_ATOMICRIGHTS, 8);
  ASSERT_NE(rights, std::string::npos);
  EXPECT_EQ(getU32(bytes, rights + CHUNK_HEADER_SIZE), PLUGIN_ID_SKIN);
  EXPECT_EQ(getU32(bytes, rights + CHUNK_HEADER_SIZE + 4), static_cast<uint32_t>(SKIN_TYPE_PLAIN));
  EXPECT_NE(findChunk(bytes, PLUGIN_ID_SKIN, 4 + 20 * VERTICES + 68 * MODEL_BONES), std::string::npos);

  auto box = owned(readClump(bytes));
  ASSERT_NE(box, nullptr);
  const std::vector<Atomic*> atomics = atomicsOf(box.get());
  ASSERT_EQ(atomics.size(), 1u);
  Atomic* atomic = atomics[0];
  EXPECT_EQ(rpskin_AtomicGetType(atomic), SKIN_TYPE_PLAIN);
  EXPECT_EQ(atomic->object.frame, baclump_GetFrame(box.get()));
  const Geometry* geometry = atomic->geometry;
  ASSERT_EQ(geometry->numVertices, VERTICES);
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rpskin_SkinGetNumBones(skin), MODEL_BONES);
  EXPECT_EQ(skin->maxNumWeights, 2);
  EXPECT_EQ(skin->singleBone, -1);
  // Every corner on two bones whose weights make one, the near end on 0 and 1, the far on 2 and 1.
  std::set<uint32_t> pairs;
  for (int32_t v = 0; v < VERTICES; ++v) {
    const MatrixWeights& w = skin->vertexBoneWeights[v];
    const uint32_t bones = skin->vertexBoneIndices[v];
    const V3d& p = geometry->morphTarget[0].verts[v];
    EXPECT_GT(w.w1, 0.0f) << v;
    EXPECT_EQ(w.w2, 0.0f) << v;
    EXPECT_FLOAT_EQ(w.w0 + w.w1, 1.0f) << v;
    EXPECT_EQ(rpskin_BoneIndex(bones, 0), p.x < 1.0f ? 0u : 2u) << v;
    EXPECT_EQ(rpskin_BoneIndex(bones, 1), 1u) << v;
    pairs.insert(bones & 0xFFFF);
  }
  EXPECT_EQ(pairs.size(), 2u);
  // The chain: nodes 499, 500 and 501 a metre apart along x, the hierarchy on the first.
  const std::vector<Frame*> chain = chainOf(box.get());
  ASSERT_EQ(chain.size(), 3u);
  AnimHierarchy* hierarchy = rphanim_FrameGetHierarchy(chain[0]);
  ASSERT_NE(hierarchy, nullptr);
  ASSERT_EQ(hierarchy->numNodes, MODEL_BONES);
  for (int32_t i = 0; i < MODEL_BONES; ++i) {
    EXPECT_EQ(rphanim_FrameGetID(chain[static_cast<size_t>(i)]), 499 + i);
    EXPECT_EQ(hierarchy->nodeInfo[i].nodeID, 499 + i);
    EXPECT_EQ(chain[static_cast<size_t>(i)]->modelling.pos.x, i == 0 ? 0.0f : 1.0f);
  }
  EXPECT_EQ(hierarchy->nodeInfo[2].flags, static_cast<uint32_t>(HANIM_POP));

  // Posed as the frames stand, the skin matrices give every vertex its own place back; moving
  // the last node moves the far end alone.
  rphanim_HierarchyAttach(hierarchy);
  ASSERT_EQ(rpskin_AtomicSetHierarchy(atomic, hierarchy), atomic);
  for (int32_t i = 0; i < MODEL_BONES; ++i) {
    Matrix& node = hierarchy->matrixArray[i];
    node = *baframe_GetLTM(chain[static_cast<size_t>(i)]);
  }
  std::vector<V3d> out(2 * VERTICES);
  ++badevice_engineInstance->renderFrameCounter;
  ASSERT_TRUE(skind3d8_BlendAtomic(atomic, out.data(), 24));
  for (int32_t v = 0; v < VERTICES; ++v) {
    expectV3dNear(out[2 * static_cast<size_t>(v)], geometry->morphTarget[0].verts[v], 1e-5f, "rest " + std::to_string(v));
    expectV3dNear(out[2 * static_cast<size_t>(v) + 1], geometry->morphTarget[0].normals[v], 1e-5f,
                  "rest normal " + std::to_string(v));
  }
  const Matrix* root = baframe_GetLTM(baclump_GetFrame(box.get()));
  hierarchy->matrixArray[2].pos.x += root->right.x;
  hierarchy->matrixArray[2].pos.y += root->right.y;
  hierarchy->matrixArray[2].pos.z += root->right.z;
  ++badevice_engineInstance->renderFrameCounter;
  ASSERT_TRUE(skind3d8_BlendAtomic(atomic, out.data(), 24));
  for (int32_t v = 0; v < VERTICES; ++v) {
    const V3d& rest = geometry->morphTarget[0].verts[v];
    const float expected = rest.x < 1.0f ? rest.x : rest.x + skin->vertexBoneWeights[v].w0;
    EXPECT_NEAR(out[2 * static_cast<size_t>(v)].x, expected, 1e-5f) << v;
    EXPECT_NEAR(out[2 * static_cast<size_t>(v)].y, rest.y, 1e-5f) << v;
  }
}
