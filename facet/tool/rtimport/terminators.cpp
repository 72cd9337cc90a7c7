/*
 * Stopping tests for the sector split, each answering 1 when the sector meets it and 0 otherwise.
 * Data carries the threshold in whatever type the test reads.
 */
#include <cmath>

#include "facet/tool/rtimport/nhsbuild.h"

// Fails on the first limit exceeded: the vertex count, the polygon count, the triangle count
// against both the parameter and the sector cap, then the extent on each axis.
int32_t nhssplit_SectorWithinLimits(BuildSector* sector, int32_t*, void*) {
  const WorldImportParameters& p = nhs_Toolkit().parameters;
  // A world sector counts its vertices and triangles in 16 bits.
  if (sector->numVertices > SECTOR_MAX_VERTICES) return 0;
  if (sector->numPolygons > p.maxPolygonsPerSector) return 0;
  const int32_t triangles = nhsutil_TriangleCount(sector);
  if (triangles > p.maxPolygonsPerSector || triangles > SECTOR_MAX_TRIANGLES) return 0;
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (nhs_Extent(sector->boundingBox, axis) > p.maxSectorExtent) return 0;
  }
  return 1;
}

// Always 0.
int32_t nhssplit_DefaultTerminator(BuildSector*, int32_t*, void*) { return 0; }

int32_t nhssplit_VertexLimitTerminator(BuildSector* sector, int32_t*, void*) {
  return sector->numVertices <= 65536 ? 1 : 0;
}

// Data must point at an int32 depth limit, and the test gives 1 at or beyond that limit.
int32_t nhssplit_DepthTerminator(BuildSector*, int32_t* depth, void* data) {
  return *depth >= *static_cast<const int32_t*>(data) ? 1 : 0;
}

// Data points at one float. An extent equal to it still passes, unlike the axis-size test, which
// needs each extent strictly below its component and fails on NaN.
int32_t nhssplit_SizeTerminator(BuildSector* sector, int32_t*, void* data) {
  const float size = *static_cast<const float*>(data);
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (nhs_Extent(sector->boundingBox, axis) > size) return 0;
  }
  return 1;
}

int32_t nhssplit_AxisSizeTerminator(BuildSector* sector, int32_t*, void* data) {
  const V3d& size = *static_cast<const V3d*>(data);
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (!(nhs_Extent(sector->boundingBox, axis) < nhs_Component(size, axis))) return 0;
  }
  return 1;
}

// Data: h0, h1, size, minimum factor, exponent. Sectors higher up may be larger.
int32_t nhssplit_HeightScaledSizeTerminator(BuildSector* sector, int32_t*, void* data) {
  const float* d = static_cast<const float*>(data);
  // Example: with h0 0, h1 100, size 10, minimum 0.5 and exponent 1, a box bottom at y 50 gives t
  // 0.5 and size 5. That sector stops below 10 across x and z and below 5 in y. At y 20 the factor
  // 0.2 is raised to the minimum of 0.5. A NaN power also falls to the minimum.
  const float t = (sector->boundingBox.inf.y - d[0]) / (d[1] - d[0]);
  const float scaled = std::pow(t, d[4]);
  const float size = d[2] * (scaled > d[3] ? scaled : d[3]);
  return nhs_Extent(sector->boundingBox, 0) < 2 * size && nhs_Extent(sector->boundingBox, 1) < size &&
                 nhs_Extent(sector->boundingBox, 2) < 2 * size
             ? 1
             : 0;
}
