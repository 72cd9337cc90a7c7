// Blending skinned vertices by their bones' skin matrices, straight into
// strided vertex memory. Two forms: plain floating point over three-row
// matrices (one dot product and a translation per output component), and
// four-wide over standard matrices with a zero fourth column, each row one
// portable four-float vector.
#include <cstring>
#include <experimental/simd>

#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"

namespace {

// Returns vertex i's slot in strided memory, i*stride bytes past base; widening i before the
// multiply keeps large offsets from overflowing 32 bits. Example: i 3, stride 24 gives byte 72.
// Normals use the same stride from a base 12 bytes further on, so positions and normals
// interleave.
inline V3d* at(void* base, int32_t i, int32_t stride) {
  return reinterpret_cast<V3d*>(static_cast<char*>(base) + static_cast<ptrdiff_t>(i) * stride);
}

// ---- Plain form -------------------------------------------------------------------------------

inline V3d rowsPoint(const SkinRows& m, const V3d& p) {
  // Each output component is one row dotted with (x, y, z, 1), so column 3 is the translation.
  // Example: row 0 = {1, 0, 0, 5} and p = (2, 3, 4) give x = 7.
  return {m.row[0][0] * p.x + m.row[0][1] * p.y + m.row[0][2] * p.z + m.row[0][3],
          m.row[1][0] * p.x + m.row[1][1] * p.y + m.row[1][2] * p.z + m.row[1][3],
          m.row[2][0] * p.x + m.row[2][1] * p.y + m.row[2][2] * p.z + m.row[2][3]};
}

// Same rows without column 3, so a normal turns with the bone but is not moved.
inline V3d rowsVector(const SkinRows& m, const V3d& n) {
  return {m.row[0][0] * n.x + m.row[0][1] * n.y + m.row[0][2] * n.z,
          m.row[1][0] * n.x + m.row[1][1] * n.y + m.row[1][2] * n.z,
          m.row[2][0] * n.x + m.row[2][1] * n.y + m.row[2][2] * n.z};
}

// Adds w*v into sum in place; callers start their sums at zero.
inline void addScaled(V3d& sum, float w, const V3d& v) {
  sum.x += w * v.x;
  sum.y += w * v.y;
  sum.z += w * v.z;
}

// The weighted sum over slots 0 and 1, and 2 and 3 when `slots` allows and their
// weights are above 0; a first weight of 1.0 or more takes the first bone alone.
template <int32_t MaxSlots>
void blendRows(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices, const SkinRows* matrices,
               void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride) {
  // Inputs and weights are packed arrays indexed by i; only the outputs are strided.
  for (int32_t i = 0; i < numVertices; ++i) {
    const MatrixWeights& w = weights[i];
    const uint32_t bones = indices[i];
    const V3d& p = inPositions[i];
    // Slot k's bone is taken from the vertex's packed index word by rpskin_BoneIndex.
    const SkinRows& m0 = matrices[rpskin_BoneIndex(bones, 0)];
    // A first weight of 1.0 or more bypasses weighting entirely: the point goes through m0
    // unscaled, even for a weight such as 1.5.
    if (w.w0 >= 1.0f) {
      *at(outPositions, i, stride) = rowsPoint(m0, p);
      if (inNormals != nullptr) *at(outNormals, i, stride) = rowsVector(m0, inNormals[i]);
      continue;
    }
    // Slot 1 always takes part here; with a zero weight it adds nothing.
    const SkinRows& m1 = matrices[rpskin_BoneIndex(bones, 1)];
    V3d pos = {0, 0, 0};
    addScaled(pos, w.w0, rowsPoint(m0, p));
    addScaled(pos, w.w1, rowsPoint(m1, p));
    // Slot 3 is considered only when slot 2 was, so a zero weight in slot 2 ends the sum for that
    // vertex.
    const bool third = MaxSlots > 2 && w.w2 > 0.0f;
    const bool fourth = third && w.w3 > 0.0f;
    if (third) addScaled(pos, w.w2, rowsPoint(matrices[rpskin_BoneIndex(bones, 2)], p));
    if (fourth) addScaled(pos, w.w3, rowsPoint(matrices[rpskin_BoneIndex(bones, 3)], p));
    *at(outPositions, i, stride) = pos;
    // Without input normals the normal memory is never written.
    if (inNormals == nullptr) continue;
    const V3d& n = inNormals[i];
    // Normals reuse the weights and the slot choice made for the position, so both follow the same
    // bones.
    V3d nrm = {0, 0, 0};
    addScaled(nrm, w.w0, rowsVector(m0, n));
    addScaled(nrm, w.w1, rowsVector(m1, n));
    if (third) addScaled(nrm, w.w2, rowsVector(matrices[rpskin_BoneIndex(bones, 2)], n));
    if (fourth) addScaled(nrm, w.w3, rowsVector(matrices[rpskin_BoneIndex(bones, 3)], n));
    *at(outNormals, i, stride) = nrm;
  }
}

// ---- Four-wide form ---------------------------------------------------------------------------

// Four floats in one register.
using F4 = std::experimental::fixed_size_simd<float, 4>;

// Row k of a matrix: its axis and the word after it (zero in the matrices blended here).
inline F4 row(const Matrix& m, int k) {
  float a[4];
  // Row k is the 16 bytes at offset 16*k of the Matrix; memcpy reads them without aliasing the
  // struct as a float array. Example: k 3 copies bytes 48 to 63, pos and the word after it.
  std::memcpy(a, reinterpret_cast<const char*>(&m) + sizeof a * k, sizeof a);
  return F4(a, std::experimental::element_aligned);
}

// A matrix's four rows: right, up, at, pos.
struct Rows4 {
  // r[0] to r[2] are the axes and r[3] the translation; lane 3 of each row holds the trailing
  // word.
  F4 r[4];
};

// Unweighted copy, for vertices taken by one bone.
inline void load(Rows4& m, const Matrix& src) {
  for (int k = 0; k < 4; ++k) m.r[k] = row(src, k);
}

// Sets the rows rather than adding, so no zeroing is needed before the first slot.
inline void weighted(Rows4& m, float w, const Matrix& src) {
  for (int k = 0; k < 4; ++k) m.r[k] = w * row(src, k);
}

// Adds w times each row of src into the running sum of rows.
inline void accumulate(Rows4& m, float w, const Matrix& src) {
  for (int k = 0; k < 4; ++k) m.r[k] += w * row(src, k);
}

// Lane 3 is dropped; it holds only the sum of the matrices' trailing words.
inline void store3(V3d* out, F4 v) {
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
}

inline void transform4(const Rows4& m, const V3d& p, const V3d* n, V3d* outP, V3d* outN) {
  // Position = pos + x*right + y*up + z*at. Example: identity axes, pos (1, 0, 0), p (2, 3, 4)
  // give (3, 3, 4). The normal leaves out r[3].
  store3(outP, m.r[3] + p.x * m.r[0] + p.y * m.r[1] + p.z * m.r[2]);
  if (n != nullptr) store3(outN, n->x * m.r[0] + n->y * m.r[1] + n->z * m.r[2]);
}

// The weighted matrices summed first, then one transform: the same sums as
// weighting each transformed vertex, with one transform per vertex.
template <int32_t MaxSlots>
void blendFour(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices, const Matrix* matrices,
               void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride) {
  for (int32_t i = 0; i < numVertices; ++i) {
    const MatrixWeights& w = weights[i];
    const uint32_t bones = indices[i];
    const Matrix& m0 = matrices[rpskin_BoneIndex(bones, 0)];
    Rows4 m;
    // Same shortcut as the plain form: a first weight of 1.0 or more loads m0 as it stands.
    if (w.w0 >= 1.0f) {
      load(m, m0);
    } else {
      weighted(m, w.w0, m0);
      accumulate(m, w.w1, matrices[rpskin_BoneIndex(bones, 1)]);
      // As in the plain form, slot 3 is read only after slot 2 has counted.
      if (MaxSlots > 2 && w.w2 > 0.0f) {
        accumulate(m, w.w2, matrices[rpskin_BoneIndex(bones, 2)]);
        if (w.w3 > 0.0f) accumulate(m, w.w3, matrices[rpskin_BoneIndex(bones, 3)]);
      }
    }
    // A normal pointer is passed only when the geometry has normals, so transform4 skips that
    // write otherwise.
    transform4(m, inPositions[i], inNormals != nullptr ? &inNormals[i] : nullptr, at(outPositions, i, stride),
               inNormals != nullptr ? at(outNormals, i, stride) : nullptr);
  }
}

}  // namespace

