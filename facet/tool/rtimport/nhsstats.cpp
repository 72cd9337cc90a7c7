#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// Within this of the plane a vertex counts as on it.
constexpr float onPlane = 0.001f;

// The bits set, one step each: a sector has few materials, and the processor's count is not
// assumed.
int32_t bitsSet(uint64_t bits) {
  int32_t n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
}

// The counts of one plane, polygon by polygon. They are kept here and written to the
// partition when it is finished; the first 64 materials are marked in bit sets, any past them
// counted in tables.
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
    if (tables_ != nullptr) bamemory_Free(tables_);
  }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  // Left, right and all counters of the materials past the bit sets, in one block; false when
  // memory runs out.
  bool Start() {
    if (numMaterials_ <= maskedMaterials) return true;
    const auto rest = static_cast<size_t>(numMaterials_ - maskedMaterials);
    tables_ = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * 3 * rest));
    if (tables_ == nullptr) return false;
    std::memset(tables_, 0, sizeof(int32_t) * 3 * rest);
    return true;
  }

  // One polygon: its corners' sides of the plane and of the overlap allowances (1 left,
  // 2 right, 3 both, 0 across), and how far it reaches past the plane each way.
  void Polygon(int32_t side, int32_t overlapSide, float above, float below, int32_t m) {
    ++sides_[side];  // lying in the plane (3) counts right
    if (side == 0) Across(above, below);
    if (overlapSide == 3) overlapSide = above < below ? 1 : 2;
    ++overlaps_[overlapSide];
    Material(m, overlapSide);
  }

  // Polygons by their extents against the plane at v: each as Polygon with the
  // sides and reach its lowest and highest corners give (a corner's distance from the plane grows
  // with its coordinate), the reach worked out only where it is read.
  void Extents(const PolygonExtent* xs, int32_t n, float v, float leftLimit, float rightLimit) {
    for (int32_t i = 0; i < n; ++i) {
      const PolygonExtent& x = xs[i];
      if (x.lo > x.hi) {
        Polygon(3, 3, 0.0f, 0.0f, x.materialIndex);
        continue;
      }
      const float top = x.hi - v;
      const float bottom = x.lo - v;
      const int32_t side = (top <= onPlane ? 1 : 0) + (bottom >= -onPlane ? 2 : 0);
      int32_t overlapSide = (top <= leftLimit ? 1 : 0) + (bottom >= rightLimit ? 2 : 0);
      ++sides_[side];
      if (side == 0 || overlapSide == 3) {
        const float above = top > 0.0f ? top : 0.0f;
        const float below = bottom < 0.0f ? -bottom : 0.0f;
        if (side == 0) Across(above, below);
        if (overlapSide == 3) overlapSide = above < below ? 1 : 2;
      }
      ++overlaps_[overlapSide];
      Material(x.materialIndex, overlapSide);
    }
  }

  // A polygon across the plane counts on the side it reaches less far past it.
  void Across(float above, float below) {
    if (above <= below) {
      ++cutLeft_;
      if (above > leftOverlap_) leftOverlap_ = above;
    } else if (below > rightOverlap_) {
      rightOverlap_ = below;
    }
  }

  // A polygon's material by the side of the allowances it reaches (across them, on both sides).
  void Material(int32_t m, int32_t overlapSide) {
    if (static_cast<uint32_t>(m) < static_cast<uint32_t>(maskedMaterials)) {
      masks_[overlapSide] |= uint64_t{1} << m;
    } else if (m >= maskedMaterials && m < numMaterials_) {
      const bool onLeft = overlapSide != 2, onRight = overlapSide != 1;
      const int32_t k = m - maskedMaterials, rest = numMaterials_ - maskedMaterials;
      tables_[k] += onLeft ? 1 : 0;
      tables_[rest + k] += onRight ? 1 : 0;
      ++tables_[2 * rest + k];
    }
  }

  // Polygons wholly left (right) of the plane and of its allowances, counted together.
  void Wholly(int32_t left, int32_t right) {
    whollyLeft_ += left;
    whollyRight_ += right;
  }

  void Finish() { Finish(nullptr, 0, 0); }

  // With the sides of polygons counted by Wholly: the first `left` of the sorted extents and
  // those from `right` on.
  void Finish(const SortedExtents* sorted, int32_t left, int32_t right) {
    const int32_t cutRight = sides_[0] - cutLeft_;
    p_.cutCount = sides_[0];
    p_.leftCount = sides_[1] + cutLeft_ + whollyLeft_;
    p_.rightCount = sides_[2] + sides_[3] + cutRight + whollyRight_;
    p_.overlapCutCount = overlaps_[0];
    p_.overlapLeftCount = overlaps_[1] + whollyLeft_;
    p_.overlapRightCount = overlaps_[2] + whollyRight_;
    p_.leftOverlap = leftOverlap_, p_.rightOverlap = rightOverlap_;
    uint64_t leftMask = masks_[0] | masks_[1], rightMask = masks_[0] | masks_[2];
    uint64_t allMask = masks_[0] | masks_[1] | masks_[2];
    const int32_t sortedMaterials = sorted != nullptr ? std::min(sorted->numMaterials, numMaterials_) : 0;
    for (int32_t m = 0; m < std::min(sortedMaterials, maskedMaterials); ++m) {
      const uint64_t bit = uint64_t{1} << m;
      leftMask |= sorted->firstByLo[m] < left ? bit : 0;
      rightMask |= sorted->lastByLo[m] >= right ? bit : 0;
      allMask |= sorted->firstByLo[m] < sorted->numPolygons ? bit : 0;
    }
    p_.leftMaterialCount = bitsSet(leftMask);
    p_.rightMaterialCount = bitsSet(rightMask);
    p_.sharedMaterialCount = bitsSet(leftMask & rightMask);
    p_.materialCount = bitsSet(allMask);
    const int32_t rest = numMaterials_ - maskedMaterials;
    for (int32_t m = maskedMaterials; m < numMaterials_; ++m) {
      const int32_t k = m - maskedMaterials;
      bool onLeft = tables_[k] != 0, onRight = tables_[rest + k] != 0, any = tables_[2 * rest + k] != 0;
      if (m < sortedMaterials) {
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
  static constexpr int32_t maskedMaterials = 64;
  Partition& p_;
  int32_t numMaterials_ = 0;
  int32_t sides_[4] = {};     // polygons by side: 0 across, 1 left, 2 right, 3 in the plane
  int32_t cutLeft_ = 0;       // those across that count left
  int32_t overlaps_[3] = {};  // by side of the allowances: 0 across, 1 left, 2 right
  int32_t whollyLeft_ = 0, whollyRight_ = 0;
  float leftOverlap_ = 0.0f, rightOverlap_ = 0.0f;
  uint64_t masks_[3] = {};  // the first 64 materials by side of the allowances, as overlaps_
  int32_t* tables_ = nullptr;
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
    if (!empty) {
      extents->leastLo = std::min(extents->leastLo, lo);
      extents->mostLo = std::max(extents->mostLo, lo);
    }
    lo = FLT_MAX, hi = -FLT_MAX;
    empty = true;
  }
  extents->numPolygons = n;
  extents->usable = finite ? 1 : 0;
  return 1;
}

namespace {

// The three axes' extents into arrays of `room` polygons each at `block`: the polygons' count, or
// -1 when the sector has more than that. Each corner read once for the three axes, each axis as
// nhsstats_MeasureExtents measures it: the three coordinates side by side in one vector, with
// std::min's and std::max's comparisons lane by lane.
int32_t measureAxes(const BuildSector* sector, PolygonExtent* block, int32_t room, PolygonExtents extents[3]) {
  typedef float Lanes __attribute__((vector_size(16)));
  static_assert(offsetof(WorldImportVertex, normal) == offsetof(WorldImportVertex, position) + 3 * sizeof(float));
  PolygonExtent* xs = block;
  PolygonExtent* ys = block + room;
  PolygonExtent* zs = block + 2 * static_cast<size_t>(room);
  const BoundaryEntry* entries = sector->boundaries;
  const int32_t numEntries = sector->numBoundaries;
  const Lanes none = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  Lanes lo = none, hi = -none;
  Lanes leastLo = none, mostLo = -none;
  // c - c is 0 for a number and NaN for an infinity or NaN, and a NaN stays in the sum.
  Lanes nonFinite = {};
  bool empty = true;
  int32_t n = 0;
  for (int32_t i = 0; i < numEntries; ++i) {
    const BoundaryEntry& e = entries[i];
    if (e.vertex != nullptr) {
      // The fourth lane is the normal's x, which no axis reads.
      Lanes c;
      std::memcpy(&c, reinterpret_cast<const unsigned char*>(e.vertex) + offsetof(WorldImportVertex, position), sizeof c);
      nonFinite += c - c;
      lo = c < lo ? c : lo;
      hi = hi < c ? c : hi;
      empty = false;
      continue;
    }
    if (n == room) return -1;
    const int32_t m = e.materialIndex;
    if (empty) {
      xs[n] = ys[n] = zs[n] = PolygonExtent{1.0f, 0.0f, m};
    } else {
      // Each axis's low and high side by side, stored as a pair.
      static_assert(offsetof(PolygonExtent, lo) == 0 && offsetof(PolygonExtent, hi) == sizeof(float));
      const Lanes xy = __builtin_shufflevector(lo, hi, 0, 4, 1, 5);
      const Lanes zw = __builtin_shufflevector(lo, hi, 2, 6, 3, 7);
      std::memcpy(&xs[n], &xy, 2 * sizeof(float));
      std::memcpy(&ys[n], reinterpret_cast<const float*>(&xy) + 2, 2 * sizeof(float));
      std::memcpy(&zs[n], &zw, 2 * sizeof(float));
      xs[n].materialIndex = ys[n].materialIndex = zs[n].materialIndex = m;
      leastLo = lo < leastLo ? lo : leastLo;
      mostLo = mostLo < lo ? lo : mostLo;
    }
    ++n;
    lo = none, hi = -none;
    empty = true;
  }
  for (int32_t axis = 0; axis < 3; ++axis) {
    extents[axis].polygons = block + axis * static_cast<size_t>(room);
    extents[axis].numPolygons = n;
    extents[axis].usable = nonFinite[axis] == 0.0f ? 1 : 0;
    extents[axis].leastLo = leastLo[axis];
    extents[axis].mostLo = mostLo[axis];
  }
  return n;
}

}  // namespace

int32_t nhsstats_MeasureExtentsOfAxes(const BuildSector* sector, PolygonExtents extents[3], PolygonExtent* storage,
                                      int32_t storageRoom) {
  for (int32_t axis = 0; axis < 3; ++axis) extents[axis] = {axis, 0, 1, nullptr};
  if (sector->numPolygons <= 0) return 1;
  // The sector's count sizes the arrays; should its terminators be more, they are counted and
  // measured again.
  int32_t room = sector->numPolygons;
  for (;;) {
    PolygonExtent* block = storage;
    if (storage == nullptr || int64_t{storageRoom} < 3 * int64_t{room}) {
      block = static_cast<PolygonExtent*>(nhs_ScratchTake(Scratch::extents, sizeof(PolygonExtent) * 3 * static_cast<size_t>(room)));
      if (block == nullptr) return 0;
    }
    const int32_t n = measureAxes(sector, block, room, extents);
    if (n > 0) return 1;
    if (block != storage) nhs_ScratchGiveBack(Scratch::extents, block);
    for (int32_t axis = 0; axis < 3; ++axis) extents[axis] = {axis, 0, 1, nullptr};
    if (n == 0) return 1;
    room = 0;
    for (int32_t i = 0; i < sector->numBoundaries; ++i) room += sector->boundaries[i].vertex == nullptr ? 1 : 0;
  }
}

void nhsstats_FreeExtents(PolygonExtents* extents) {
  if (extents->polygons != nullptr) bamemory_Free(extents->polygons);
  *extents = {};
}

void nhsstats_FreeExtentsOfAxes(PolygonExtents extents[3], const PolygonExtent* storage) {
  if (extents[0].polygons != storage) nhs_ScratchGiveBack(Scratch::extents, extents[0].polygons);
  for (int32_t axis = 0; axis < 3; ++axis) extents[axis] = {};
}

int32_t nhsstats_ComputeFromExtents(const BuildSector* sector, const PolygonExtents* extents, Partition* partition) {
  const float v = partition->value;
  Tally tally(sector, partition);
  if (!tally.Start()) return 0;
  const float leftLimit = partition->maxLeftValue - v;
  const float rightLimit = partition->minRightValue - v;
  tally.Extents(extents->polygons, extents->numPolygons, v, leftLimit, rightLimit);
  tally.Finish();
  return 1;
}

namespace {

// A float's bits as an unsigned key in the float's order: negative values' bits reversed, the
// sign of the others set. -0 comes just before +0.
uint32_t orderKey(float x) {
  const auto bits = std::bit_cast<uint32_t>(x);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The extents in the order of their lows, ties in the order given: a radix sort a byte at a time
// between `records` and `spare`, passing over a byte that every key shares. Where they end up.
PolygonExtent* sortByLo(PolygonExtent* records, PolygonExtent* spare, int32_t n) {
  uint32_t counts[4][256] = {};
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t key = orderKey(records[i].lo);
    ++counts[0][key & 0xffu];
    ++counts[1][(key >> 8) & 0xffu];
    ++counts[2][(key >> 16) & 0xffu];
    ++counts[3][key >> 24];
  }
  const uint32_t first = n > 0 ? orderKey(records[0].lo) : 0;
  for (int32_t pass = 0; pass < 4; ++pass) {
    const int32_t shift = 8 * pass;
    uint32_t* count = counts[pass];
    if (count[(first >> shift) & 0xffu] == static_cast<uint32_t>(n)) continue;
    uint32_t at = 0;
    for (int32_t b = 0; b < 256; ++b) {
      const uint32_t here = count[b];
      count[b] = at;
      at += here;
    }
    for (int32_t i = 0; i < n; ++i) spare[count[(orderKey(records[i].lo) >> shift) & 0xffu]++] = records[i];
    std::swap(records, spare);
  }
  return records;
}

}  // namespace

int32_t nhsstats_SortExtents(const BuildSector* sector, const PolygonExtents* extents, SortedExtents* sorted) {
  *sorted = {};
  const int32_t total = extents->numPolygons;
  const int32_t materials = sector->maxNumMaterials > 0 ? sector->maxNumMaterials : 0;
  // The polygons, those with corners from the front and those without from the back; room for
  // the sort's other half, the reaches and the materials' places.
  const size_t bytes = (2 * sizeof(PolygonExtent) + sizeof(float)) * static_cast<size_t>(total) +
                       sizeof(int32_t) * 2 * static_cast<size_t>(materials);
  void* block = nhs_ScratchTake(Scratch::sortedExtents, bytes > 0 ? bytes : 1);
  if (block == nullptr) return 0;
  auto* withCorners = static_cast<PolygonExtent*>(block);
  PolygonExtent* spare = withCorners + total;
  auto* reach = reinterpret_cast<float*>(spare + total);
  auto* firstByLo = reinterpret_cast<int32_t*>(reach + total);
  int32_t* lastByLo = firstByLo + materials;
  int32_t n = 0, back = total;
  for (int32_t i = 0; i < total; ++i) {
    const PolygonExtent& x = extents->polygons[i];
    if (x.lo <= x.hi) {
      withCorners[n++] = x;
    } else {
      withCorners[--back] = x;
    }
  }
  const int32_t empty = total - n;
  PolygonExtent* emptyOnes = withCorners + n;
  // The order stays in whichever half the sort left it.
  PolygonExtent* byLo = sortByLo(withCorners, spare, n);
  std::fill(firstByLo, firstByLo + materials, n);
  std::fill(lastByLo, lastByLo + materials, -1);
  float highest = -FLT_MAX;
  for (int32_t i = 0; i < n; ++i) {
    reach[i] = highest = std::max(highest, byLo[i].hi);
    const int32_t m = byLo[i].materialIndex;
    if (static_cast<uint32_t>(m) >= static_cast<uint32_t>(materials)) continue;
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
  tally.Extents(byLo + left, right - left, v, leftLimit, rightLimit);
  tally.Extents(sorted->empty, sorted->numEmpty, v, leftLimit, rightLimit);
  tally.Finish(sorted, left, right);
  return 1;
}
