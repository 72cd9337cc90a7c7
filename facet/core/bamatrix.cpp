/*
 * Provides 4x3 matrices whose right, up and at rows act on row vectors, with pos added as
 * translation, plus flag bits that say whether a matrix is normal, orthogonal or identity.
 * Multiply, transform and invert read those bits to take short cuts, and the building operations
 * update them as they go. bamatrix_Optimize recomputes the bits from the numbers against
 * tolerances. The module globals, found at the offset stored by ModuleOpen, hold the record free
 * list, the optimize mask that enables the identity short cut, a replaceable multiply and the
 * default tolerances, so every call needs the module open.
 */
#include "facet/core/bamatrix.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bavector.h"

namespace {

// Per-instance state at the module's offset. `multiply` is never null once open, because the
// setter falls back to the plain multiply.
struct MatrixGlobals {
  FreeList* matrixFreeList;
  uint32_t optimizeMask;
  MatrixMultiplyHook multiply;
  MatrixTolerance tolerance;
};

// Stays -1 until ModuleOpen stores the offset; globals() depends on it.
int32_t moduleOffset = -1;

MatrixGlobals* globals() { return badevice_Globals<MatrixGlobals>(moduleOffset); }

// Taken only when the matrix claims identity and the optimize mask still enables it. Clearing the
// bit in the mask makes every operation do the full arithmetic.
bool identityShortCut(const Matrix* m) {
  return (m->flags & MATRIX_IDENTITY) != 0 && (globals()->optimizeMask & MATRIX_IDENTITY) != 0;
}

// Records BAERR_INVALIDTYPE for anything but replace, preconcat or postconcat. The operations then
// return before touching the matrix.
bool badCombine(int32_t combine) {
  if (combine == COMBINE_REPLACE || combine == COMBINE_PRECONCAT || combine == COMBINE_POSTCONCAT) return false;
  baerr_RecordMessage(PLUGIN_ID_CORE, BAERR_INVALIDTYPE, "Invalid combination type");
  return true;
}

// General inverse by cofactors; the scale is 1 when the determinant is exactly 0.
void generalInverse(Matrix* dst, const Matrix* src) {
  const V3d r = src->right;
  const V3d u = src->up;
  const V3d a = src->at;
  // Cofactor rows of the transposed adjugate (row-vector convention).
  const V3d c0 = {u.y * a.z - u.z * a.y, r.z * a.y - r.y * a.z, r.y * u.z - r.z * u.y};
  const V3d c1 = {u.z * a.x - u.x * a.z, r.x * a.z - r.z * a.x, r.z * u.x - r.x * u.z};
  const V3d c2 = {u.x * a.y - u.y * a.x, r.y * a.x - r.x * a.y, r.x * u.y - r.y * u.x};
  // The determinant is expanded along the first column with the cofactors just computed.
  const float det = r.x * c0.x + u.x * c0.y + a.x * c0.z;
  const float scale = det == 0.0f ? 1.0f : 1.0f / det;
  // Starts from a copy of dst so its other flag bits survive. All inputs were copied into locals
  // first, so dst may be src.
  Matrix out = *dst;
  out.right = v3d_Scale(c0, scale);
  out.up = v3d_Scale(c1, scale);
  out.at = v3d_Scale(c2, scale);
  const V3d p = src->pos;
  // The translation is minus pos through the inverted 3x3, so a point moved by src and then by dst
  // lands where it started.
  out.pos = {-(p.x * out.right.x + p.y * out.up.x + p.z * out.at.x),
             -(p.x * out.right.y + p.y * out.up.y + p.z * out.at.y),
             -(p.x * out.right.z + p.y * out.up.z + p.z * out.at.z)};
  out.flags = dst->flags & ~MATRIX_IDENTITY;
  *dst = out;
}

float invLength(V3d v) { return bavector_InvSqrtF(v3d_Dot(v, v)); }
V3d normalized(V3d v) { return v3d_Scale(v, invLength(v)); }

}  // namespace

// Stores the offset first because globals() needs it. Each free-list block holds 50 matrices at
// Matrix's alignment, and a failed list fails the open. The defaults are the identity short cut
// on, the plain multiply and tolerances of 0.01.
void* bamatrix_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  MatrixGlobals* g = globals();
  g->matrixFreeList = bamemory_FreeListCreate(sizeof(Matrix), 50, alignof(Matrix));
  if (g->matrixFreeList == nullptr) return nullptr;
  g->optimizeMask = MATRIX_IDENTITY;
  g->multiply = bamatrix_MultiplyPlain;
  g->tolerance = {0.01f, 0.01f, 0.01f};
  return instance;
}

