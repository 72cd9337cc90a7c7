#include "facet/driver/d3d8/fccseg.h"

#include <cfenv>

#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"

// The x87 precision switch is a no-op on a 64-bit build: its float arithmetic is done in the
// vector unit at single precision already. The routines keep their place in the start and stop
// steps.

void fccseg_SetSinglePrecision() {}
void fccseg_RestorePrecision() {}
void fccseg_ForceSinglePrecision() {}

// Flush-to-zero is bit 15 of the SSE control word, which x86-64's floating-point environment
// carries; other processors have no such switch here.
void fccseg_SetFlushToZero(int32_t on) {
#if defined(__x86_64__)
  constexpr unsigned int kFlushToZero = 0x8000;
  std::fenv_t env;
  if (std::fegetenv(&env) != 0) return;
  env.__mxcsr = on ? env.__mxcsr | kFlushToZero : env.__mxcsr & ~kFlushToZero;
  std::fesetenv(&env);
#else
  (void)on;
#endif
}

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