void skind3d8_TransformSingleMatrix(int32_t numVertices, const SkinRows* matrix, void* outPositions,
                                    const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride) {
  // The rows are copied once; every vertex uses the same matrix and the indices are not read.
  const SkinRows m = *matrix;
  for (int32_t i = 0; i < numVertices; ++i) {
    *at(outPositions, i, stride) = rowsPoint(m, inPositions[i]);
    if (inNormals != nullptr) *at(outNormals, i, stride) = rowsVector(m, inNormals[i]);
  }
}

void skind3d8_BlendOneWeight(int32_t numVertices, const uint32_t* indices, const SkinRows* matrices,
                             void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals,
                             int32_t stride) {
  for (int32_t i = 0; i < numVertices; ++i) {
    // Only slot 0 is used and weights are never read, so each vertex takes its first bone at full
    // strength.
    const SkinRows& m = matrices[rpskin_BoneIndex(indices[i], 0)];
    *at(outPositions, i, stride) = rowsPoint(m, inPositions[i]);
    if (inNormals != nullptr) *at(outNormals, i, stride) = rowsVector(m, inNormals[i]);
  }
}

void skind3d8_BlendTwoWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                              const SkinRows* matrices, void* outPositions, const V3d* inPositions,
                              void* outNormals, const V3d* inNormals, int32_t stride) {
  // MaxSlots 2 never looks at weights w2 and w3.
  blendRows<2>(numVertices, weights, indices, matrices, outPositions, inPositions, outNormals, inNormals, stride);
}