void* bamatrix_ModuleClose(void* instance, int32_t, int32_t) {
  if (globals()->matrixFreeList != nullptr) bamemory_FreeListDestroy(globals()->matrixFreeList);
  globals()->matrixFreeList = nullptr;
  return instance;
}

// Zeros everything, pos included, and sets the diagonal. The flags become the whole type mask, so
// the matrix counts as normal, orthogonal and identity.
Matrix* bamatrix_SetIdentity(Matrix* m) {
  std::memset(m, 0, sizeof(*m));
  m->right.x = m->up.y = m->at.z = 1.0f;
  m->flags = MATRIX_TYPEMASK;
  return m;
}

Matrix* bamatrix_Copy(Matrix* dst, const Matrix* src) {
  std::memcpy(dst, src, sizeof(Matrix));
  return dst;
}

// Records from the free list start as identity; null when allocation fails.
Matrix* bamatrix_Create() {
  auto* m = static_cast<Matrix*>(badevice_FreeListAlloc(globals()->matrixFreeList));
  return m != nullptr ? bamatrix_SetIdentity(m) : nullptr;
}

int32_t bamatrix_Destroy(Matrix* matrix) {
  badevice_FreeListFree(globals()->matrixFreeList, matrix);
  return 1;
}

// Computes a then b: each row of a goes through b's 3x3, and pos also gets b's translation. With a
// translating by (1,0,0) and b scaling by 2, pos becomes (2,0,0). All rows are computed into
// locals before any write, so dst may alias a or b. The flags are left untouched.
void bamatrix_MultiplyPlain(Matrix* dst, const Matrix* a, const Matrix* b) {
  const auto row = [b](V3d v) {
    return V3d{v.x * b->right.x + v.y * b->up.x + v.z * b->at.x, v.x * b->right.y + v.y * b->up.y + v.z * b->at.y,
               v.x * b->right.z + v.y * b->up.z + v.z * b->at.z};
  };
  const V3d right = row(a->right);
  const V3d up = row(a->up);
  const V3d at = row(a->at);
  const V3d pos = v3d_Add(row(a->pos), b->pos);
  dst->right = right;
  dst->up = up;
  dst->at = at;
  dst->pos = pos;
}

// If either side is a flagged identity, the result is a copy of the other side, flags included.
// Otherwise the result keeps the flag bits both sides share, read before the multiply so dst may
// be a or b.
Matrix* bamatrix_Multiply(Matrix* dst, const Matrix* a, const Matrix* b) {
  if (identityShortCut(a)) return bamatrix_Copy(dst, b);
  if (identityShortCut(b)) return bamatrix_Copy(dst, a);
  const uint32_t flags = a->flags & b->flags;
  globals()->multiply(dst, a, b);
  dst->flags = flags;
  return dst;
}

int32_t bamatrix_SetMultiplyHook(MatrixMultiplyHook hook) {
  globals()->multiply = hook != nullptr ? hook : bamatrix_MultiplyPlain;
  return 1;
}

// Builds the rotation from the unit axis, c (one minus cosine) and s (sine). For axis z with c = 1
// and s = 1 (90 degrees), right becomes (0,1,0) and up becomes (-1,0,0), so x turns into y.
Matrix* bamatrix_RotateCosSin(Matrix* matrix, const V3d* axis, float c, float s, int32_t combine) {
  if (badCombine(combine)) return nullptr;
  const float x = axis->x;
  const float y = axis->y;
  const float z = axis->z;
  Matrix rot;
  bamatrix_SetIdentity(&rot);
  rot.right = {1.0f - (1.0f - x * x) * c, x * y * c + z * s, z * x * c - y * s};
  rot.up = {x * y * c - z * s, 1.0f - (1.0f - y * y) * c, y * z * c + x * s};
  rot.at = {z * x * c + y * s, y * z * c - x * s, 1.0f - (1.0f - z * z) * c};
  rot.pos = {0.0f, 0.0f, 0.0f};
  // The flags are read before the matrix changes, and only the identity bit is dropped.
  const uint32_t flags = matrix->flags & ~MATRIX_IDENTITY;
  // Replace, or a flagged identity, takes the rotation as it is. Preconcat computes rot x m and
  // postconcat m x rot, from a local copy so the multiply may write over the matrix.
  if (combine == COMBINE_REPLACE || identityShortCut(matrix)) {
    bamatrix_Copy(matrix, &rot);
  } else if (combine == COMBINE_PRECONCAT) {
    Matrix m = *matrix;
    globals()->multiply(matrix, &rot, &m);
  } else {
    Matrix m = *matrix;
    globals()->multiply(matrix, &m, &rot);
  }
  matrix->flags = flags;
  return matrix;
}

