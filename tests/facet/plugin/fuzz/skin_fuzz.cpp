// Fuzz target over the clump reader with hierarchical animation and skins
// attached: any bytes given as a memory stream are read as a clump chunk
// (".dff" model). A clump that reads is written back and what it writes must
// read again; every skinned atomic is then driven by a hierarchy of as many
// nodes as its skin has bones and blended in both forms and by the general
// blend. Seeds: the model writer's models and a skinned model made here.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clump_fuzz.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

ToolEngine* engine = nullptr;

bool attach() { return ModelwriterAttach(); }

// Six vertices on three bones with one to four weights, on the plain skin pipeline.
Clump* skinnedSeed() {
  Geometry* geometry = bageomet_Create(6, 2, GEOMETRY_POSITIONS | GEOMETRY_NORMALS);
  if (geometry == nullptr) return nullptr;
  for (int32_t i = 0; i < 6; ++i) {
    const float f = static_cast<float>(i);
    geometry->morphTarget[0].verts[i] = {f, std::sin(f), 1.0f};
    geometry->morphTarget[0].normals[i] = {0.0f, 0.0f, 1.0f};
  }
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 3, 4, 5);
  bageomet_Unlock(geometry);
  const MatrixWeights weights[6] = {{1, 0, 0, 0},       {0.5f, 0.5f, 0, 0},       {0.2f, 0.5f, 0.3f, 0},
                                    {0.1f, 0.2f, 0.3f, 0.4f}, {0.6f, 0.4f, 0, 0}, {1, 0, 0, 0}};
  const uint32_t indices[6] = {0x00000002, 0x00000100, 0x00020100, 0x01000201, 0x00000001, 0x00000000};
  Matrix matrices[3] = {};
  for (int32_t b = 0; b < 3; ++b) {
    matrices[b].right = {1, 0, 0};
    matrices[b].up = {0, 1, 0};
    matrices[b].at = {0, 0, 1};
    matrices[b].pos = {static_cast<float>(-b), 0, 0};
  }
  rpskin_GeometrySetSkin(geometry, rpskin_SkinCreate(6, 3, weights, indices, matrices));
  Clump* clump = baclump_Create();
  Frame* frame = baframe_Create();
  baclump_SetFrame(clump, frame);
  Atomic* atomic = baclump_CreateAtomic();
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  bageomet_Destroy(geometry);
  baclump_SetAtomicFrame(atomic, frame);
  baclump_AddAtomic(clump, atomic);
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  return clump;
}

Atomic* blendSkinned(Atomic* atomic, void*) {
  const Skin* skin = atomic->geometry != nullptr ? rpskin_GeometryGetSkin(atomic->geometry) : nullptr;
  if (skin == nullptr || skin->numVertices != atomic->geometry->numVertices) return atomic;
  const int32_t nodes = skin->numBones > 0 ? skin->numBones : 1;
  std::vector<uint32_t> flags(static_cast<size_t>(nodes), 0);
  flags.back() = HANIM_POP;
  AnimHierarchy* h = rphanim_HierarchyCreate(nodes, flags.data(), nullptr, HANIM_LOCALSPACE, STDKEYFRAME_SIZE);
  if (h == nullptr) return atomic;
  for (int32_t i = 0; i < nodes; ++i) {
    h->matrixArray[i] = {};
    h->matrixArray[i].right = {1, 0, 0};
    h->matrixArray[i].up = {0, 0, 1};
    h->matrixArray[i].at = {0, 1, 0};
    h->matrixArray[i].pos = {0, static_cast<float>(i), 0};
  }
  const int32_t n = atomic->geometry->numVertices;
  std::vector<float> out(11 * static_cast<size_t>(n) + 1);
  if (rpskin_AtomicSetHierarchy(atomic, h) != nullptr) {
    skind3d8_BlendAtomic(atomic, out.data(), 44);
    if (const Matrix* m = skind3d8_GetSkinMatricesSSE(atomic, skin, h)) {
      ssematbl_BlendFourWeights(n, skin->vertexBoneWeights, skin->vertexBoneIndices, m, out.data(),
                                atomic->geometry->morphTarget[0].verts, nullptr, nullptr, 44);
      x86matbl_BlendVertices(n, skin->vertexBoneWeights, skin->vertexBoneIndices, m, out.data(),
                             atomic->geometry->morphTarget[0].verts, nullptr, nullptr, 44);
    }
    if (const SkinRows* rows = skind3d8_GetSkinMatricesX86(atomic, skin, h)) {
      skind3d8_BlendFourWeights(n, skin->vertexBoneWeights, skin->vertexBoneIndices, rows, out.data(),
                                atomic->geometry->morphTarget[0].verts, nullptr, nullptr, 44);
    }
    rpskin_AtomicSetHierarchy(atomic, nullptr);
  }
  rphanim_HierarchyDestroy(h);
  return atomic;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  engine = new ToolEngine(attach);
  if (!engine->ok) std::abort();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteModelSeeds(folder);
  FuzzWriteClumpSeed(folder, "skinned.dff", skinnedSeed());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorRecord ignored;
  if (Clump* clump = FuzzReadClumpThatWritesBack(data, size)) {
    baclump_ForAllAtomics(clump, blendSkinned, nullptr);
    baclump_Destroy(clump);
  }
  baerr_ErrorGet(&ignored);
  return 0;
}