void skind3d8_BlendFourWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                               const SkinRows* matrices, void* outPositions, const V3d* inPositions,
                               void* outNormals, const V3d* inNormals, int32_t stride) {
  // MaxSlots 4 lets slots 2 and 3 in when their weights are above zero.
  blendRows<4>(numVertices, weights, indices, matrices, outPositions, inPositions, outNormals, inNormals, stride);
}

void ssematbl_TransformSingleMatrix(int32_t numVertices, const Matrix* matrix, void* outPositions,
                                    const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride) {
  Rows4 m;
  // One matrix for all vertices, loaded into registers before the loop.
  load(m, *matrix);
  for (int32_t i = 0; i < numVertices; ++i) {
    transform4(m, inPositions[i], inNormals != nullptr ? &inNormals[i] : nullptr, at(outPositions, i, stride),
               inNormals != nullptr ? at(outNormals, i, stride) : nullptr);
  }
}

void ssematbl_BlendOneWeight(int32_t numVertices, const uint32_t* indices, const Matrix* matrices,
                             void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals,
                             int32_t stride) {
  for (int32_t i = 0; i < numVertices; ++i) {
    Rows4 m;
    // Each vertex loads its own first bone unweighted; weights are ignored.
    load(m, matrices[rpskin_BoneIndex(indices[i], 0)]);
    transform4(m, inPositions[i], inNormals != nullptr ? &inNormals[i] : nullptr, at(outPositions, i, stride),
               inNormals != nullptr ? at(outNormals, i, stride) : nullptr);
  }
}