// Normalizes the axis and turns degrees into radians before passing one minus cosine and the sine.
Matrix* bamatrix_Rotate(Matrix* matrix, const V3d* axis, float angle, int32_t combine) {
  const V3d unit = v3d_Scale(*axis, invLength(*axis));
  const float radians = angle * 0.017453292f;
  bamatrix_RotateCosSin(matrix, &unit, 1.0f - std::cos(radians), std::sin(radians), combine);
  return matrix;
}

// Replace gives a pure scale. Preconcat scales the right, up and at rows and leaves pos alone.
// Postconcat scales the columns of all four rows, so postconcat (2,1,1) turns pos (3,4,5) into
// (6,4,5). All type bits are cleared afterwards.
Matrix* bamatrix_Scale(Matrix* matrix, const V3d* scale, int32_t combine) {
  if (badCombine(combine)) return nullptr;
  if (combine == COMBINE_REPLACE) {
    bamatrix_SetIdentity(matrix);
    matrix->right.x = scale->x;
    matrix->up.y = scale->y;
    matrix->at.z = scale->z;
  } else if (combine == COMBINE_PRECONCAT) {
    matrix->right = v3d_Scale(matrix->right, scale->x);
    matrix->up = v3d_Scale(matrix->up, scale->y);
    matrix->at = v3d_Scale(matrix->at, scale->z);
  } else {
    for (V3d* row : {&matrix->right, &matrix->up, &matrix->at, &matrix->pos}) {
      *row = {row->x * scale->x, row->y * scale->y, row->z * scale->z};
    }
  }
  matrix->flags &= ~MATRIX_TYPEMASK;
  return matrix;
}

Matrix* bamatrix_Translate(Matrix* matrix, const V3d* t, int32_t combine) {
  if (badCombine(combine)) return nullptr;
  if (combine == COMBINE_REPLACE) {
    // The flags are saved before SetIdentity overwrites them. A pure translation is marked normal
    // and orthogonal, but not identity.
    const uint32_t flags = (matrix->flags | MATRIX_NORMAL | MATRIX_ORTHOGONAL) & ~MATRIX_IDENTITY;
    bamatrix_SetIdentity(matrix);
    matrix->pos = *t;
    matrix->flags = flags;
    return matrix;
  }
  // Preconcat moves pos along the matrix's own axes: with right (0,1,0), t (2,0,0) adds (0,2,0).
  // Postconcat adds t as it is. Only the identity bit is dropped.
  if (combine == COMBINE_PRECONCAT) {
    matrix->pos = v3d_Add(matrix->pos, v3d_Add(v3d_Add(v3d_Scale(matrix->right, t->x), v3d_Scale(matrix->up, t->y)),
                                               v3d_Scale(matrix->at, t->z)));
  } else {
    matrix->pos = v3d_Add(matrix->pos, *t);
  }
  matrix->flags &= ~MATRIX_IDENTITY;
  return matrix;
}

// Replace copies the transform, flags included. Otherwise a local copy lets the multiply write
// over the matrix: preconcat computes transform x matrix and postconcat matrix x transform. Every
// type bit is then cleared, whichever path was taken.
Matrix* bamatrix_Transform(Matrix* matrix, const Matrix* transform, int32_t combine) {
  if (badCombine(combine)) return nullptr;
  if (combine == COMBINE_REPLACE) return bamatrix_Copy(matrix, transform);
  const Matrix m = *matrix;
  const Matrix& first = combine == COMBINE_PRECONCAT ? *transform : m;
  const Matrix& second = combine == COMBINE_PRECONCAT ? m : *transform;
  const uint32_t flags = m.flags & ~MATRIX_TYPEMASK;
  if (identityShortCut(&first)) {
    bamatrix_Copy(matrix, &second);
  } else if (identityShortCut(&second)) {
    bamatrix_Copy(matrix, &first);
  } else {
    globals()->multiply(matrix, &first, &second);
  }
  matrix->flags = flags;
  return matrix;
}

