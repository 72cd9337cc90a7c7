// Intersection toolkit: a segment, a sphere and an axis-aligned box, each
// against one triangle given by its corners. Nothing is allocated or kept.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"

// The box of the box test: minimum corner, then maximum corner.
struct IntersectionBox {
  V3d min;
  V3d max;
};

// Single-sided: a triangle hit from behind, or a segment parallel to its plane,
// misses. On a hit, *distance is the fraction of the delta where it lies
// (0 at the start, 1 at the end). 1 on a hit, 0 otherwise.
int32_t rtintsec_LineTriangle(const V3d* lineStart, const V3d* lineDelta, const V3d* v0, const V3d* v1, const V3d* v2,
                              float* distance);

// 1 when the sphere touches the triangle. Whenever the plane test passes,
// *normal is the triangle's unit normal ((v1 - v0) x (v2 - v0)) and *distance the
// signed distance of the centre from the plane, positive on the normal's side.
int32_t rtintsec_SphereTriangle(const Sphere* sphere, const V3d* v0, const V3d* v1, const V3d* v2, V3d* normal,
                                float* distance);

// 1 when the box and the triangle overlap (either side of the triangle).
int32_t rtintsec_BoxTriangle(const IntersectionBox* box, const V3d* v0, const V3d* v1, const V3d* v2);
