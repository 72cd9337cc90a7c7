// Skin records, their block, the weight preparation, the refusals of counts
// and indices, the geometry's ownership, the attach and the pipeline choice.
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpskin_fixture.h"
#include "facet/world/bageomet_internal.h"

namespace {

// One vertex's four weights and its four bone indices, packed into one word.
struct Vertex {
  MatrixWeights weights;
  uint32_t bones;
};

// Splits the vertices into the parallel arrays that skin creation takes, with no skin-to-bone
// matrices.
Skin* skinOf(const std::vector<Vertex>& vertices, int32_t numBones) {
  std::vector<MatrixWeights> weights;
  std::vector<uint32_t> indices;
  for (const Vertex& v : vertices) {
    weights.push_back(v.weights);
    indices.push_back(v.bones);
  }
  return rpskin_SkinCreate(static_cast<int32_t>(vertices.size()), numBones, weights.data(), indices.data(), nullptr);
}

// Input vertices, the same vertices after preparation, and the expected maxNumWeights and
// singleBone (−1 when no single bone applies).
struct PrepareCase {
  const char* what;
  std::vector<Vertex> vertices;
  std::vector<Vertex> prepared;
  int32_t maxWeights;
  int32_t singleBone;
};

}  // namespace

TEST_F(SkinTest, PreparationSortsWeightsWithTheirBonesAndFindsTheCheapestBlend) {
  // Weights are sorted in descending order and their bone bytes move with them: {0.2, 0.5, 0.3} on
  // bones 1, 2, 3 becomes {0.5, 0.3, 0.2} on 2, 3, 1, while slot 3's bone 4 stays. singleBone is
  // set only when every vertex has weight 1 on the same first bone, whatever the other slots hold.
  // A lone weight below 1 still counts as two weights.
  const PrepareCase cases[] = {
      {"every vertex on bone 5",
       {{{1, 0, 0, 0}, packBones(5, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(5, 1, 2, 3)}, {{1, 0, 0, 0}, packBones(5, 0, 0, 0)}},
       {{{1, 0, 0, 0}, packBones(5, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(5, 1, 2, 3)}, {{1, 0, 0, 0}, packBones(5, 0, 0, 0)}},
       1,
       5},
      {"one vertex on bone 6",
       {{{1, 0, 0, 0}, packBones(5, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(6, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(5, 0, 0, 0)}},
       {{{1, 0, 0, 0}, packBones(5, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(6, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(5, 0, 0, 0)}},
       1,
       -1},
      {"three weights out of order",
       {{{0.2f, 0.5f, 0.3f, 0}, packBones(1, 2, 3, 4)}},
       {{{0.5f, 0.3f, 0.2f, 0}, packBones(2, 3, 1, 4)}},
       3,
       -1},
      {"four weights reversed",
       {{{0.1f, 0.2f, 0.3f, 0.4f}, packBones(7, 6, 5, 4)}},
       {{{0.4f, 0.3f, 0.2f, 0.1f}, packBones(4, 5, 6, 7)}},
       4,
       -1},
      {"one weight below 1 counts two",
       {{{0.5f, 0, 0, 0}, packBones(3, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(3, 0, 0, 0)}},
       {{{0.5f, 0, 0, 0}, packBones(3, 0, 0, 0)}, {{1, 0, 0, 0}, packBones(3, 0, 0, 0)}},
       2,
       -1},
      {"a first weight of 1 or more is left alone",
       {{{1.0f, 0.7f, 0, 0}, packBones(1, 2, 0, 0)}, {{0.4f, 0.6f, 0, 0}, packBones(1, 2, 0, 0)}},
       {{{1.0f, 0.7f, 0, 0}, packBones(1, 2, 0, 0)}, {{0.6f, 0.4f, 0, 0}, packBones(2, 1, 0, 0)}},
       2,
       -1},
      {"no vertices", {}, {}, 1, -1},
  };
  for (const PrepareCase& c : cases) {
    // With 8 bones, every index used in the cases (at most 7) is accepted.
    auto skin = owned(skinOf(c.vertices, 8));
    ASSERT_NE(skin, nullptr) << c.what;
    const auto n = static_cast<int32_t>(c.vertices.size());
    // Preparation rewrites the skin's weights and indices in place.
    skind3d8_SkinGeometryPrepare(skin.get(), n);
    EXPECT_EQ(skin->maxNumWeights, c.maxWeights) << c.what;
    EXPECT_EQ(skin->singleBone, c.singleBone) << c.what;
    for (int32_t v = 0; v < n; ++v) {
      const MatrixWeights& want = c.prepared[static_cast<size_t>(v)].weights;
      const MatrixWeights& got = rpskin_SkinGetVertexBoneWeights(skin.get())[v];
      EXPECT_EQ(std::vector<float>({got.w0, got.w1, got.w2, got.w3}),
                std::vector<float>({want.w0, want.w1, want.w2, want.w3}))
          << c.what << " vertex " << v;
      EXPECT_EQ(rpskin_SkinGetVertexBoneIndices(skin.get())[v], c.prepared[static_cast<size_t>(v)].bones)
          << c.what << " vertex " << v;
    }
  }
}

TEST_F(SkinTest, CreateCopiesIntoOneBlockAndLeavesZerosForMissingArrays) {
  const Matrix matrices[3] = {affine({1, 0, 0}, 10, 1, {1, 2, 3}), affine({0, 1, 0}, 20, 2, {4, 5, 6}),
                              affine({0, 0, 1}, 30, 3, {7, 8, 9})};
  const uint32_t indices[2] = {packBones(2, 1, 0, 0), packBones(0, 0, 0, 0)};
  const MatrixWeights weights[2] = {{0.75f, 0.25f, 0, 0}, {1, 0, 0, 0}};
  auto skin = owned(rpskin_SkinCreate(2, 3, weights, indices, matrices));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rpskin_SkinGetNumBones(skin.get()), 3);
  EXPECT_EQ(std::memcmp(rpskin_SkinGetSkinToBoneMatrices(skin.get()), matrices, sizeof(matrices)), 0);
  EXPECT_EQ(std::memcmp(rpskin_SkinGetVertexBoneIndices(skin.get()), indices, sizeof(indices)), 0);
  EXPECT_EQ(std::memcmp(rpskin_SkinGetVertexBoneWeights(skin.get()), weights, sizeof(weights)), 0);
  // Matrices from the block's first 16-byte boundary, then indices, then weights.
  const auto base = reinterpret_cast<uintptr_t>(skin->block);
  const auto first = reinterpret_cast<uintptr_t>(skin->skinToBoneMatrices);
  EXPECT_EQ(first % 16, 0u);
  EXPECT_LT(first - base, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(skin->vertexBoneIndices), first + 3 * 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(skin->vertexBoneWeights), first + 3 * 64 + 2 * 4);
  // Creation does not prepare.
  EXPECT_EQ(rpskin_SkinGetVertexBoneIndices(skin.get())[0], packBones(2, 1, 0, 0));
  skin.reset();

  // With null arrays, everything is zeroed: 2 × 64 bytes of matrices plus 4 vertices × 20 bytes of
  // index and weights, contiguous from the matrices.
  auto empty = owned(rpskin_SkinCreate(4, 2, nullptr, nullptr, nullptr));
  ASSERT_NE(empty, nullptr);
  const std::vector<uint8_t> zeros(2 * 64 + 4 * 20, 0);
  EXPECT_EQ(std::memcmp(empty->skinToBoneMatrices, zeros.data(), zeros.size()), 0);
}

TEST_F(SkinTest, CountsAndIndicesThatDoNotFitAreRefusedWithAReport) {
  struct Case {
    const char* what;
    int32_t numBones;
    uint32_t bones;
    // Bone counts from 0 to 256 are accepted. Any of the four packed indices at or above the count
    // is refused.
    int32_t error;  // -1: accepted
  } cases[] = {
      {"no bones, no vertices", 0, 0, -1},
      {"256 bones, index 255", 256, packBones(255, 0, 0, 0), -1},
      {"bone count -1", -1, 0, SKIN_ERR_BONECOUNT},
      {"bone count 257", 257, 0, SKIN_ERR_BONECOUNT},
      {"bone count 10^6", 1000000, 0, SKIN_ERR_BONECOUNT},
      {"index at the count in slot 0", 4, packBones(4, 0, 0, 0), SKIN_ERR_BONEINDEX},
      {"index past the count in slot 3", 4, packBones(0, 1, 2, 200), SKIN_ERR_BONEINDEX},
  };
  for (const Case& c : cases) {
    // With no bones, the skin has no vertices either, so no index is checked.
    const int32_t vertices = c.numBones == 0 ? 0 : 2;
    const uint32_t indices[2] = {packBones(0, 0, 0, 0), c.bones};
    auto skin = owned(rpskin_SkinCreate(vertices, c.numBones, nullptr, indices, nullptr));
    // Taking the error each time keeps one case's report from reaching the next case.
    const ErrorRecord error = takeError();
    if (c.error < 0) {
      EXPECT_NE(skin, nullptr) << c.what;
    } else {
      EXPECT_EQ(skin, nullptr) << c.what;
      EXPECT_EQ(error.pluginID, static_cast<int32_t>(PLUGIN_ID_SKIN)) << c.what;
      EXPECT_EQ(error.errorCode, c.error) << c.what;
    }
  }
}

TEST_F(SkinTest, TheGeometryOwnsAndPreparesItsSkin) {
  auto geometry = owned(skinnableGeometry(3, false));
  EXPECT_EQ(rpskin_GeometryGetSkin(geometry.get()), nullptr);
  const MatrixWeights weights[3] = {{0.2f, 0.5f, 0.3f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  const uint32_t indices[3] = {packBones(1, 2, 3, 0), 0, 0};
  Skin* skin = rpskin_SkinCreate(3, 4, weights, indices, nullptr);
  // Setting the skin prepares it: the weights 0.2, 0.5, 0.3 reorder the bones 1, 2, 3 to 2, 3, 1,
  // and three weights are counted.
  EXPECT_EQ(rpskin_GeometrySetSkin(geometry.get(), skin), geometry.get());
  EXPECT_EQ(rpskin_GeometryGetSkin(geometry.get()), skin);
  EXPECT_EQ(skin->maxNumWeights, 3);
  EXPECT_EQ(rpskin_SkinGetVertexBoneIndices(skin)[0], packBones(2, 3, 1, 0));

  // Another vertex count is refused and the geometry keeps its skin.
  auto other = owned(rpskin_SkinCreate(4, 4, nullptr, nullptr, nullptr));
  // A skin for 4 vertices does not fit a 3-vertex geometry. The call returns null with an
  // invalid-parameter error and the old skin stays.
  EXPECT_EQ(rpskin_GeometrySetSkin(geometry.get(), other.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rpskin_GeometryGetSkin(geometry.get()), skin);
  other.reset();

  // A replaced skin is the replacer's to destroy; the geometry destroys the one it holds.
  Skin* replacement = rpskin_SkinCreate(3, 1, nullptr, nullptr, nullptr);
  // Replacing a skin does not destroy the old one: it is still readable and the test destroys it.
  // The geometry destroys the replacement when it is destroyed.
  EXPECT_EQ(rpskin_GeometrySetSkin(geometry.get(), replacement), geometry.get());
  EXPECT_EQ(rpskin_SkinGetNumBones(skin), 4);
  rpskin_SkinDestroy(skin);
}

TEST_F(SkinTest, AtomicsShareTheirHierarchyWhenClonedAndRefuseOneTooBigForTheBuffer) {
  auto atomic = owned(baclump_CreateAtomic());
  EXPECT_EQ(rpskin_AtomicGetHierarchy(atomic.get()), nullptr);
  AnimHierarchy* h = own(chainHierarchy(3, 0));
  EXPECT_EQ(rpskin_AtomicSetHierarchy(atomic.get(), h), atomic.get());
  // The clone holds the same hierarchy pointer, not a copy.
  auto clone = owned(baclump_CloneAtomic(atomic.get()));
  EXPECT_EQ(rpskin_AtomicGetHierarchy(clone.get()), h);

  for (int32_t nodes : {256, 257, 300}) {
    AnimHierarchy* big = own(chainHierarchy(nodes, 0));
    Atomic* result = rpskin_AtomicSetHierarchy(atomic.get(), big);
    const ErrorRecord error = takeError();
    // Hierarchies above SKIN_MAX_BONES nodes are refused with the skin's size error, and the
    // atomic keeps the hierarchy it had before.
    if (nodes <= SKIN_MAX_BONES) {
      EXPECT_EQ(result, atomic.get()) << nodes;
      EXPECT_EQ(rpskin_AtomicGetHierarchy(atomic.get()), big) << nodes;
    } else {
      EXPECT_EQ(result, nullptr) << nodes;
      EXPECT_EQ(error.pluginID, static_cast<int32_t>(PLUGIN_ID_SKIN)) << nodes;
      EXPECT_EQ(error.errorCode, SKIN_ERR_HIERARCHYSIZE) << nodes;
      EXPECT_NE(rpskin_AtomicGetHierarchy(atomic.get()), big) << nodes;
    }
  }
}

TEST_F(SkinTest, TypesNeedTheirPluginsAndNameTheSkinPipeline) {
  auto atomic = owned(baclump_CreateAtomic());
  EXPECT_EQ(rpskin_AtomicGetType(atomic.get()), 0);
  // Without the effects plugin, every requested type gets the skin's pipeline and reads back as
  // the plain type.
  for (int32_t type : {1, 2, 3, 7}) {
    rpskin_AtomicSetType(atomic.get(), type);
    ASSERT_NE(atomic->pipeline, nullptr) << type;
    EXPECT_EQ(atomic->pipeline->pluginId, PLUGIN_ID_SKIN) << type;
    EXPECT_EQ(rpskin_AtomicGetType(atomic.get()), SKIN_TYPE_PLAIN) << type;
  }
  // A pipeline of another owner is no skin type.
  Pipeline other = *atomic->pipeline;
  // The type is read from the pipeline's owner, so the same pipeline under another plugin id gives
  // type 0.
  other.pluginId = 0x120;
  atomic->pipeline = &other;
  EXPECT_EQ(rpskin_AtomicGetType(atomic.get()), 0);
  // The pipeline is reset before the local copy goes out of scope, so the atomic never holds a
  // pointer to it.
  atomic->pipeline = nullptr;
}

TEST_F(SkinWithEffectsTest, TypeTwoTakesTheMaterialEffectsSkinPipelineWhenThatPluginIsAttached) {
  auto atomic = owned(baclump_CreateAtomic());
  rpskin_AtomicSetType(atomic.get(), SKIN_TYPE_MATFX);
  EXPECT_EQ(rpskin_AtomicGetType(atomic.get()), SKIN_TYPE_MATFX);
  const Pipeline* matfx = atomic->pipeline;
  // A type whose owner is never attached falls back to the plain pipeline, not to the effects one.
  rpskin_AtomicSetType(atomic.get(), SKIN_TYPE_3);  // its owner is never attached
  EXPECT_EQ(rpskin_AtomicGetType(atomic.get()), SKIN_TYPE_PLAIN);
  EXPECT_NE(atomic->pipeline, matfx);

  // The always callback: type 2 only for a skinned atomic with the effects switch on.
  struct Case {
    bool skinned;
    uint32_t effects;
    int32_t type;
  } cases[] = {{true, 1, SKIN_TYPE_MATFX}, {true, 0, SKIN_TYPE_PLAIN}, {false, 1, 0}};
  for (const Case& c : cases) {
    auto geometry = owned(skinnableGeometry(3, false));
    if (c.skinned) rpskin_GeometrySetSkin(geometry.get(), rpskin_SkinCreate(3, 1, nullptr, nullptr, nullptr));
    auto loaded = owned(atomicOn(nullptr, nullptr, geometry.get()));
    geometry.reset();
    setEffectsFlag(loaded.get(), c.effects);
    EXPECT_EQ(rpskin_AtomicStreamAlways(loaded.get(), 0, 0), loaded.get());
    EXPECT_EQ(rpskin_AtomicGetType(loaded.get()), c.type) << c.skinned << c.effects;
  }
}

TEST_F(SkinTest, AttachReportsARegistrationThatFails) {
  // The engine is open: registries take no new plugins.
  EXPECT_EQ(rpskin_PluginAttach(), 0);
  // Clears the failed registration's report so it does not carry over.
  takeError();
}

TEST_F(SkinTest, SkinsOutliveThePluginsCloseUntilTheWorldDestroysTheirGeometries) {
  Geometry* geometry = skinnableGeometry(3, true);
  rpskin_GeometrySetSkin(geometry, rpskin_SkinCreate(3, 2, nullptr, nullptr, nullptr));
  Clump* clump = clumpWith(geometry);
  ASSERT_NE(clump, nullptr);
  // Stopping closes this plugin before the world's clump module, which destroys the clump.
  ASSERT_EQ(badevice_EngineStop(), 1);
  EXPECT_EQ(clumpCounts.alive(), 0);
  EXPECT_EQ(geometryCounts.alive(), 0);
  ASSERT_EQ(badevice_EngineStart(), 1);
  // After a restart, the skin plugin works again.
  auto again = owned(rpskin_SkinCreate(1, 1, nullptr, nullptr, nullptr));
  EXPECT_NE(again, nullptr);
}

TEST_F(SkinTest, ACopiedGeometryHasNoSkin) {
  auto skinned = owned(skinnableGeometry(3, true));
  rpskin_GeometrySetSkin(skinned.get(), rpskin_SkinCreate(3, 2, nullptr, nullptr, nullptr));
  auto copy = owned(skinnableGeometry(3, true));
  // The plugins' copy callbacks, as a copy of the geometry runs them.
  ASSERT_NE(batkreg_CopyObject(&geometry::registry, copy.get(), skinned.get()), nullptr);
  EXPECT_EQ(rpskin_GeometryGetSkin(copy.get()), nullptr);
  EXPECT_NE(rpskin_GeometryGetSkin(skinned.get()), nullptr);
  EXPECT_EQ(rpskin_GeometryStreamGetSize(copy.get(), 0, 0), 0);
}
