#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// Within this of the plane a vertex counts as on it.
constexpr float onPlane = 0.001f;

// The counts of one plane, polygon by polygon, into the partition and the material tables.
class Tally {
 public:
  Tally(const BuildSector* sector, Partition* partition) : p_(*partition) {
    const int32_t axis = nhs_AxisIndex(partition->type);
    const float v = partition->value;
    const float f = nhs_Toolkit().parameters.overlapFraction;
    p_.maxLeftValue = v + (nhs_Component(sector->boundingBox.sup, axis) - v) * f;
    p_.minRightValue = v - (v - nhs_Component(sector->boundingBox.inf, axis)) * f;
    numMaterials_ = sector->maxNumMaterials > 0 ? sector->maxNumMaterials : 0;
    p_.cutCount = p_.leftCount = p_.rightCount = 0;
    p_.overlapCutCount = p_.overlapLeftCount = p_.overlapRightCount = 0;
    p_.leftMaterialCount = p_.rightMaterialCount = p_.sharedMaterialCount = p_.materialCount = 0;
    p_.leftOverlap = p_.rightOverlap = 0.0f;
  }
  ~Tally() {
    if (tables_ != local_) bamemory_Free(tables_);
  }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  // Left, right and all counters per material, in one block; false when memory runs out.
  bool Start() {
    if (numMaterials_ > localMaterials) {
      tables_ = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * 3 * static_cast<size_t>(numMaterials_)));
      if (tables_ == nullptr) return false;
    }
    std::memset(tables_, 0, sizeof(int32_t) * 3 * static_cast<size_t>(numMaterials_));
    return true;
  }

  // One polygon: its corners' sides of the plane and of the overlap allowances (1 left,
  // 2 right, 3 both, 0 across), and how far it reaches past the plane each way.
  void Polygon(int32_t side, int32_t overlapSide, float above, float below, int32_t m) {
    int32_t* leftTable = tables_;
    int32_t* rightTable = tables_ + numMaterials_;
    int32_t* allTable = tables_ + 2 * numMaterials_;
    const bool counted = m >= 0 && m < numMaterials_;
    if (side == 1) {
      ++p_.leftCount;
    } else if (side != 0) {
      ++p_.rightCount;  // lying in the plane counts right
    } else {
      ++p_.cutCount;
      if (above <= below) {
        ++p_.leftCount;
        if (above > p_.leftOverlap) p_.leftOverlap = above;
      } else {
        ++p_.rightCount;
        if (below > p_.rightOverlap) p_.rightOverlap = below;
      }
    }
    if (counted) ++allTable[m];
    if (overlapSide == 3) overlapSide = above < below ? 1 : 2;
    if (overlapSide == 1) {
      ++p_.overlapLeftCount;
      if (counted) ++leftTable[m];
    } else if (overlapSide == 2) {
      ++p_.overlapRightCount;
      if (counted) ++rightTable[m];
    } else {
      ++p_.overlapCutCount;
      if (counted) ++leftTable[m], ++rightTable[m];
    }
  }

  // Polygons wholly left (right) of the plane and of its allowances, counted together.
  void Wholly(int32_t left, int32_t right) {
    p_.leftCount += left;
    p_.overlapLeftCount += left;
    p_.rightCount += right;
    p_.overlapRightCount += right;
  }

  void Finish() { Finish(nullptr, 0, 0); }

  // With the sides of polygons counted by Wholly: the first `left` of the sorted extents and
  // those from `right` on.
  void Finish(const SortedExtents* sorted, int32_t left, int32_t right) {
    const int32_t* leftTable = tables_;
    const int32_t* rightTable = tables_ + numMaterials_;
    const int32_t* allTable = tables_ + 2 * numMaterials_;
    for (int32_t m = 0; m < numMaterials_; ++m) {
      bool onLeft = leftTable[m] != 0, onRight = rightTable[m] != 0, any = allTable[m] != 0;
      if (sorted != nullptr && m < sorted->numMaterials) {
        onLeft = onLeft || sorted->firstByLo[m] < left;
        onRight = onRight || sorted->lastByLo[m] >= right;
        any = any || sorted->firstByLo[m] < sorted->numPolygons;
      }
      if (onLeft) ++p_.leftMaterialCount;
      if (onRight) ++p_.rightMaterialCount;
      if (onLeft && onRight) ++p_.sharedMaterialCount;
      if (any) ++p_.materialCount;
    }
  }

 private:
  // Every candidate plane is measured: a few materials need no allocation.
  static constexpr int32_t localMaterials = 64;
  Partition& p_;
  int32_t numMaterials_ = 0;
  int32_t local_[3 * localMaterials];
  int32_t* tables_ = local_;
};

}  // namespace

