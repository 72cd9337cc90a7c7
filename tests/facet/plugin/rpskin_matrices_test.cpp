// The skin matrices for each kind of hierarchy, their two forms, their cache,
// and skinned atomics blended through them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpskin_fixture.h"

namespace {

// The number of skin-to-bone matrices in each test skin; the node chains are sized against it.
constexpr int32_t BONES = 3;

// Skin-to-bone matrices set apart by `twist`.
Skin* threeBoneSkin(int32_t numVertices, const std::vector<MatrixWeights>& weights, const std::vector<uint32_t>& indices,
                    float twist) {
  Matrix matrices[BONES];
  // Angle, scale and translation all change with the bone index, and `twist` shifts the angle and
  // the y translation, so two skins built with different twists differ.
  for (int32_t i = 0; i < BONES; ++i) {
    const float f = static_cast<float>(i);
    matrices[i] = affine({1.0f, -0.5f, 0.25f + f}, -35.0f + 20.0f * f + twist, 1.2f - 0.1f * f,
                         {0.5f * f, -1.0f + twist / 10.0f, 2.0f + f});
  }
  // The weight and index vectors are read for numVertices entries each.
  return rpskin_SkinCreate(numVertices, BONES, weights.data(), indices.data(), matrices);
}

// A skinned atomic in a clump of its own: vertex i on bone i % 3 and the next
// with weights 0.7 and 0.3.
Clump* skinnedClump(int32_t numVertices, float twist = 0.0f) {
  std::vector<MatrixWeights> weights;
  std::vector<uint32_t> indices;
  // Vertex 4, for example, gets bone 1 and bone 2: packBones(1, 2, 0, 0) with weights 0.7 and 0.3.
  for (int32_t i = 0; i < numVertices; ++i) {
    weights.push_back({0.7f, 0.3f, 0, 0});
    const auto b = static_cast<uint32_t>(i % BONES);
    indices.push_back(packBones(b, (b + 1) % BONES, 0, 0));
  }
  Geometry* geometry = skinnableGeometry(numVertices, true);
  rpskin_GeometrySetSkin(geometry, threeBoneSkin(numVertices, weights, indices, twist));
  // clumpWith takes the geometry over, skin included.
  return clumpWith(geometry);
}

Matrix inverseOf(const Matrix& m) {
  Matrix inverse;
  bamatrix_Invert(&inverse, &m);
  return inverse;
}

// Frames apart from each other, for the nodes of a hierarchy that keeps no matrices.
std::vector<Frame*> boneFrames(int32_t count) {
  std::vector<Frame*> frames;
  // Each frame is a child of the one before; the caller owns frames[0] and with it the whole
  // chain.
  for (int32_t i = 0; i < count; ++i) {
    Frame* frame = baframe_Create();
    const float f = static_cast<float>(i);
    const Matrix m = affine({0.1f, 1.0f, 0.3f * f}, 50.0f - 15.0f * f, 0.9f + 0.05f * f, {-f, 1.0f, 0.5f});
    baframe_Transform(frame, &m, COMBINE_REPLACE);
    if (i > 0) baframe_AddChild(frames.back(), frame);
    frames.push_back(frame);
  }
  return frames;
}

// The SSE and x86 matrix caches keep one result per render frame, so bumping the counter makes the
// next call compute afresh.
void bumpFrameCounter() { ++badevice_engineInstance->renderFrameCounter; }

}  // namespace