// A flagged identity inverts to itself, and anything not flagged both normal and orthogonal takes
// the cofactor inverse. Flagged matrices use the transpose, so they rely on the flags being true.
// A 90-degree turn about z with pos (3,0,0) gives pos (0,3,0). src is copied first, so dst may be
// src.
Matrix* bamatrix_Invert(Matrix* dst, const Matrix* src) {
  if (identityShortCut(src)) return bamatrix_Copy(dst, src);
  if ((src->flags & (MATRIX_NORMAL | MATRIX_ORTHOGONAL)) != (MATRIX_NORMAL | MATRIX_ORTHOGONAL)) {
    generalInverse(dst, src);
    return dst;
  }
  const Matrix s = *src;
  dst->right = {s.right.x, s.up.x, s.at.x};
  dst->up = {s.right.y, s.up.y, s.at.y};
  dst->at = {s.right.z, s.up.z, s.at.z};
  dst->pos = {-v3d_Dot(s.pos, s.right), -v3d_Dot(s.pos, s.up), -v3d_Dot(s.pos, s.at)};
  dst->flags = (dst->flags & ~MATRIX_IDENTITY) | MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  return dst;
}

// Each branch keeps one normalized axis and rebuilds the other two by cross products. The kept
// axis comes from the pair already nearest perpendicular: when |up.at| is the smallest, up stays
// and right is rebuilt as up x at. Everything is read before dst is written, and pos is kept.
Matrix* bamatrix_Orthonormalize(Matrix* dst, const Matrix* src) {
  const float sr = invLength(src->right);
  const float su = invLength(src->up);
  const float sa = invLength(src->at);
  V3d right = v3d_Scale(src->right, sr);
  V3d up = v3d_Scale(src->up, su);
  V3d at = v3d_Scale(src->at, sa);
  const auto keepUp = [&] {
    right = normalized(v3d_Cross(up, at));
    at = normalized(v3d_Cross(right, up));
  };
  const auto keepAt = [&] {
    up = normalized(v3d_Cross(at, right));
    right = normalized(v3d_Cross(up, at));
  };
  const auto keepRight = [&] {
    at = normalized(v3d_Cross(right, up));
    up = normalized(v3d_Cross(at, right));
  };
  // An inverse length of exactly 0 chooses the branch before the dot products are compared, with
  // right checked first, then up, then at.
  if (sr == 0.0f) {
    keepUp();
  } else if (su == 0.0f) {
    keepAt();
  } else if (sa == 0.0f) {
    keepRight();
  } else {
    const float d1 = std::fabs(v3d_Dot(up, at));
    const float d2 = std::fabs(v3d_Dot(at, right));
    const float d3 = std::fabs(v3d_Dot(up, right));
    if (d1 < d2 && d1 < d3) {
      keepUp();
    } else if (d1 >= d2 && d2 < d3) {
      keepAt();
    } else {
      keepRight();
    }
  }
  const V3d pos = src->pos;
  dst->right = right;
  dst->up = up;
  dst->at = at;
  dst->pos = pos;
  dst->flags = (dst->flags & ~MATRIX_IDENTITY) | MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  return dst;
}

// t is the trace minus 1 and v the skew part, so atan2(|v|, t) gives the angle in degrees. For a
// 90-degree turn about z, t = 0 and v = (0,0,2), which gives axis (0,0,1) and 90. The identity
// gives a zero axis and angle 0.
const Matrix* bamatrix_QueryRotation(const Matrix* m, V3d* axis, float* angle, V3d* center) {
  const float t = m->right.x + m->up.y + m->at.z - 1.0f;
  V3d v = {m->up.z - m->at.y, m->at.x - m->right.z, m->right.y - m->up.x};
  const float length = bavector_Length(&v);
  *axis = length > 0.0f ? v3d_Scale(v, 1.0f / length) : V3d{0.0f, 0.0f, 0.0f};
  *angle = std::atan2(length, t) * 57.29578f;
  // Near 180 degrees the skew part vanishes, so the axis is rebuilt from the symmetric part, led
  // by the largest diagonal element.
  if (length <= 0.01f && t <= 0.0f) {
    if (m->right.x > m->up.y && m->right.x > m->at.z) {
      v = {2.0f * m->right.x + 2.0f, m->right.y + m->up.x, m->at.x + m->right.z};
    } else if (m->right.x > m->up.y) {
      v = {m->at.x + m->right.z, m->at.y + m->up.z, 2.0f * m->at.z + 2.0f};
    } else if (m->up.y > m->at.z) {
      v = {m->up.x + m->right.y, 2.0f * m->up.y + 2.0f, m->at.y + m->up.z};
    } else {
      v = {m->at.x + m->right.z, m->at.y + m->up.z, 2.0f * m->at.z + 2.0f};
    }
    *axis = v3d_Scale(v, invLength(v));
  }
  // The centre is the fixed point: pos x inverse(I - R).
  Matrix ir;
  bamatrix_SetIdentity(&ir);
  ir.right = v3d_Sub(V3d{1.0f, 0.0f, 0.0f}, m->right);
  ir.up = v3d_Sub(V3d{0.0f, 1.0f, 0.0f}, m->up);
  ir.at = v3d_Sub(V3d{0.0f, 0.0f, 1.0f}, m->at);
  ir.pos = {0.0f, 0.0f, 0.0f};
  Matrix inverse;
  bamatrix_SetIdentity(&inverse);
  generalInverse(&inverse, &ir);
  bavector_TransformVectorsPlain(center, &m->pos, 1, &inverse);
  return m;
}

