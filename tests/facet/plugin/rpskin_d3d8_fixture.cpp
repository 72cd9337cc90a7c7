/*
 * Supports the skinning tests on the D3D8 driver. beforeStart sets up the device and plugins, and
 * the fixture keeps the clumps and hierarchies a test hands to own() and destroys them on
 * tear-down. skinnedStrip builds a skinned strip geometry, threeNodeChain poses a hierarchy, and
 * bindSkinnedAtomic attaches it to an atomic with an animation. expectedBlend computes in double
 * what skinning should give for that atomic, and drawnVertices reads back the bytes the driver
 * placed in a vertex buffer for one instance entry.
 */
#include "facet/plugin/rpskin_d3d8_fixture.h"

#include <cmath>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"
#include "facet/core/bavector.h"
#include "facet/core/baresour.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpskin_fixture.h"
#include "facet/world/bamateri.h"

namespace {

constexpr uint32_t kMatFxPluginId = 0x120;

// Serves as both plugin callbacks, returning the instance unchanged.
void* passInstanceThrough(void* instance, int32_t, int32_t) { return instance; }

Matrix inverse(const Matrix& m) {
  Matrix out;
  bamatrix_Invert(&out, &m);
  return out;
}

}  // namespace

// Without hardware TnL, scripts the base adapter with the hardware-transform capability bit
// cleared, so the driver sees a device lacking it.
void SkinOnD3D8Test::beforeStart() {
  if (!hardwareTnL()) {
    D3D8Adapter adapter = d3d8drivertest::BaseAdapter();
    adapter.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    Script({adapter});
  }
  if (withMaterialEffects()) {
    // Registers a plugin under the material-effects id with pass-through callbacks; a negative
    // result fails the test.
    ASSERT_GE(badevice_EngineRegisterPlugin(0, kMatFxPluginId, passInstanceThrough, passInstanceThrough), 0);
  }
}

void SkinOnD3D8Test::TearDown() {
  // Owned clumps, then owned hierarchies, are destroyed before the base class tears down.
  for (Clump* clump : clumps) baclump_Destroy(clump);
  for (AnimHierarchy* h : hierarchies) rphanim_HierarchyDestroy(h);
  WorldOnD3D8Test::TearDown();
}

PipelineNode* SkinOnD3D8Test::skinNode(int32_t type) {
  // A throwaway atomic exposes the pipeline that rpskin_AtomicSetType installs for the type; a
  // missing pipeline or named node gives null.
  auto atomic = owned(baclump_CreateAtomic());
  rpskin_AtomicSetType(atomic.get(), type);
  Pipeline* pipeline = atomic->pipeline;
  atomic.reset();
  return pipeline == nullptr ? nullptr
                             : bapipe_PipelineFindNamedNode(pipeline, "nodeD3D8SkinAtomicAllInOne.csl", nullptr, nullptr);
}

void SkinOnD3D8Test::useDrawingRender() {
  for (int32_t type : {SKIN_TYPE_PLAIN, SKIN_TYPE_MATFX}) {
    // Types whose node is missing are skipped; the others have their render callback replaced with
    // DrawingRender.
    if (PipelineNode* node = skinNode(type)) static_cast<SkinNodeCallBacks*>(node->privateData)->render = DrawingRender;
  }
}

Clump* SkinOnD3D8Test::own(Clump* clump) {
  // Null is not recorded and is returned as given, so a creating call can be wrapped directly.
  if (clump != nullptr) clumps.push_back(clump);
  return clump;
}

AnimHierarchy* SkinOnD3D8Test::own(AnimHierarchy* hierarchy) {
  if (hierarchy != nullptr) hierarchies.push_back(hierarchy);
  return hierarchy;
}

