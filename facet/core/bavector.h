// Vector arithmetic with table-driven square roots, and the replaceable
// point and direction transform hooks.
#pragma once

#include "facet/core/batypes.h"

using TransformHook = V3d* (*)(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);

float bavector_Sqrt(uint32_t floatBits);
float bavector_InvSqrt(uint32_t floatBits);
// Convenience over the bit forms.
float bavector_SqrtF(float value);
float bavector_InvSqrtF(float value);

float bavector_Length(const V3d* v);
float bavector_Length2D(const V2d* v);
float bavector_Normalize(V3d* dst, const V3d* src);
float bavector_Normalize2D(V2d* dst, const V2d* src);
float bavector_NormalizeFast(V3d* dst, const V3d* src);

V3d* bavector_TransformPoints(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);
V3d* bavector_TransformVectors(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);
int32_t bavector_SetTransformHooks(TransformHook points, TransformHook vectors);

// The built-in transforms, also what a driver falls back to.
V3d* bavector_TransformPointsPlain(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);
V3d* bavector_TransformVectorsPlain(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);

// Vector module (0x401): builds the tables and installs the built-in hooks.
void* bavector_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* bavector_ModuleClose(void* instance, int32_t offset, int32_t size);

inline V3d v3d_Add(V3d a, V3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3d v3d_Sub(V3d a, V3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3d v3d_Scale(V3d a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float v3d_Dot(V3d a, V3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3d v3d_Cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
extern const int32_t bavector_GlobalsSize;