// Adds (squared length - 1) squared over the three axes. An axis of length 2 adds 9.
float bamatrix_NormalError(const Matrix* m) {
  float error = 0.0f;
  for (const V3d* axis : {&m->right, &m->up, &m->at}) {
    const float d = v3d_Dot(*axis, *axis) - 1.0f;
    error += d * d;
  }
  return error;
}

// Adds the squared dot products of the three axis pairs; the sum is 0 when the axes are
// perpendicular.
float bamatrix_OrthogonalError(const Matrix* m) {
  const float a = v3d_Dot(m->at, m->up);
  const float b = v3d_Dot(m->at, m->right);
  const float c = v3d_Dot(m->up, m->right);
  return a * a + b * b + c * c;
}

// Squared distance from identity over all four rows, so any translation counts toward the error.
float bamatrix_IdentityError(const Matrix* m) {
  const V3d r = v3d_Sub(m->right, V3d{1.0f, 0.0f, 0.0f});
  const V3d u = v3d_Sub(m->up, V3d{0.0f, 1.0f, 0.0f});
  const V3d a = v3d_Sub(m->at, V3d{0.0f, 0.0f, 1.0f});
  return v3d_Dot(r, r) + v3d_Dot(u, u) + v3d_Dot(a, a) + v3d_Dot(m->pos, m->pos);
}

// The triple product right . (up x at) is negative for a mirrored basis.
float bamatrix_Determinant(const Matrix* m) { return v3d_Dot(m->right, v3d_Cross(m->up, m->at)); }

// Rebuilds the type bits from the numbers, using the module defaults when `tolerance` is null.
// Identity is granted only to matrices that pass both other tests, and its error is measured
// against the orthogonal tolerance.
Matrix* bamatrix_Optimize(Matrix* matrix, const MatrixTolerance* tolerance) {
  const MatrixTolerance& tol = tolerance != nullptr ? *tolerance : globals()->tolerance;
  const bool normal = bamatrix_NormalError(matrix) <= tol.normal;
  const bool orthogonal = bamatrix_OrthogonalError(matrix) <= tol.orthogonal;
  uint32_t flags = matrix->flags & ~MATRIX_TYPEMASK;
  if (normal) flags |= MATRIX_NORMAL;
  if (orthogonal) flags |= MATRIX_ORTHOGONAL;
  if (normal && orthogonal && bamatrix_IdentityError(matrix) <= tol.orthogonal) flags |= MATRIX_IDENTITY;
  matrix->flags = flags;
  return matrix;
}

// With no type bits, later operations take no short cuts until bamatrix_Optimize runs again.
void bamatrix_ClearFlags(Matrix* matrix) { matrix->flags &= ~MATRIX_TYPEMASK; }

int32_t bamatrix_GetTolerances(MatrixTolerance* out) {
  *out = globals()->tolerance;
  return 1;
}

int32_t bamatrix_SetTolerances(const MatrixTolerance* tolerance) {
  globals()->tolerance = *tolerance;
  return 1;
}

// In this file the mask gates only the identity short cut.
int32_t bamatrix_SetOptimizeMask(uint32_t mask) {
  globals()->optimizeMask = mask;
  return 1;
}

const int32_t bamatrix_GlobalsSize = sizeof(MatrixGlobals);