TEST_F(SkinTest, SkinMatricesAreTheDirectProductsForEachKindOfHierarchy) {
  auto clump = owned(skinnedClump(4));
  Atomic* atomic = atomicsOf(clump.get())[0];
  const Skin* skin = rpskin_GeometryGetSkin(atomic->geometry);
  const Matrix toAtomic = inverseOf(*baframe_GetLTM(atomic->object.frame));
  for (uint32_t flags : {0u, static_cast<uint32_t>(HANIM_NOMATRICES), static_cast<uint32_t>(HANIM_LOCALSPACE)}) {
    // One node more than the skin has bones, so the sentinel in slot BONES catches any write past
    // the skin's bones.
    AnimHierarchy* h = own(chainHierarchy(BONES + 1, flags));
    std::vector<Frame*> frames;
    // Without matrices, the product needs frames: each node is bound to a frame from boneFrames.
    if ((flags & HANIM_NOMATRICES) != 0) {
      ASSERT_EQ(h->matrixArray, nullptr);
      frames = boneFrames(BONES + 1);
      ownRoot(frames[0]);
      for (int32_t i = 0; i <= BONES; ++i) h->nodeInfo[i].frame = frames[static_cast<size_t>(i)];
    }
    Matrix* buffer = rpskin_GetMatrixBuffer();
    ASSERT_NE(buffer, nullptr);
    Matrix sentinel;
    // Bytes of a fixed pattern in the first slot past the skin's bones.
    std::memset(&sentinel, 0x7E, sizeof(sentinel));
    buffer[BONES] = sentinel;
    // The result is the shared buffer itself, not a copy.
    ASSERT_EQ(rpskin_SkinComputeMatrices(atomic, skin, h), buffer) << flags;
    for (int32_t i = 0; i < BONES; ++i) {
      const std::string what = "flags " + std::to_string(flags) + " bone " + std::to_string(i);
      const Matrix& s = skin->skinToBoneMatrices[i];
      Matrix direct;
      Matrix reference;
      // Three formulas: a frame-bound node gives skin x frame LTM x inverse atomic LTM; local
      // space gives skin x node only; the default gives skin x node x inverse atomic LTM.
      if ((flags & HANIM_NOMATRICES) != 0) {
        Matrix sw;
        const Matrix* world = baframe_GetLTM(frames[static_cast<size_t>(i)]);
        bamatrix_Multiply(&sw, &s, world);
        bamatrix_Multiply(&direct, &sw, &toAtomic);
        reference = refProduct(refProduct(s, *world), toAtomic);
      } else if ((flags & HANIM_LOCALSPACE) != 0) {
        bamatrix_Multiply(&direct, &s, &h->matrixArray[i]);
        reference = refProduct(s, h->matrixArray[i]);
      } else {
        Matrix sn;
        bamatrix_Multiply(&sn, &s, &h->matrixArray[i]);
        bamatrix_Multiply(&direct, &sn, &toAtomic);
        reference = refProduct(refProduct(s, h->matrixArray[i]), toAtomic);
      }
      // The 1e-6 bound holds against the same float products.
      expectMatrixNear(buffer[i], direct, 1e-6f, what);
      // The order of the products, held to maths done in double.
      expectMatrixNear(buffer[i], reference, 1e-4f, what + " (double)");
    }
    // Only the skin's bones are computed.
    EXPECT_EQ(std::memcmp(&buffer[BONES], &sentinel, sizeof(sentinel)), 0) << flags;
  }
}