Geometry* skinnedStrip(int32_t numVertices, uint32_t format) {
  // A strip of n vertices gives n - 2 triangles, with triangle t using vertices t, t + 1 and t +
  // 2.
  Geometry* geometry = bageomet_Create(numVertices, numVertices - 2, format | GEOMETRY_POSITIONS);
  if (geometry == nullptr) return nullptr;
  MorphTarget* target = &geometry->morphTarget[0];
  std::vector<MatrixWeights> weights;
  std::vector<uint32_t> indices;
  for (int32_t i = 0; i < numVertices; ++i) {
    const float f = static_cast<float>(i);
    target->verts[i] = {0.5f * f - 1.0f, std::sin(f), 0.3f * std::cos(2.0f * f)};
    if (geometry->flags & GEOMETRY_NORMALS) {
      V3d n = {std::cos(f), 0.5f, std::sin(1.3f * f)};
      // Scaled by one over its length, so each normal has unit length.
      target->normals[i] = v3d_Scale(n, 1.0f / std::sqrt(v3d_Dot(n, n)));
    }
    if (geometry->flags & GEOMETRY_PRELIT) {
      geometry->preLitLum[i] = {static_cast<uint8_t>(40 + 20 * i), static_cast<uint8_t>(200 - 10 * i),
                                static_cast<uint8_t>(7 * i), static_cast<uint8_t>(i == 0 ? 128 : 255)};
    }
    for (int32_t set = 0; set < geometry->numTexCoordSets; ++set) {
      geometry->texCoords[set][i] = {0.1f * f + static_cast<float>(set), 1.0f - 0.05f * f * static_cast<float>(set + 1)};
    }
    const auto b = static_cast<uint32_t>(i % STRIP_BONES);
    // Every vertex weighs 0.75 on bone i modulo STRIP_BONES and 0.25 on the next bone.
    weights.push_back({0.75f, 0.25f, 0, 0});
    indices.push_back(packBones(b, (b + 1) % STRIP_BONES, 0, 0));
  }
  auto white = owned(bamateri_Create());
  auto coloured = owned(bamateri_Create());
  coloured->color = {128, 160, 192, 200};
  for (int32_t t = 0; t + 2 < numVertices; ++t) {
    Triangle* triangle = &geometry->triangles[t];
    bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1),
                                      static_cast<uint16_t>(t + 2));
    // Even triangles take the white material and odd ones the coloured one.
    bageomet_SetTriangleMaterial(geometry, triangle, t % 2 == 0 ? white.get() : coloured.get());
  }
  white.reset();
  coloured.reset();
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  bageomet_Unlock(geometry);
  Matrix matrices[STRIP_BONES];
  for (int32_t b = 0; b < STRIP_BONES; ++b) {
    const float f = static_cast<float>(b);
    matrices[b] = affine({0.2f, 1.0f, -0.4f + f}, 25.0f - 15.0f * f, 1.0f + 0.05f * f, {-0.5f * f, 0.25f, 1.0f - f});
  }
  Skin* skin = rpskin_SkinCreate(numVertices, STRIP_BONES, weights.data(), indices.data(), matrices);
  // If the skin cannot be made or attached, both the skin and the geometry are destroyed and null
  // is returned.
  if (skin == nullptr || rpskin_GeometrySetSkin(geometry, skin) == nullptr) {
    rpskin_SkinDestroy(skin);
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

AnimHierarchy* threeNodeChain(float twist) {
  AnimHierarchy* h = chainHierarchy(STRIP_BONES, 0);
  if (h == nullptr) return nullptr;
  for (int32_t i = 0; i < STRIP_BONES; ++i) {
    const float f = static_cast<float>(i);
    // twist shifts each node's second affine argument and moves its translation y by twist / 30.
    h->matrixArray[i] = affine({0.3f, 0.8f - f, 0.5f}, 10.0f + 20.0f * f + twist, 1.0f, {f, twist / 30.0f, -0.5f * f});
  }
  return h;
}

std::vector<BlendedVertex> expectedBlend(Atomic* atomic, const AnimHierarchy* hierarchy) {
  const Geometry* geometry = atomic->geometry;
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  const Matrix toAtomic = inverse(*baframe_GetLTM(atomic->object.frame));
  const MorphTarget& target = geometry->morphTarget[0];
  std::vector<BlendedVertex> out;
  for (int32_t v = 0; v < geometry->numVertices; ++v) {
    double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    const float w[4] = {skin->vertexBoneWeights[v].w0, skin->vertexBoneWeights[v].w1, skin->vertexBoneWeights[v].w2,
                        skin->vertexBoneWeights[v].w3};
    for (int s = 0; s < 4; ++s) {
      // Only slots with positive weight count, each on its own, without the stop-at-first-zero
      // rule.
      if (w[s] <= 0.0f) continue;
      const uint32_t bone = rpskin_BoneIndex(skin->vertexBoneIndices[v], s);
      // Combines the bone's skin-to-bone matrix with its hierarchy matrix, then with the inverse
      // of the atomic frame's LTM.
      const Matrix m = refProduct(refProduct(skin->skinToBoneMatrices[bone], hierarchy->matrixArray[bone]), toAtomic);
      const V3d tp = refPoint(m, target.verts[v]);
      p[0] += w[s] * tp.x, p[1] += w[s] * tp.y, p[2] += w[s] * tp.z;
      if (target.normals != nullptr) {
        const V3d tn = refVector(m, target.normals[v]);
        n[0] += w[s] * tn.x, n[1] += w[s] * tn.y, n[2] += w[s] * tn.z;
      }
    }
    // Accumulated in double and rounded once; normals stay zero when the geometry has none.
    auto f = [](double x) { return static_cast<float>(x); };
    out.push_back({{f(p[0]), f(p[1]), f(p[2])}, {f(n[0]), f(n[1]), f(n[2])}});
  }
  return out;
}

AnimHierarchy* bindSkinnedAtomic(Clump* clump, Atomic* atomic, Animation* animation) {
  Frame* root = baclump_GetFrame(clump);
  // The hierarchy is looked up on the first child of the clump's root frame.
  AnimHierarchy* hierarchy = root->child != nullptr ? rphanim_FrameGetHierarchy(root->child) : nullptr;
  if (hierarchy == nullptr) return nullptr;
  hierarchy->flags |= HANIM_UPDATEMODELLING | HANIM_UPDATELTM;
  // Any failed step returns null without undoing the earlier ones.
  if (rphanim_HierarchyAttach(hierarchy) == nullptr || rpskin_AtomicSetHierarchy(atomic, hierarchy) != atomic ||
      rphanim_HierarchySetCurrentAnim(hierarchy, animation) != 1) {
    return nullptr;
  }
  return hierarchy;
}

std::vector<uint8_t> drawnVertices(ResEntry* entry, int32_t numVertices) {
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // For baseIndex 10, minVertex 4 and stride 24, first is 6 and the read starts 144 bytes into the
  // buffer.
  const uint32_t first = data->baseIndex - data->minVertex;
  return bytesOf(data->vertexBuffer, first * data->stride, static_cast<uint32_t>(numVertices) * data->stride);
}