void ssematbl_BlendTwoWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                              const Matrix* matrices, void* outPositions, const V3d* inPositions, void* outNormals,
                              const V3d* inNormals, int32_t stride) {
  // Two-slot blend over the four-wide rows.
  blendFour<2>(numVertices, weights, indices, matrices, outPositions, inPositions, outNormals, inNormals, stride);
}

void ssematbl_BlendFourWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                               const Matrix* matrices, void* outPositions, const V3d* inPositions,
                               void* outNormals, const V3d* inNormals, int32_t stride) {
  // Up to four slots, blended over the four-wide rows.
  blendFour<4>(numVertices, weights, indices, matrices, outPositions, inPositions, outNormals, inNormals, stride);
}

void x86matbl_AccumulatePoint(V3d* out, const V3d* in, const Matrix* m, float weight, bool first) {
  const V3d p = *in;
  // Transforms p by the axes and pos, then scales by weight.
  const V3d t = {weight * (p.x * m->right.x + p.y * m->up.x + p.z * m->at.x + m->pos.x),
                 weight * (p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y),
                 weight * (p.x * m->right.z + p.y * m->up.z + p.z * m->at.z + m->pos.z)};
  *out = first ? t : V3d{out->x + t.x, out->y + t.y, out->z + t.z};
}

void x86matbl_AccumulateNormal(V3d* out, const V3d* in, const Matrix* m, float weight, bool first) {
  const V3d n = *in;
  // Like the point form without pos, so a normal is only rotated and scaled.
  const V3d t = {weight * (n.x * m->right.x + n.y * m->up.x + n.z * m->at.x),
                 weight * (n.x * m->right.y + n.y * m->up.y + n.z * m->at.y),
                 weight * (n.x * m->right.z + n.y * m->up.z + n.z * m->at.z)};
  *out = first ? t : V3d{out->x + t.x, out->y + t.y, out->z + t.z};
}

void x86matbl_BlendVertices(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                            const Matrix* matrices, void* outPositions, const V3d* inPositions, void* outNormals,
                            const V3d* inNormals, int32_t stride) {
  // Each vertex is independent, so walking from the last down gives the same result as walking up.
  for (int32_t i = numVertices - 1; i >= 0; --i) {
    const float w[4] = {weights[i].w0, weights[i].w1, weights[i].w2, weights[i].w3};
    V3d* outP = at(outPositions, i, stride);
    V3d* outN = inNormals != nullptr ? at(outNormals, i, stride) : nullptr;
    int32_t slot = 0;
    // Slots are taken in order up to the first weight of zero or less, at most four; unlike the
    // other forms, there is no shortcut for a first weight of 1.0.
    for (; slot < 4 && w[slot] > 0.0f; ++slot) {
      const Matrix* m = &matrices[rpskin_BoneIndex(indices[i], slot)];
      x86matbl_AccumulatePoint(outP, &inPositions[i], m, w[slot], slot == 0);
      if (outN != nullptr) x86matbl_AccumulateNormal(outN, &inNormals[i], m, w[slot], slot == 0);
    }
    // No weight at all: the vertex collapses to the origin rather than keeping what the memory held.
    if (slot == 0) {
      *outP = {0, 0, 0};
      if (outN != nullptr) *outN = {0, 0, 0};
    }
  }
}

