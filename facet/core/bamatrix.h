// The engine's 4x3 matrices: flags that let identity and orthonormal matrices
// take short cuts, a free list of 16-aligned records and a replaceable multiply.
#pragma once

#include "facet/core/batypes.h"

using MatrixMultiplyHook = void (*)(Matrix* dst, const Matrix* a, const Matrix* b);

struct MatrixTolerance {
  float normal;
  float orthogonal;
  float identity;
};

Matrix* bamatrix_Create();
int32_t bamatrix_Destroy(Matrix* matrix);
// Identity with flags 0x20003, for records that do not come from the free list.
Matrix* bamatrix_SetIdentity(Matrix* matrix);
Matrix* bamatrix_Copy(Matrix* dst, const Matrix* src);

Matrix* bamatrix_Multiply(Matrix* dst, const Matrix* a, const Matrix* b);
int32_t bamatrix_SetMultiplyHook(MatrixMultiplyHook hook);
void bamatrix_MultiplyPlain(Matrix* dst, const Matrix* a, const Matrix* b);

Matrix* bamatrix_Rotate(Matrix* matrix, const V3d* axis, float angle, int32_t combine);
Matrix* bamatrix_RotateCosSin(Matrix* matrix, const V3d* unitAxis, float oneMinusCos, float sine, int32_t combine);
Matrix* bamatrix_Scale(Matrix* matrix, const V3d* scale, int32_t combine);
Matrix* bamatrix_Translate(Matrix* matrix, const V3d* translation, int32_t combine);
Matrix* bamatrix_Transform(Matrix* matrix, const Matrix* transform, int32_t combine);
Matrix* bamatrix_Invert(Matrix* dst, const Matrix* src);
Matrix* bamatrix_Orthonormalize(Matrix* dst, const Matrix* src);
const Matrix* bamatrix_QueryRotation(const Matrix* matrix, V3d* axis, float* angle, V3d* center);
Matrix* bamatrix_Optimize(Matrix* matrix, const MatrixTolerance* tolerance);
void bamatrix_ClearFlags(Matrix* matrix);
int32_t bamatrix_GetTolerances(MatrixTolerance* out);
int32_t bamatrix_SetTolerances(const MatrixTolerance* tolerance);
int32_t bamatrix_SetOptimizeMask(uint32_t mask);
float bamatrix_Determinant(const Matrix* matrix);
float bamatrix_NormalError(const Matrix* matrix);
float bamatrix_OrthogonalError(const Matrix* matrix);
float bamatrix_IdentityError(const Matrix* matrix);

// Matrix module (0x402).
void* bamatrix_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* bamatrix_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t bamatrix_GlobalsSize;
