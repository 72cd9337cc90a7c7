#include "facet/driver/d3d8/fccseg.h"

#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"

// The x87 precision switch and the MXCSR flush-to-zero bit are no-ops on a
// 64-bit build; the routines keep their place in the start and stop steps.

void fccseg_SetSinglePrecision() {}
void fccseg_RestorePrecision() {}
void fccseg_ForceSinglePrecision() {}
void fccseg_SetFlushToZero(int32_t) {}

// Portable builds share the core's routines; the hooks still go through
// the install step so that the core's short cuts and flags stay the same.
V3d* fccseg_TransformPoints(V3d* dst, const V3d* src, int32_t count, const Matrix* m) {
  return bavector_TransformPointsPlain(dst, src, count, m);
}

V3d* fccseg_TransformVectors(V3d* dst, const V3d* src, int32_t count, const Matrix* m) {
  return bavector_TransformVectorsPlain(dst, src, count, m);
}

// Flags are left to bamatrix_Multiply; dst may alias a or b.
void fccseg_MatrixMultiply(Matrix* dst, const Matrix* a, const Matrix* b) { bamatrix_MultiplyPlain(dst, a, b); }

void fccseg_MatrixMultiplyLoop(Matrix* dst, const Matrix* a, const Matrix* b) { bamatrix_MultiplyPlain(dst, a, b); }
