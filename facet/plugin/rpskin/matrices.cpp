// The skin matrices: each bone's skin-to-bone matrix times its node's matrix,
// brought into the atomic's space, computed into the module's buffer at most
// once per frame for one atomic, skin, hierarchy and form.
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"

namespace skin {

namespace {

CacheKey cached = {};

bool cacheHolds(const CacheKey& key) {
  return cached.hierarchy != nullptr && cached.atomic == key.atomic && cached.skin == key.skin &&
         cached.hierarchy == key.hierarchy && cached.frame == key.frame && cached.rows == key.rows;
}

CacheKey keyFor(const Atomic* atomic, const Skin* skin, const AnimHierarchy* hierarchy, bool rows) {
  return {atomic, skin, hierarchy, badevice_engineInstance->renderFrameCounter, rows};
}

// Whether the hierarchy has a node, and so a matrix, for every bone of the skin.
bool hierarchyDrives(const Skin* skin, const AnimHierarchy* hierarchy) {
  if (hierarchy->numNodes > SKIN_MAX_BONES || hierarchy->numNodes < skin->numBones) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_HIERARCHYSIZE,
                        "A skin hierarchy has more than 256 nodes or fewer nodes than its skin has bones.");
    return false;
  }
  return true;
}

// The inverse of the atomic's world matrix; false (reported) without a frame.
bool atomicInverse(const Atomic* atomic, Matrix* inverse) {
  Frame* frame = atomic->object.frame;
  if (frame == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_NOFRAME, "A skinned atomic has no frame.");
    return false;
  }
  bamatrix_Invert(inverse, baframe_GetLTM(frame));
  return true;
}

// Node i's matrix, and whether it still has to be taken into the atomic's space.
const Matrix* nodeMatrix(AnimHierarchy* hierarchy, int32_t i, bool* toAtomic) {
  *toAtomic = (hierarchy->flags & HANIM_LOCALSPACE) == 0;
  if ((hierarchy->flags & HANIM_NOMATRICES) != 0 || hierarchy->matrixArray == nullptr) {
    *toAtomic = true;
    Frame* frame = hierarchy->nodeInfo[i].frame;
    if (frame == nullptr) {
      baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_NODEUNBOUND, "A skin bone's node has no frame.");
      return nullptr;
    }
    return baframe_GetLTM(frame);
  }
  return &hierarchy->matrixArray[i];
}

// Writes M_i = S_i x N_i (x A) for every bone through `store`; false, reported, when
// the hierarchy cannot give them.
template <typename Store>
bool computeMatrices(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy, Store store) {
  if (module.matrices == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
    return false;
  }
  if (!hierarchyDrives(skin, hierarchy)) return false;
  Matrix inverse;
  bool haveInverse = false;
  for (int32_t i = 0; i < skin->numBones; ++i) {
    bool toAtomic = false;
    const Matrix* node = nodeMatrix(hierarchy, i, &toAtomic);
    if (node == nullptr) return false;
    if (!toAtomic) {
      store(i, &skin->skinToBoneMatrices[i], node);
      continue;
    }
    if (!haveInverse) {
      if (!atomicInverse(atomic, &inverse)) return false;
      haveInverse = true;
    }
    Matrix boneInWorld;
    bamatrix_Multiply(&boneInWorld, &skin->skinToBoneMatrices[i], node);
    store(i, &boneInWorld, &inverse);
  }
  return true;
}

}  // namespace

void forgetCachedMatrices() { cached = {}; }

}  // namespace skin

using skin::module;

Matrix* rpskin_GetMatrixBuffer() { return module.matrices; }

Matrix* rpskin_SkinComputeMatrices(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy) {
  // The buffer no longer holds what the cache says.
  skin::forgetCachedMatrices();
  const bool ok = skin::computeMatrices(atomic, skin, hierarchy, [](int32_t i, const Matrix* a, const Matrix* b) {
    bamatrix_Multiply(&module.matrices[i], a, b);
  });
  return ok ? module.matrices : nullptr;
}

SkinRows* skind3d8_MatrixMultiplyTransposed(SkinRows* dst, const Matrix* a, const Matrix* b) {
  Matrix product;
  bamatrix_Multiply(&product, a, b);
  const V3d* axes[4] = {&product.right, &product.up, &product.at, &product.pos};
  for (int32_t c = 0; c < 4; ++c) {
    dst->row[0][c] = axes[c]->x;
    dst->row[1][c] = axes[c]->y;
    dst->row[2][c] = axes[c]->z;
  }
  return dst;
}

const Matrix* skind3d8_GetSkinMatricesSSE(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy) {
  const skin::CacheKey key = skin::keyFor(atomic, skin, hierarchy, false);
  if (skin::cacheHolds(key)) return module.matrices;
  if (rpskin_SkinComputeMatrices(atomic, skin, hierarchy) == nullptr) return nullptr;
  for (int32_t i = 0; i < skin->numBones; ++i) {
    Matrix& m = module.matrices[i];
    m.flags = m.pad1 = m.pad2 = m.pad3 = 0;
  }
  skin::cached = key;
  return module.matrices;
}

const SkinRows* skind3d8_GetSkinMatricesX86(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy) {
  auto* rows = reinterpret_cast<SkinRows*>(module.matrices);
  const skin::CacheKey key = skin::keyFor(atomic, skin, hierarchy, true);
  if (skin::cacheHolds(key)) return rows;
  skin::forgetCachedMatrices();
  if (!skin::computeMatrices(atomic, skin, hierarchy, [rows](int32_t i, const Matrix* a, const Matrix* b) {
        skind3d8_MatrixMultiplyTransposed(&rows[i], a, b);
      })) {
    return nullptr;
  }
  skin::cached = key;
  return rows;
}
