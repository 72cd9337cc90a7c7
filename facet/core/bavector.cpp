/*
 * Vector maths for the engine: square root and inverse square root read from lookup tables,
 * lengths, normalisation, and transforms of point and vector arrays by a 4x3 matrix. ModuleOpen
 * takes the offset of the module's block of engine globals, allocates two tables of 4096 entries
 * there and fills them with std::sqrt. Sqrt, InvSqrt, the lengths and the normalise functions all
 * read those tables, so they may run only between ModuleOpen and ModuleClose. The two transform
 * entry points call hooks kept in the same globals; open sets them to the plain loops, and
 * SetTransformHooks can replace them.
 */
#include "facet/core/bavector.h"

#include <bit>
#include <cmath>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"

namespace {

constexpr int32_t TABLE_ENTRIES = 4096;

struct VectorGlobals {
  uint32_t* sqrtTable;
  uint32_t* invSqrtTable;
  TransformHook transformPoints;
  TransformHook transformVectors;
};

// Set by ModuleOpen before anything calls globals(); until then no global can be reached.
int32_t moduleOffset = -1;

VectorGlobals* globals() { return badevice_Globals<VectorGlobals>(moduleOffset); }

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float fromBits(uint32_t b) { return std::bit_cast<float>(b); }

// Squared lengths are never negative; -0 and 0 both give 0.
float tableSqrt(float value) { return bavector_Sqrt(bits(value)); }
float tableInvSqrt(float value) { return bavector_InvSqrt(bits(value)); }

}  // namespace

void* bavector_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  VectorGlobals* g = globals();
  g->sqrtTable = static_cast<uint32_t*>(bamemory_Malloc(TABLE_ENTRIES * sizeof(uint32_t)));
  g->invSqrtTable = static_cast<uint32_t*>(bamemory_Malloc(TABLE_ENTRIES * sizeof(uint32_t)));
  // If either allocation fails, both tables are freed and the pointers set to null, so ModuleClose
  // later frees nothing twice.
  if (g->sqrtTable == nullptr || g->invSqrtTable == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    bamemory_Free(g->sqrtTable);
    bamemory_Free(g->invSqrtTable);
    g->sqrtTable = g->invSqrtTable = nullptr;
    return nullptr;
  }
  // Entries 2048.. cover [1, 2), entries 0..2047 cover [2, 4): the exponent's
  // lowest bit picks the half, the shift in the lookup halves the exponent.
  uint32_t x = bits(1.0f);
  // x advances by 4096 through 2048 steps, so the first loop covers [1, 2) and the second
  // continues from 2 into [2, 4).
  for (int32_t i = 0; i < 2048; ++i, x += 4096) g->sqrtTable[2048 + i] = bits(std::sqrt(fromBits(x))) - 0x1FC00000;
  for (int32_t i = 0; i < 2048; ++i, x += 4096) g->sqrtTable[i] = bits(std::sqrt(fromBits(x))) - 0x20000000;
  x = bits(1.0f);
  for (int32_t i = 0; i < 2048; ++i, x += 4096) {
    g->invSqrtTable[2048 + i] = bits(1.0f / std::sqrt(fromBits(x))) - 0x20000000;
  }
  for (int32_t i = 0; i < 2048; ++i, x += 4096) g->invSqrtTable[i] = bits(1.0f / std::sqrt(fromBits(x))) - 0x1FC00000;
  // The plain loops are installed here so the transform calls work before any hook is set.
  g->transformPoints = bavector_TransformPointsPlain;
  g->transformVectors = bavector_TransformVectorsPlain;
  return instance;
}

void* bavector_ModuleClose(void* instance, int32_t, int32_t) {
  VectorGlobals* g = globals();
  bamemory_Free(g->sqrtTable);
  bamemory_Free(g->invSqrtTable);
  g->sqrtTable = g->invSqrtTable = nullptr;
  return instance;
}

float bavector_Sqrt(uint32_t b) {
  // Only an all-zero bit pattern is special-cased; the table has no entry for zero.
  if (b == 0) return 0.0f;
  // Adding 2048 rounds to the nearest table step of 4096. The index takes the low exponent bit and
  // the top 11 mantissa bits. For 1.0f the index is 2048, the first entry filled, and adding the
  // exponent term gives back exactly 1.0f.
  const uint32_t k = b + 2048;
  return fromBits(globals()->sqrtTable[(k >> 12) & 0xFFF] + ((k >> 1) & 0x3FC00000));
}