TEST_F(SkinTest, HierarchiesThatCannotDriveTheSkinAreRefused) {
  auto clump = owned(skinnedClump(4));
  Atomic* atomic = atomicsOf(clump.get())[0];
  const Skin* skin = rpskin_GeometryGetSkin(atomic->geometry);
  auto frameless = owned(baclump_CreateAtomic());
  struct Case {
    const char* what;
    const Atomic* atomic;
    AnimHierarchy* hierarchy;
    int32_t error;  // -1: computed
  } cases[] = {
      {"fewer nodes than bones", atomic, own(chainHierarchy(BONES - 1, 0)), SKIN_ERR_HIERARCHYSIZE},
      {"300 nodes", atomic, own(chainHierarchy(300, 0)), SKIN_ERR_HIERARCHYSIZE},
      {"an unbound node without matrices", atomic, own(chainHierarchy(BONES, HANIM_NOMATRICES)), SKIN_ERR_NODEUNBOUND},
      {"an atomic without a frame", frameless.get(), own(chainHierarchy(BONES, 0)), SKIN_ERR_NOFRAME},
      {"an atomic without a frame in local space", frameless.get(), own(chainHierarchy(BONES, HANIM_LOCALSPACE)), -1},
  };
  for (const Case& c : cases) {
    const Matrix* result = rpskin_SkinComputeMatrices(c.atomic, skin, c.hierarchy);
    // Taken on every case so that no error record carries over into the next case.
    const ErrorRecord error = takeError();
    if (c.error < 0) {
      EXPECT_NE(result, nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(result, nullptr) << c.what;
    EXPECT_EQ(error.pluginID, static_cast<int32_t>(PLUGIN_ID_SKIN)) << c.what;
    EXPECT_EQ(error.errorCode, c.error) << c.what;
    // A fresh render frame so that neither cached form can answer from an earlier call.
    bumpFrameCounter();
    EXPECT_EQ(skind3d8_GetSkinMatricesSSE(c.atomic, skin, c.hierarchy), nullptr) << c.what;
    EXPECT_EQ(skind3d8_GetSkinMatricesX86(c.atomic, skin, c.hierarchy), nullptr) << c.what;
    // Clears whatever the two cached forms recorded.
    takeError();
  }
}

TEST_F(SkinTest, TheTwoFormsHoldTheSameMatrices) {
  auto clump = owned(skinnedClump(4));
  Atomic* atomic = atomicsOf(clump.get())[0];
  Skin* skin = rpskin_GeometryGetSkin(atomic->geometry);
  // Flag words that survive the products, so that the wide form has something to clear.
  AnimHierarchy* h = own(chainHierarchy(BONES, HANIM_LOCALSPACE));
  for (int32_t i = 0; i < BONES; ++i) skin->skinToBoneMatrices[i].flags = h->matrixArray[i].flags = MATRIX_NORMAL;
  // The plain result is copied out so the comparison does not rely on the shared buffer staying as
  // it is.
  std::vector<Matrix> plain(rpskin_SkinComputeMatrices(atomic, skin, h), rpskin_GetMatrixBuffer() + BONES);
  ASSERT_EQ(plain[0].flags, MATRIX_NORMAL);

  const Matrix* wide = skind3d8_GetSkinMatricesSSE(atomic, skin, h);
  ASSERT_NE(wide, nullptr);
  // The wide form is 16-byte aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 16, 0u);
  for (int32_t i = 0; i < BONES; ++i) {
    // A bound of 0 demands bit-equal components.
    expectMatrixNear(wide[i], plain[static_cast<size_t>(i)], 0.0f, "wide " + std::to_string(i));
    // Each row a four-float vector ending in 0.
    EXPECT_EQ(std::vector<uint32_t>({wide[i].flags, wide[i].pad1, wide[i].pad2, wide[i].pad3}),
              std::vector<uint32_t>(4, 0));
  }
  // Same atomic, skin, hierarchy and frame: the other form is still computed.
  const SkinRows* rows = skind3d8_GetSkinMatricesX86(atomic, skin, h);
  ASSERT_NE(rows, nullptr);
  for (int32_t i = 0; i < BONES; ++i) {
    const Matrix& m = plain[static_cast<size_t>(i)];
    // Transposed: row r holds component r of right, up, at and pos, so one row dotted with (x, y,
    // z, 1) gives one output coordinate.
    const float expected[3][4] = {{m.right.x, m.up.x, m.at.x, m.pos.x},
                                  {m.right.y, m.up.y, m.at.y, m.pos.y},
                                  {m.right.z, m.up.z, m.at.z, m.pos.z}};
    EXPECT_EQ(std::memcmp(rows[i].row, expected, sizeof(expected)), 0) << i;
  }
}

TEST_F(SkinTest, TheCacheHoldsOneAtomicSkinAndHierarchyForOneFrame) {
  auto first = owned(skinnedClump(4));
  // A twist of 25 gives the second skin different matrices from the first.
  auto second = owned(skinnedClump(4, 25.0f));
  Atomic* a = atomicsOf(first.get())[0];
  Atomic* b = atomicsOf(second.get())[0];
  // Different places for the two atomics.
  const Matrix elsewhere = affine({0, 0, 1}, 75, 1, {-6, 0, 1});
  baframe_Transform(baclump_GetFrame(second.get()), &elsewhere, COMBINE_REPLACE);
  const Skin* skinA = rpskin_GeometryGetSkin(a->geometry);
  const Skin* skinB = rpskin_GeometryGetSkin(b->geometry);
  AnimHierarchy* h = own(chainHierarchy(BONES, 0));

  auto direct = [&](const Atomic* atomic, const Skin* skin) {
    return std::vector<Matrix>(rpskin_SkinComputeMatrices(atomic, skin, h), rpskin_GetMatrixBuffer() + BONES);
  };
  auto expectHolds = [&](const Matrix* got, const std::vector<Matrix>& want, const std::string& what) {
    ASSERT_NE(got, nullptr) << what;
    for (int32_t i = 0; i < BONES; ++i) {
      Matrix g = got[i];
      // Flag words are ignored, since the wide form clears them.
      g.flags = want[static_cast<size_t>(i)].flags;
      expectMatrixNear(g, want[static_cast<size_t>(i)], 1e-6f, what + " bone " + std::to_string(i));
    }
  };
  const std::vector<Matrix> wantA = direct(a, skinA);
  const std::vector<Matrix> wantB = direct(b, skinB);
  const std::vector<Matrix> wantAWithB = direct(a, skinB);
  // Guards that the three keys really need different matrices, or the checks below could pass on a
  // stale cache.
  ASSERT_GT(std::fabs(wantA[0].pos.x - wantB[0].pos.x) + std::fabs(wantA[0].pos.y - wantAWithB[0].pos.y), 1e-3f);

  // One frame: each atomic and each skin gets its own matrices.
  bumpFrameCounter();
  expectHolds(skind3d8_GetSkinMatricesSSE(a, skinA, h), wantA, "first atomic");
  expectHolds(skind3d8_GetSkinMatricesSSE(b, skinB, h), wantB, "second atomic, same hierarchy and frame");
  expectHolds(skind3d8_GetSkinMatricesSSE(a, skinB, h), wantAWithB, "first atomic, other skin");

  // The same key within a frame is not recomputed, even when the pose moved...
  skind3d8_GetSkinMatricesSSE(a, skinA, h);
  // The first bone's matrix as the cached call left it.
  const Matrix before = rpskin_GetMatrixBuffer()[0];
  // Moves the pose within the same frame, so only a recomputation could change the result.
  h->matrixArray[0].pos.x += 5.0f;
  EXPECT_EQ(std::memcmp(skind3d8_GetSkinMatricesSSE(a, skinA, h), &before, sizeof(Matrix)), 0);
  // ... a new frame recomputes it.
  bumpFrameCounter();
  EXPECT_NE(std::memcmp(skind3d8_GetSkinMatricesSSE(a, skinA, h), &before, sizeof(Matrix)), 0);
  first.reset();
}

TEST_F(SkinTest, TwoAtomicsSharingAHierarchyOnDifferentFramesEachDeformCorrectly) {
  constexpr int32_t N = 6;
  auto first = owned(skinnedClump(N));
  auto second = owned(skinnedClump(N));
  const Matrix elsewhere = affine({1, 1, 0}, -40, 1.3f, {2, 7, -3});
  baframe_Transform(baclump_GetFrame(second.get()), &elsewhere, COMBINE_REPLACE);
  AnimHierarchy* h = own(chainHierarchy(BONES, 0));
  for (Clump* clump : {first.get(), second.get()}) {
    Atomic* atomic = atomicsOf(clump)[0];
    ASSERT_EQ(rpskin_AtomicSetHierarchy(atomic, h), atomic);
  }
  // Both blended in one frame, one after the other, then checked.
  std::vector<std::vector<float>> out(2, std::vector<float>(6 * N, 0.0f));
  // Both atomics are blended before either is checked, so a cache that ignored the atomic would
  // give the second atomic the first one's matrices.
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(skind3d8_BlendAtomic(atomicsOf(k == 0 ? first.get() : second.get())[0], out[static_cast<size_t>(k)].data(), 24));
  }
  for (int k = 0; k < 2; ++k) {
    const Atomic* atomic = atomicsOf(k == 0 ? first.get() : second.get())[0];
    const Skin* skin = rpskin_GeometryGetSkin(atomic->geometry);
    const Matrix toAtomic = inverseOf(*baframe_GetLTM(atomic->object.frame));
    const MorphTarget& target = atomic->geometry->morphTarget[0];
    for (int32_t v = 0; v < N; ++v) {
      double p[3] = {0, 0, 0};
      const float w[2] = {skin->vertexBoneWeights[v].w0, skin->vertexBoneWeights[v].w1};
      for (int s = 0; s < 2; ++s) {
        const uint32_t bone = rpskin_BoneIndex(skin->vertexBoneIndices[v], s);
        // Default hierarchy: skin x node x inverse atomic LTM, summed with the vertex's two
        // weights.
        const Matrix m = refProduct(refProduct(skin->skinToBoneMatrices[bone], h->matrixArray[bone]), toAtomic);
        const V3d t = refPoint(m, target.verts[v]);
        p[0] += w[s] * t.x, p[1] += w[s] * t.y, p[2] += w[s] * t.z;
      }
      const float* got = &out[static_cast<size_t>(k)][6 * static_cast<size_t>(v)];
      expectV3dNear({got[0], got[1], got[2]},
                    {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}, 1e-4f,
                    "atomic " + std::to_string(k) + " vertex " + std::to_string(v));
    }
  }
  first.reset();
}

TEST_F(SkinTest, BlendingAnAtomicNeedsItsSkinAndHierarchy) {
  auto clump = owned(skinnedClump(3));
  Atomic* atomic = atomicsOf(clump.get())[0];
  std::vector<float> out(18, 0.0f);
  // No hierarchy has been set yet.
  EXPECT_FALSE(skind3d8_BlendAtomic(atomic, out.data(), 24));  // no hierarchy yet
  AnimHierarchy* small = own(chainHierarchy(BONES - 1, 0));
  rpskin_AtomicSetHierarchy(atomic, small);
  EXPECT_FALSE(skind3d8_BlendAtomic(atomic, out.data(), 24));
  // The two-node hierarchy fails the same size check that rpskin_SkinComputeMatrices applies.
  EXPECT_EQ(takeError().errorCode, SKIN_ERR_HIERARCHYSIZE);
  rpskin_AtomicSetHierarchy(atomic, own(chainHierarchy(BONES, 0)));
  EXPECT_TRUE(skind3d8_BlendAtomic(atomic, out.data(), 24));

  // A native skin holds no vertices: nothing to blend on the processor.
  Geometry* native = skinnableGeometry(3, true);
  native->flags |= GEOMETRY_NATIVE;
  std::vector<uint8_t> entry;
  // A struct chunk of 8 bytes: the native-platform word and the bone count.
  putChunkHeader(entry, CHUNK_STRUCT, 8);
  putU32(entry, SKIN_NATIVE_PLATFORM);
  putU32(entry, BONES);
  MemoryRecord record = {entry.data(), static_cast<uint32_t>(entry.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_NE(rpskin_GeometryStreamRead(stream.get(), static_cast<int32_t>(entry.size()), native, 0, 0), nullptr);
  stream.reset();
  auto nativeClump = owned(clumpWith(native));
  Atomic* nativeAtomic = atomicsOf(nativeClump.get())[0];
  // Shares the hierarchy that already blended successfully, so only the native skin can make this
  // fail.
  rpskin_AtomicSetHierarchy(nativeAtomic, rpskin_AtomicGetHierarchy(atomic));
  EXPECT_FALSE(skind3d8_BlendAtomic(nativeAtomic, out.data(), 24));
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

TEST_F(SkinTest, BlendingAnAtomicTakesTheRoutineItsSkinAsksFor) {
  constexpr int32_t N = 6;
  struct Case {
    const char* what;
    MatrixWeights weights[N];
    uint32_t bones[N];
    int32_t maxWeights;
  } cases[] = {
      {"one bone for all", {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
       {2, 2, 2, 2, 2, 2}, 1},
      {"one weight", {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
       {0, 1, 2, 0, 1, 2}, 1},
      {"two weights",
       {{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {0.2f, 0.8f, 0, 0}, {0.9f, 0.1f, 0, 0}, {1, 0, 0, 0}, {0.4f, 0.6f, 0, 0}},
       {packBones(0, 1, 0, 0), 2, packBones(2, 0, 0, 0), packBones(1, 2, 0, 0), 0, packBones(0, 2, 0, 0)}, 2},
      {"four weights",
       {{0.4f, 0.3f, 0.2f, 0.1f}, {1, 0, 0, 0}, {0.5f, 0.3f, 0.2f, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0.6f, 0.4f, 0, 0},
        {0.1f, 0.2f, 0.3f, 0.4f}},
       {packBones(0, 1, 2, 0), 1, packBones(2, 1, 0, 0), packBones(0, 1, 2, 1), packBones(2, 0, 0, 0),
        packBones(1, 2, 0, 2)},
       4},
  };
  AnimHierarchy* h = own(chainHierarchy(BONES, HANIM_LOCALSPACE));
  for (const Case& c : cases) {
    Geometry* geometry = skinnableGeometry(N, true);
    std::vector<uint32_t> indices(c.bones, c.bones + N);
    rpskin_GeometrySetSkin(geometry, threeBoneSkin(N, std::vector<MatrixWeights>(c.weights, c.weights + N), indices, 5.0f));
    auto clump = owned(clumpWith(geometry));
    Atomic* atomic = atomicsOf(clump.get())[0];
    rpskin_AtomicSetHierarchy(atomic, h);
    const Skin* skin = rpskin_GeometryGetSkin(geometry);
    // maxNumWeights is the most slots any vertex in the skin uses: 1, 2 or 4 across the cases.
    EXPECT_EQ(skin->maxNumWeights, c.maxWeights) << c.what;
    // Positions, normals and a colour word that must stay as it was.
    std::vector<float> out(7 * N, -3.0f);
    bumpFrameCounter();
    ASSERT_TRUE(skind3d8_BlendAtomic(atomic, out.data(), 28)) << c.what;
    const MorphTarget& target = geometry->morphTarget[0];
    for (int32_t v = 0; v < N; ++v) {
      const MatrixWeights& w = skin->vertexBoneWeights[v];
      const float weight[4] = {w.w0, w.w1, w.w2, w.w3};
      // Slot count taken from the weights: a w0 of 1 means one bone; a nonzero w2 means 3, or 4
      // when w3 is also nonzero; otherwise 2. {0.5, 0.3, 0.2, 0} takes 3 slots and {0.6, 0.4, 0,
      // 0} takes 2.
      const int slots = w.w0 >= 1.0f ? 1 : w.w2 > 0 ? (w.w3 > 0 ? 4 : 3) : 2;
      double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      for (int s = 0; s < slots; ++s) {
        const uint32_t bone = rpskin_BoneIndex(skin->vertexBoneIndices[v], s);
        // Local space, so no inverse atomic LTM.
        const Matrix m = refProduct(skin->skinToBoneMatrices[bone], h->matrixArray[bone]);
        // A single slot counts with weight 1.
        const double k = slots == 1 ? 1.0 : weight[s];
        const V3d tp = refPoint(m, target.verts[v]);
        const V3d tn = refVector(m, target.normals[v]);
        p[0] += k * tp.x, p[1] += k * tp.y, p[2] += k * tp.z;
        n[0] += k * tn.x, n[1] += k * tn.y, n[2] += k * tn.z;
      }
      const float* got = &out[7 * static_cast<size_t>(v)];
      const std::string what = std::string(c.what) + " vertex " + std::to_string(v);
      expectV3dNear({got[0], got[1], got[2]}, {float(p[0]), float(p[1]), float(p[2])}, 1e-4f, what);
      expectV3dNear({got[3], got[4], got[5]}, {float(n[0]), float(n[1]), float(n[2])}, 1e-4f, what + " normal");
      EXPECT_EQ(got[6], -3.0f) << what;
    }
  }
}