int32_t nhsstats_ComputePartitionStatistics(BuildSector* sector, Partition* partition) {
  const int32_t axis = nhs_AxisIndex(partition->type);
  const float v = partition->value;
  Tally tally(sector, partition);
  const float maxLeft = partition->maxLeftValue;
  const float minRight = partition->minRightValue;
  auto sideOf = [&](float d) { return (d <= onPlane ? 1 : 0) + (d >= -onPlane ? 2 : 0); };
  auto overlapSideOf = [&](float d) { return (d <= maxLeft - v ? 1 : 0) + (d >= minRight - v ? 2 : 0); };
  // A sector that shares its vertices leaves their flags alone: each corner's are worked
  // out where it is met.
  const bool shared = nhs_SharesVertices(sector);
  for (int32_t i = 0; !shared && i < sector->numVertices; ++i) {
    WorldImportVertex& vertex = sector->vertices[i];
    const float d = nhs_Component(vertex.position, axis) - v;
    vertex.scratch0 = sideOf(d);
    vertex.scratch1 = overlapSideOf(d);
  }
  if (!tally.Start()) return 0;

  int32_t side = 3, overlapSide = 3;
  float above = 0.0f, below = 0.0f;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    const BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) {
      const float d = nhs_Component(e.vertex->position, axis) - v;
      side &= shared ? sideOf(d) : e.vertex->scratch0;
      overlapSide &= shared ? overlapSideOf(d) : e.vertex->scratch1;
      if (d >= 0.0f) {
        if (d > above) above = d;
      } else if (-d > below) {
        below = -d;
      }
      continue;
    }
    tally.Polygon(side, overlapSide, above, below, e.materialIndex);
    side = overlapSide = 3;
    above = below = 0.0f;
  }
  tally.Finish();
  return 1;
}

int32_t nhsstats_MeasureExtents(const BuildSector* sector, int32_t axis, PolygonExtents* extents) {
  *extents = {axis, 0, 1, nullptr};
  if (sector->numPolygons <= 0) return 1;
  // Terminators are counted on the way: a sector's count is not trusted for the size.
  int32_t room = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) room += sector->boundaries[i].vertex == nullptr ? 1 : 0;
  if (room == 0) return 1;
  extents->polygons = static_cast<PolygonExtent*>(nhs_Malloc(sizeof(PolygonExtent) * static_cast<size_t>(room)));
  if (extents->polygons == nullptr) return 0;
  float lo = FLT_MAX, hi = -FLT_MAX;
  bool empty = true, finite = true;
  int32_t n = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    const BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) {
      const float c = nhs_Component(e.vertex->position, axis);
      finite = finite && std::isfinite(c);
      lo = std::min(lo, c);
      hi = std::max(hi, c);
      empty = false;
      continue;
    }
    extents->polygons[n++] = empty ? PolygonExtent{1.0f, 0.0f, e.materialIndex} : PolygonExtent{lo, hi, e.materialIndex};
    lo = FLT_MAX, hi = -FLT_MAX;
    empty = true;
  }
  extents->numPolygons = n;
  extents->usable = finite ? 1 : 0;
  return 1;
}

