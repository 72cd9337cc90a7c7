// Processor features and the driver's transform and multiply routines,
// installed into the engine when the device finishes starting.
#pragma once

#include "facet/core/batypes.h"

int32_t cpuext_HasMMX();
int32_t cpuext_HasSSE();
// Feature bits of CPUID leaf 1 (EDX) as the probes read them, for a given EDX word.
int32_t cpuext_MMXFromFeatures(uint32_t edx);
int32_t cpuext_SSEFromFeatures(uint32_t edx);

void fccseg_SetSinglePrecision();
void fccseg_RestorePrecision();
void fccseg_ForceSinglePrecision();
// The flush-to-zero switch of the start and stop steps.
void fccseg_SetFlushToZero(int32_t on);

V3d* fccseg_TransformPoints(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);
V3d* fccseg_TransformVectors(V3d* dst, const V3d* src, int32_t count, const Matrix* matrix);
void fccseg_MatrixMultiply(Matrix* dst, const Matrix* a, const Matrix* b);
void fccseg_MatrixMultiplyLoop(Matrix* dst, const Matrix* a, const Matrix* b);
