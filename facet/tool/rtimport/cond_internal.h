// What the conditioning steps share: moving a sector's vertex array, and the
// ownership of the user data of vertices and polygons they copy or drop.
#pragma once

#include "facet/tool/rtimport/nhsbuild.h"

// Resizes the vertex array to `count` records and repoints every entry; new records
// are not set. False, with the error recorded and the sector unchanged, when memory
// runs out.
bool nhscond_ResizeVertices(BuildSector* sector, int32_t count);

// 1 when every polygon is a triangle: three vertex entries and a terminator.
bool nhscond_IsTriangleSector(const BuildSector* sector);

// Entries whose polygon has two corners on one vertex.
inline bool nhscond_IsDegenerate(const BoundaryEntry* triangle) {
  return triangle[0].vertex == triangle[1].vertex || triangle[1].vertex == triangle[2].vertex ||
         triangle[2].vertex == triangle[0].vertex;
}

// A dropped vertex's or polygon's user data goes through the destroy callbacks; a
// copied vertex clones its source's when a clone callback exists, else shares it.
void nhscond_ReleaseVertexData(WorldImportVertex* vertex);
void nhscond_ReleasePolygonData(BoundaryEntry* terminator);
void nhscond_CloneVertexData(WorldImportVertex* copy, WorldImportVertex* source);

// Floats in ascending order with every NaN after the numbers, so that sorting stays
// well defined on any input: -1, 0 or 1.
inline int32_t nhscond_Order(float a, float b) {
  if (a < b) return -1;
  if (b < a) return 1;
  const bool nanA = a != a, nanB = b != b;
  return nanA == nanB ? 0 : nanA ? 1 : -1;
}