int32_t nhsstats_MeasureExtentsOfAxes(const BuildSector* sector, PolygonExtents extents[3], PolygonExtent* storage,
                                      int32_t storageRoom) {
  for (int32_t axis = 0; axis < 3; ++axis) extents[axis] = {axis, 0, 1, nullptr};
  if (sector->numPolygons <= 0) return 1;
  int32_t room = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) room += sector->boundaries[i].vertex == nullptr ? 1 : 0;
  if (room == 0) return 1;
  PolygonExtent* block = storage;
  if (storage == nullptr || int64_t{storageRoom} < 3 * int64_t{room}) {
    block = static_cast<PolygonExtent*>(nhs_ScratchTake(Scratch::extents, sizeof(PolygonExtent) * 3 * static_cast<size_t>(room)));
    if (block == nullptr) return 0;
  }
  for (int32_t axis = 0; axis < 3; ++axis) extents[axis].polygons = block + axis * room;
  // Each corner read once for the three axes, each axis as nhsstats_MeasureExtents measures it.
  // The arrays are held in locals: the stores into them could otherwise be the corners' own.
  PolygonExtent* xs = block;
  PolygonExtent* ys = block + room;
  PolygonExtent* zs = block + 2 * static_cast<size_t>(room);
  const BoundaryEntry* entries = sector->boundaries;
  const int32_t numEntries = sector->numBoundaries;
  float loX = FLT_MAX, loY = FLT_MAX, loZ = FLT_MAX, hiX = -FLT_MAX, hiY = -FLT_MAX, hiZ = -FLT_MAX;
  // c - c is 0 for a number and NaN for an infinity or NaN, and a NaN stays in the sum.
  float nonFiniteX = 0.0f, nonFiniteY = 0.0f, nonFiniteZ = 0.0f;
  bool empty = true;
  int32_t n = 0;
  for (int32_t i = 0; i < numEntries; ++i) {
    const BoundaryEntry& e = entries[i];
    if (e.vertex != nullptr) {
      const V3d c = e.vertex->position;
      nonFiniteX += c.x - c.x;
      nonFiniteY += c.y - c.y;
      nonFiniteZ += c.z - c.z;
      loX = std::min(loX, c.x), loY = std::min(loY, c.y), loZ = std::min(loZ, c.z);
      hiX = std::max(hiX, c.x), hiY = std::max(hiY, c.y), hiZ = std::max(hiZ, c.z);
      empty = false;
      continue;
    }
    const int32_t m = e.materialIndex;
    if (empty) {
      xs[n] = ys[n] = zs[n] = PolygonExtent{1.0f, 0.0f, m};
    } else {
      xs[n] = {loX, hiX, m};
      ys[n] = {loY, hiY, m};
      zs[n] = {loZ, hiZ, m};
    }
    ++n;
    loX = loY = loZ = FLT_MAX;
    hiX = hiY = hiZ = -FLT_MAX;
    empty = true;
  }
  const bool finite[3] = {nonFiniteX == 0.0f, nonFiniteY == 0.0f, nonFiniteZ == 0.0f};
  for (int32_t axis = 0; axis < 3; ++axis) {
    extents[axis].numPolygons = n;
    extents[axis].usable = finite[axis] ? 1 : 0;
  }
  return 1;
}

void nhsstats_FreeExtents(PolygonExtents* extents) {
  if (extents->polygons != nullptr) bamemory_Free(extents->polygons);
  *extents = {};
}

void nhsstats_FreeExtentsOfAxes(PolygonExtents extents[3], const PolygonExtent* storage) {
  if (extents[0].polygons != storage) nhs_ScratchGiveBack(Scratch::extents, extents[0].polygons);
  for (int32_t axis = 0; axis < 3; ++axis) extents[axis] = {};
}

namespace {

// One polygon by its extent. A corner's distance from the plane grows with its coordinate,
// so a polygon's nearest and farthest corners on each side are its lowest and highest.
void tallyExtent(Tally& tally, const PolygonExtent& x, float v, float leftLimit, float rightLimit) {
  if (x.lo > x.hi) {
    tally.Polygon(3, 3, 0.0f, 0.0f, x.materialIndex);
    return;
  }
  const float top = x.hi - v;
  const float bottom = x.lo - v;
  const int32_t side = (top <= onPlane ? 1 : 0) + (bottom >= -onPlane ? 2 : 0);
  const int32_t overlapSide = (top <= leftLimit ? 1 : 0) + (bottom >= rightLimit ? 2 : 0);
  const float above = top > 0.0f ? top : 0.0f;
  const float below = bottom < 0.0f ? -bottom : 0.0f;
  tally.Polygon(side, overlapSide, above, below, x.materialIndex);
}

}  // namespace

int32_t nhsstats_ComputeFromExtents(const BuildSector* sector, const PolygonExtents* extents, Partition* partition) {
  const float v = partition->value;
  Tally tally(sector, partition);
  if (!tally.Start()) return 0;
  const float leftLimit = partition->maxLeftValue - v;
  const float rightLimit = partition->minRightValue - v;
  for (int32_t i = 0; i < extents->numPolygons; ++i) tallyExtent(tally, extents->polygons[i], v, leftLimit, rightLimit);
  tally.Finish();
  return 1;
}