float bavector_InvSqrt(uint32_t b) {
  if (b == 0) return 0.0f;
  const uint32_t k = b + 2048;
  // Same lookup as Sqrt, except that the exponent term comes from the complement of k, because the
  // exponent of an inverse root moves the opposite way.
  return fromBits(globals()->invSqrtTable[(k >> 12) & 0xFFF] + ((~k >> 1) & 0x3FC00000));
}

float bavector_SqrtF(float value) { return bavector_Sqrt(bits(value)); }
float bavector_InvSqrtF(float value) { return bavector_InvSqrt(bits(value)); }

float bavector_Length(const V3d* v) { return tableSqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float bavector_Length2D(const V2d* v) { return tableSqrt(v->x * v->x + v->y * v->y); }

float bavector_Normalize(V3d* dst, const V3d* src) {
  const float length2 = src->x * src->x + src->y * src->y + src->z * src->z;
  // Written as `!(x > 0)` so that a NaN length also takes the zero path.
  if (!(length2 > 0.0f)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_ZEROLENGTH);
    *dst = {0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  // The returned length is looked up again from the table, not computed as 1/scale.
  const float scale = tableInvSqrt(length2);
  *dst = v3d_Scale(*src, scale);
  return tableSqrt(length2);
}

float bavector_Normalize2D(V2d* dst, const V2d* src) {
  const float length2 = src->x * src->x + src->y * src->y;
  if (!(length2 > 0.0f)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_ZEROLENGTH);
    *dst = {0.0f, 0.0f};
    return 0.0f;
  }
  const float scale = tableInvSqrt(length2);
  *dst = {src->x * scale, src->y * scale};
  return tableSqrt(length2);
}

// Returns the inverse length, not the length, and has no zero check. A zero vector makes InvSqrt
// return 0, so dst becomes zero and 0 is returned without recording an error.
float bavector_NormalizeFast(V3d* dst, const V3d* src) {
  const float scale = tableInvSqrt(src->x * src->x + src->y * src->y + src->z * src->z);
  *dst = v3d_Scale(*src, scale);
  return scale;
}

V3d* bavector_TransformPointsPlain(V3d* dst, const V3d* src, int32_t count, const Matrix* m) {
  for (int32_t i = 0; i < count; ++i) {
    const V3d p = src[i];
    // The point is a row vector times the matrix rows, plus pos. The vector version below leaves
    // out pos, so directions are not translated.
    dst[i] = {p.x * m->right.x + p.y * m->up.x + p.z * m->at.x + m->pos.x,
              p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y,
              p.x * m->right.z + p.y * m->up.z + p.z * m->at.z + m->pos.z};
  }
  return dst;
}

V3d* bavector_TransformVectorsPlain(V3d* dst, const V3d* src, int32_t count, const Matrix* m) {
  for (int32_t i = 0; i < count; ++i) {
    const V3d p = src[i];
    dst[i] = {p.x * m->right.x + p.y * m->up.x + p.z * m->at.x, p.x * m->right.y + p.y * m->up.y + p.z * m->at.y,
              p.x * m->right.z + p.y * m->up.z + p.z * m->at.z};
  }
  return dst;
}

// Calls whatever hook is set in the globals.
V3d* bavector_TransformPoints(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix) {
  return globals()->transformPoints(dst, src, count, matrix);
}

V3d* bavector_TransformVectors(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix) {
  return globals()->transformVectors(dst, src, count, matrix);
}

int32_t bavector_SetTransformHooks(TransformHook points, TransformHook vectors) {
  // A null hook puts back the plain loop, so both entry points always have a function to call.
  globals()->transformPoints = points != nullptr ? points : bavector_TransformPointsPlain;
  globals()->transformVectors = vectors != nullptr ? vectors : bavector_TransformVectorsPlain;
  return 1;
}

const int32_t bavector_GlobalsSize = sizeof(VectorGlobals);
