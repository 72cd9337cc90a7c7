// Skin records, their one block, the geometry extension and the weight
// preparation that lets blending take its cheaper paths.
#include <cstring>
#include <utility>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/bageomet.h"

namespace skin {

// The free list is destroyed only when the engine is closed, no skin lives and a list exists. Both
// the close and each skin destruction call this, so whichever happens last frees it.
void releaseFreeListIfIdle() {
  if (module.openCount > 0 || module.liveSkins > 0 || module.skinFreeList == nullptr) return;
  bamemory_FreeListDestroy(module.skinFreeList);
  module.skinFreeList = nullptr;
}

Skin* allocateSkin(int32_t numVertices, int32_t numBones) {
  // A skin can be made only while the engine is open.
  if (module.openCount == 0 || module.skinFreeList == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
    return nullptr;
  }
  auto* skin = static_cast<Skin*>(badevice_FreeListAlloc(module.skinFreeList));
  if (skin == nullptr) {
    baerr_Record(PLUGIN_ID_SKIN, BAERR_NOMEM);
    return nullptr;
  }
  const size_t bones = static_cast<size_t>(numBones);
  const size_t vertices = static_cast<size_t>(numVertices);
  // One zeroed block holds the bone matrices, then one index word per vertex, then one weight
  // record per vertex, plus 15 bytes for alignment. For 2 bones and 3 vertices it asks
  // 2·sizeof(Matrix) + 3·(4 + sizeof(MatrixWeights)) + 15 bytes.
  void* block = bamemory_Calloc(1, bones * sizeof(Matrix) + vertices * (sizeof(uint32_t) + sizeof(MatrixWeights)) + 15);
  if (block == nullptr) {
    // The record goes back to the free list before liveSkins is raised, so a failed allocation
    // leaves the count unchanged.
    badevice_FreeListFree(module.skinFreeList, skin);
    baerr_Record(PLUGIN_ID_SKIN, BAERR_NOMEM);
    return nullptr;
  }
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + 15) & ~static_cast<uintptr_t>(15));
  skin->numBones = numBones;
  // The matrices come first, so they start on the 16-byte boundary; the indices and weights follow
  // them.
  skin->skinToBoneMatrices = reinterpret_cast<Matrix*>(aligned);
  skin->vertexBoneIndices = reinterpret_cast<uint32_t*>(aligned + bones * sizeof(Matrix));
  skin->vertexBoneWeights =
      reinterpret_cast<MatrixWeights*>(aligned + bones * sizeof(Matrix) + vertices * sizeof(uint32_t));
  // These defaults hold until skind3d8_SkinGeometryPrepare runs: one weight and no single bone.
  skin->maxNumWeights = 1;
  skin->singleBone = -1;
  skin->numVertices = numVertices;
  // The unaligned pointer is kept because bamemory_Free needs it; the arrays all point inside this
  // block.
  skin->block = block;
  // The count lasts from here until rpskin_SkinDestroy and keeps the free list alive after the
  // engine closes.
  ++module.liveSkins;
  return skin;
}

bool indicesFit(const Skin* skin) {
  // Zero vertices always pass. With zero bones, any vertex fails, since even index 0 is not below
  // 0.
  for (int32_t v = 0; v < skin->numVertices; ++v) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (static_cast<int32_t>(rpskin_BoneIndex(skin->vertexBoneIndices[v], slot)) >= skin->numBones) {
        baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_BONEINDEX, "A skin vertex names a bone past the bone count.");
        return false;
      }
    }
  }
  return true;
}

void storeSkin(Geometry* geometry, Skin* skin) {
  // The platform's release of the old skin has nothing to free on this driver;
  // whoever replaces a skin destroys it.
  geometrySkin(geometry) = skin;
  // Preparation reorders each vertex's weights and indices in place, so the stored arrays differ
  // from those passed in.
  if (skin != nullptr) skind3d8_SkinGeometryPrepare(skin, geometry->numVertices);
}

}  // namespace skin

using skin::module;

Skin* rpskin_SkinCreate(int32_t numVertices, int32_t numBones, const MatrixWeights* weights, const uint32_t* indices,
                        const Matrix* skinToBoneMatrices) {
  // A bone count from 0 to SKIN_MAX_BONES and any vertex count from 0 upward are accepted.
  if (numBones < 0 || numBones > SKIN_MAX_BONES) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_BONECOUNT, "A skin's bone count lies outside 0 to 256.");
    return nullptr;
  }
  if (numVertices < 0) {
    baerr_Record(PLUGIN_ID_SKIN, BAERR_INVALIDPARAM);
    return nullptr;
  }
  Skin* skin = skin::allocateSkin(numVertices, numBones);
  if (skin == nullptr) return nullptr;
  const auto vertices = static_cast<size_t>(numVertices);
  // A null source leaves its array zeroed from the block's allocation.
  if (skinToBoneMatrices != nullptr) {
    std::memcpy(skin->skinToBoneMatrices, skinToBoneMatrices, static_cast<size_t>(numBones) * sizeof(Matrix));
  }
  if (indices != nullptr) std::memcpy(skin->vertexBoneIndices, indices, vertices * sizeof(uint32_t));
  if (weights != nullptr) std::memcpy(skin->vertexBoneWeights, weights, vertices * sizeof(MatrixWeights));
  // A bad index destroys the skin, and rpskin_SkinDestroy's null becomes the result.
  if (!skin::indicesFit(skin)) return rpskin_SkinDestroy(skin);
  return skin;
}

