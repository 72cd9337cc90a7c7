#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// Within this of the plane a vertex counts as on it.
constexpr float onPlane = 0.001f;

}  // namespace

int32_t nhsstats_ComputePartitionStatistics(BuildSector* sector, Partition* partition) {
  const int32_t axis = nhs_AxisIndex(partition->type);
  const float v = partition->value;
  const float f = nhs_Toolkit().parameters.overlapFraction;
  const float maxLeft = v + (nhs_Component(sector->boundingBox.sup, axis) - v) * f;
  const float minRight = v - (v - nhs_Component(sector->boundingBox.inf, axis)) * f;

  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& vertex = sector->vertices[i];
    const float d = nhs_Component(vertex.position, axis) - v;
    vertex.scratch0 = (d <= onPlane ? 1 : 0) + (d >= -onPlane ? 2 : 0);
    vertex.scratch1 = (d <= maxLeft - v ? 1 : 0) + (d >= minRight - v ? 2 : 0);
  }

  // Left, right and all counters per material, in one block.
  const int32_t numMaterials = sector->maxNumMaterials > 0 ? sector->maxNumMaterials : 0;
  // Every candidate plane is measured: a few materials need no allocation.
  constexpr int32_t localMaterials = 64;
  int32_t local[3 * localMaterials];
  int32_t* tables = local;
  if (numMaterials > localMaterials) {
    tables = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * 3 * static_cast<size_t>(numMaterials)));
    if (tables == nullptr) return 0;
  }
  std::memset(tables, 0, sizeof(int32_t) * 3 * static_cast<size_t>(numMaterials));
  int32_t* leftTable = tables;
  int32_t* rightTable = tables + numMaterials;
  int32_t* allTable = tables + 2 * numMaterials;

  Partition& p = *partition;
  p.maxLeftValue = maxLeft;
  p.minRightValue = minRight;
  p.cutCount = p.leftCount = p.rightCount = 0;
  p.overlapCutCount = p.overlapLeftCount = p.overlapRightCount = 0;
  p.leftMaterialCount = p.rightMaterialCount = p.sharedMaterialCount = p.materialCount = 0;
  p.leftOverlap = p.rightOverlap = 0.0f;

  int32_t side = 3, overlapSide = 3;
  float above = 0.0f, below = 0.0f;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    const BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) {
      side &= e.vertex->scratch0;
      overlapSide &= e.vertex->scratch1;
      const float d = nhs_Component(e.vertex->position, axis) - v;
      if (d >= 0.0f) {
        if (d > above) above = d;
      } else if (-d > below) {
        below = -d;
      }
      continue;
    }
    const int32_t m = e.materialIndex;
    const bool counted = m >= 0 && m < numMaterials;
    if (side == 1) {
      ++p.leftCount;
    } else if (side != 0) {
      ++p.rightCount;  // lying in the plane counts right
    } else {
      ++p.cutCount;
      if (above <= below) {
        ++p.leftCount;
        if (above > p.leftOverlap) p.leftOverlap = above;
      } else {
        ++p.rightCount;
        if (below > p.rightOverlap) p.rightOverlap = below;
      }
    }
    if (counted) ++allTable[m];
    if (overlapSide == 3) overlapSide = above < below ? 1 : 2;
    if (overlapSide == 1) {
      ++p.overlapLeftCount;
      if (counted) ++leftTable[m];
    } else if (overlapSide == 2) {
      ++p.overlapRightCount;
      if (counted) ++rightTable[m];
    } else {
      ++p.overlapCutCount;
      if (counted) ++leftTable[m], ++rightTable[m];
    }
    side = overlapSide = 3;
    above = below = 0.0f;
  }

  for (int32_t m = 0; m < numMaterials; ++m) {
    if (leftTable[m] != 0) ++p.leftMaterialCount;
    if (rightTable[m] != 0) ++p.rightMaterialCount;
    if (leftTable[m] != 0 && rightTable[m] != 0) ++p.sharedMaterialCount;
    if (allTable[m] != 0) ++p.materialCount;
  }
  if (tables != local) bamemory_Free(tables);
  return 1;
}