namespace {

// The routines of one form, as the preparation picks them.
template <typename M>
struct BlendForm {
  // Returns the bone matrices in this form's layout, or null when they cannot be made.
  const M* (*matrices)(const Atomic*, const Skin*, AnimHierarchy*);
  // One matrix for every vertex.
  void (*single)(int32_t, const M*, void*, const V3d*, void*, const V3d*, int32_t);
  // First slot only, unweighted.
  void (*one)(int32_t, const uint32_t*, const M*, void*, const V3d*, void*, const V3d*, int32_t);
  // Blends up to two weighted slots per vertex.
  void (*two)(int32_t, const MatrixWeights*, const uint32_t*, const M*, void*, const V3d*, void*, const V3d*, int32_t);
  // Blends up to four weighted slots per vertex.
  void (*four)(int32_t, const MatrixWeights*, const uint32_t*, const M*, void*, const V3d*, void*, const V3d*, int32_t);
};

// Three-row matrices with the plain arithmetic.
constexpr BlendForm<SkinRows> plainForm = {skind3d8_GetSkinMatricesX86, skind3d8_TransformSingleMatrix,
                                           skind3d8_BlendOneWeight, skind3d8_BlendTwoWeights,
                                           skind3d8_BlendFourWeights};
// Standard matrices with four-wide arithmetic; the trailing words are zeroed by
// skind3d8_GetSkinMatricesSSE.
constexpr BlendForm<Matrix> wideForm = {skind3d8_GetSkinMatricesSSE, ssematbl_TransformSingleMatrix,
                                        ssematbl_BlendOneWeight, ssematbl_BlendTwoWeights,
                                        ssematbl_BlendFourWeights};

template <typename M>
bool blendWith(const BlendForm<M>& form, const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy,
               void* outPositions, int32_t stride) {
  // The matrices come from the module's buffer, reused when the same atomic, skin, hierarchy and
  // form were computed in this frame.
  const M* m = form.matrices(atomic, skin, hierarchy);
  // On failure nothing is written to the vertex memory.
  if (m == nullptr) return false;
  const Geometry* geometry = atomic->geometry;
  const int32_t n = geometry->numVertices;
  // Morph target 0 gives the rest pose.
  const V3d* positions = geometry->morphTarget[0].verts;
  const V3d* normals = (geometry->flags & GEOMETRY_NORMALS) != 0 ? geometry->morphTarget[0].normals : nullptr;
  // The normal sits 12 bytes into each vertex, right after the position, as in skin::vertexLayout.
  void* outNormals = normals != nullptr ? static_cast<char*>(outPositions) + sizeof(V3d) : nullptr;
  const MatrixWeights* weights = skin->vertexBoneWeights;
  const uint32_t* indices = skin->vertexBoneIndices;
  // A one-weight skin with a single bone uses just that bone's matrix.
  if (skin->maxNumWeights == 1 && skin->singleBone >= 0) {
    form.single(n, &m[skin->singleBone], outPositions, positions, outNormals, normals, stride);
  } else if (skin->maxNumWeights == 1) {
    form.one(n, indices, m, outPositions, positions, outNormals, normals, stride);
  } else if (skin->maxNumWeights == 2) {
    form.two(n, weights, indices, m, outPositions, positions, outNormals, normals, stride);
  } else {
    // Every other count, such as 3 or 4, takes the four-slot routine.
    form.four(n, weights, indices, m, outPositions, positions, outNormals, normals, stride);
  }
  // True once the routine has run.
  return true;
}

}  // namespace

// Returns false, without writing anything, when there is no skin, no hierarchy or the skin does
// not fit.
bool skind3d8_BlendAtomic(const Atomic* atomic, void* outPositions, int32_t stride) {
  const Geometry* geometry = atomic->geometry;
  const Skin* skin = geometry != nullptr ? rpskin_GeometryGetSkin(geometry) : nullptr;
  AnimHierarchy* hierarchy = rpskin_AtomicGetHierarchy(atomic);
  if (skin == nullptr || hierarchy == nullptr) return false;
  // The blend reads one weight and index per geometry vertex and morph target 0, so both must be
  // there.
  if (skin->numVertices != geometry->numVertices || geometry->numMorphTargets < 1) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, BAERR_INVALIDPARAM, "A skin does not fit its geometry's vertices.");
    return false;
  }
  // The four-wide form is chosen only when the CPU reports SSE.
  if (d3d8device_CPUSupportsSSE()) return blendWith(wideForm, atomic, skin, hierarchy, outPositions, stride);
  return blendWith(plainForm, atomic, skin, hierarchy, outPositions, stride);
}