Skin* rpskin_SkinDestroy(Skin* skin) {
  // Frees the block first, then the record, then lowers the count; the free list may go with the
  // last skin after a close.
  if (skin == nullptr) return nullptr;
  bamemory_Free(skin->block);
  badevice_FreeListFree(module.skinFreeList, skin);
  --module.liveSkins;
  skin::releaseFreeListIfIdle();
  return nullptr;
}

int32_t rpskin_TestLiveSkins() { return module.liveSkins; }

int32_t rpskin_SkinGetNumBones(const Skin* skin) { return skin->numBones; }
const MatrixWeights* rpskin_SkinGetVertexBoneWeights(const Skin* skin) { return skin->vertexBoneWeights; }
const uint32_t* rpskin_SkinGetVertexBoneIndices(const Skin* skin) { return skin->vertexBoneIndices; }
const Matrix* rpskin_SkinGetSkinToBoneMatrices(const Skin* skin) { return skin->skinToBoneMatrices; }

Geometry* rpskin_GeometrySetSkin(Geometry* geometry, Skin* skin) {
  // Setting the skin the geometry already has does nothing and prepares nothing again. A replaced
  // skin is not destroyed, and a null skin just clears the slot.
  if (skin::geometrySkin(geometry) == skin) return geometry;
  // Blending reads one weight record per vertex of the geometry.
  if (skin != nullptr && skin->numVertices != geometry->numVertices) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, BAERR_INVALIDPARAM, "A skin was made for another vertex count.");
    return nullptr;
  }
  skin::storeSkin(geometry, skin);
  return geometry;
}

Skin* rpskin_GeometryGetSkin(const Geometry* geometry) { return skin::geometrySkin(geometry); }

void* rpskin_GeometryExtConstructor(void* object, int32_t, int32_t) {
  skin::geometrySkin(static_cast<Geometry*>(object)) = nullptr;
  return object;
}

void* rpskin_GeometryExtDestructor(void* object, int32_t, int32_t) {
  Skin*& skin = skin::geometrySkin(static_cast<Geometry*>(object));
  // Destroys the geometry's skin and stores the null that rpskin_SkinDestroy returns, so the slot
  // never points at freed memory.
  skin = rpskin_SkinDestroy(skin);
  return object;
}

// For each vertex, sorts its four weights in descending order, moving their bone indices with
// them, then records the largest weight count and whether a single bone drives every vertex.
void skind3d8_SkinGeometryPrepare(Skin* skin, int32_t numVertices) {
  int32_t maxWeights = 1;
  for (int32_t v = 0; v < numVertices; ++v) {
    MatrixWeights& w = skin->vertexBoneWeights[v];
    // A vertex whose first weight is at least 1 is left as it is and counts as one weight.
    if (w.w0 >= 1.0f) continue;
    float weights[4] = {w.w0, w.w1, w.w2, w.w3};
    uint32_t bones[4];
    for (int32_t slot = 0; slot < 4; ++slot) bones[slot] = rpskin_BoneIndex(skin->vertexBoneIndices[v], slot);
    // Neighbour swaps until a pass swaps nothing; weights are not negative.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int32_t slot = 0; slot < 3; ++slot) {
        if (weights[slot] < weights[slot + 1]) {
          std::swap(weights[slot], weights[slot + 1]);
          std::swap(bones[slot], bones[slot + 1]);
          swapped = true;
        }
      }
    }
    w = {weights[0], weights[1], weights[2], weights[3]};
    // Repacks the indices with slot n in bits 8n to 8n+7, matching the sorted weights.
    skin->vertexBoneIndices[v] = bones[0] | bones[1] << 8 | bones[2] << 16 | bones[3] << 24;
    // Every sorted vertex counts at least two weights: weights {0.6, 0, 0, 0} give 2, and {0.5,
    // 0.3, 0.2, 0} give 3.
    const int32_t count = weights[3] > 0.0f ? 4 : weights[2] > 0.0f ? 3 : 2;
    if (count > maxWeights) maxWeights = count;
  }
  skin->maxNumWeights = maxWeights;
  skin->singleBone = -1;
  // singleBone is set only when every vertex has a first weight of at least 1 and the same first
  // bone; for example, every vertex on bone 5 gives 5. Zero vertices leave it at -1.
  if (maxWeights == 1 && numVertices > 0) {
    const uint32_t first = rpskin_BoneIndex(skin->vertexBoneIndices[0], 0);
    bool same = true;
    for (int32_t v = 1; v < numVertices && same; ++v) same = rpskin_BoneIndex(skin->vertexBoneIndices[v], 0) == first;
    if (same) skin->singleBone = static_cast<int32_t>(first);
  }
}