int32_t nhsstats_SortExtents(const BuildSector* sector, const PolygonExtents* extents, SortedExtents* sorted) {
  *sorted = {};
  int32_t n = 0;
  for (int32_t i = 0; i < extents->numPolygons; ++i) n += extents->polygons[i].lo <= extents->polygons[i].hi ? 1 : 0;
  const int32_t empty = extents->numPolygons - n;
  const int32_t materials = sector->maxNumMaterials > 0 ? sector->maxNumMaterials : 0;
  const size_t bytes = sizeof(PolygonExtent) * static_cast<size_t>(extents->numPolygons) +
                       sizeof(float) * static_cast<size_t>(n) + sizeof(int32_t) * 2 * static_cast<size_t>(materials);
  void* block = nhs_ScratchTake(Scratch::sortedExtents, bytes > 0 ? bytes : 1);
  if (block == nullptr) return 0;
  auto* byLo = static_cast<PolygonExtent*>(block);
  PolygonExtent* emptyOnes = byLo + n;
  auto* reach = reinterpret_cast<float*>(emptyOnes + empty);
  auto* firstByLo = reinterpret_cast<int32_t*>(reach + n);
  int32_t* lastByLo = firstByLo + materials;
  int32_t k = 0, e = 0;
  for (int32_t i = 0; i < extents->numPolygons; ++i) {
    const PolygonExtent& x = extents->polygons[i];
    if (x.lo <= x.hi) {
      byLo[k++] = x;
    } else {
      emptyOnes[e++] = x;
    }
  }
  std::sort(byLo, byLo + n, [](const PolygonExtent& a, const PolygonExtent& b) { return a.lo < b.lo; });
  float highest = -FLT_MAX;
  for (int32_t i = 0; i < n; ++i) reach[i] = highest = std::max(highest, byLo[i].hi);
  std::fill(firstByLo, firstByLo + materials, n);
  std::fill(lastByLo, lastByLo + materials, -1);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = byLo[i].materialIndex;
    if (m < 0 || m >= materials) continue;
    if (firstByLo[m] == n) firstByLo[m] = i;
    lastByLo[m] = i;
  }
  *sorted = {n, byLo, reach, empty, emptyOnes, materials, firstByLo, lastByLo, block};
  return 1;
}

void nhsstats_FreeSortedExtents(SortedExtents* sorted) {
  nhs_ScratchGiveBack(Scratch::sortedExtents, sorted->block);
  *sorted = {};
}

int32_t nhsstats_ComputeFromSortedExtents(const BuildSector* sector, const SortedExtents* sorted,
                                          Partition* partition) {
  const float v = partition->value;
  Tally tally(sector, partition);
  if (!tally.Start()) return 0;
  const float leftLimit = partition->maxLeftValue - v;
  const float rightLimit = partition->minRightValue - v;
  // Wholly left: every corner below the plane's thousandth and both allowances. Wholly right:
  // every corner past them. Each test only grows (shrinks) with the coordinate, so the first
  // holds for every polygon of a run at the start whose highest hi passes it, and the second
  // for a run at the end.
  auto whollyLeft = [&](float hi) {
    const float top = hi - v;
    return top < -onPlane && top <= onPlane && top <= leftLimit && top < rightLimit;
  };
  auto whollyRight = [&](float lo) {
    const float bottom = lo - v;
    return bottom > onPlane && bottom > leftLimit && bottom >= -onPlane && bottom >= rightLimit;
  };
  const int32_t n = sorted->numPolygons;
  const PolygonExtent* byLo = sorted->byLo;
  const auto right = static_cast<int32_t>(
      std::partition_point(byLo, byLo + n, [&](const PolygonExtent& x) { return !whollyRight(x.lo); }) - byLo);
  const auto left = static_cast<int32_t>(
      std::partition_point(sorted->reachByLo, sorted->reachByLo + right, [&](float hi) { return whollyLeft(hi); }) -
      sorted->reachByLo);
  tally.Wholly(left, n - right);
  for (int32_t i = left; i < right; ++i) tallyExtent(tally, byLo[i], v, leftLimit, rightLimit);
  for (int32_t i = 0; i < sorted->numEmpty; ++i) tallyExtent(tally, sorted->empty[i], v, leftLimit, rightLimit);
  tally.Finish(sorted, left, right);
  return 1;
}
