/*
 * Partition-selection schemes for the sector build. Cost functions score a candidate plane, and
 * enumerators propose one candidate per call. Selectors combine them through a shared search that
 * runs an enumerator, computes each candidate's statistics, costs it, and keeps the cheapest one
 * the guide check allows. Enumerators keep their position in the caller's counter, which starts at
 * 0, and return 0 when they run out. Costs answer FLT_MAX to reject a candidate, lower is better,
 * and several are negated so that more area or extent wins. The material-box enumerator and the
 * cached selector keep box lists in the shared toolkit between calls.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtimport/scheme_internal.h"

namespace {

// Distance within which a corner coordinate counts as lying on the plane, used by the coplanar
// area cost and the coplanar polygon enumerator.
constexpr float coplanarTolerance = 0.0001f;

int32_t axisOf(const Partition* p) { return nhs_AxisIndex(p->type); }

// Triangle area from its side lengths by Heron's formula, in double. For a degenerate triangle,
// rounding can push the product slightly below zero, and that gives 0 instead of a NaN. Example:
// sides 3, 4, 5 give s = 6 and q = 6*3*2*1 = 36, so the area is 6.
double heron(const V3d& a, const V3d& b, const V3d& c) {
  auto length = [](const V3d& p, const V3d& q) {
    const double dx = double{p.x} - q.x, dy = double{p.y} - q.y, dz = double{p.z} - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  const double x = length(a, b), y = length(b, c), z = length(c, a);
  const double s = (x + y + z) / 2;
  const double q = s * (s - x) * (s - y) * (s - z);
  return q > 0 ? std::sqrt(q) : 0.0;
}

// Calls f(first entry, vertex count, terminator) for every polygon of the sector.
template <typename F>
void forEachPolygon(const BuildSector* sector, F f) {
  // Each entry with a null vertex ends a polygon, so the count is the number of entries since the
  // previous terminator. Entries after the last terminator are never visited.
  int32_t start = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    f(sector->boundaries + start, i - start, sector->boundaries[i]);
    start = i + 1;
  }
}

// The position of the n-th polygon with at least three corners, or null past the last.
const BoundaryEntry* polygonAt(const BuildSector* sector, int32_t n) {
  // Polygons with fewer than three entries are passed over without being counted, so n indexes
  // only the usable ones. Each call rescans from the start.
  int32_t start = 0, seen = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    if (i - start >= 3 && seen++ == n) return sector->boundaries + start;
    start = i + 1;
  }
  return nullptr;
}

// An enumerator's answer: the candidate written.
int32_t propose(Partition* partition, int32_t type, float value) {
  partition->type = type;
  partition->value = value;
  return 1;
}

// Null data means a weight of 1.
float weightOf(const void* data) { return data != nullptr ? *static_cast<const float*>(data) : 1.0f; }

// The lowest cost over an enumerator's candidates, statistics computed for each, that
// the guide check lets pass; ties go to the lower tie-break, then to the earlier.
template <typename Cost, typename TieBreak>
float search(BuildSector* sector, int32_t* depth, Partition* partition, WorldImportPartitionEnumerator enumerate,
             void* data, Cost cost, TieBreak tieBreak) {
  // The enumerator fills candidate and advances counter from 0 on each call. Only a candidate that
  // would improve on the best reaches the guide check, because the && order skips the check for
  // the rest.
  float best = FLT_MAX, bestTie = FLT_MAX;
  bool kept = false;
  Partition candidate = {};
  int32_t counter = 0;
  while (enumerate(sector, depth, &candidate, data, &counter)) {
    // Candidates whose statistics cannot be had are dropped before costing, so cost functions may
    // rely on the counts.
    if (!nhsstats_ComputePartitionStatistics(sector, &candidate)) continue;
    const float c = cost(&candidate);
    // Rejects FLT_MAX and NaN alike.
    if (!(c < FLT_MAX)) continue;
    const float t = tieBreak(&candidate);
    // Because both comparisons are strict, equal cost with an equal tie-break keeps the earlier
    // candidate.
    if ((c < best || (c == best && t < bestTie)) && nhs_GuideAllows(sector, depth, candidate.type, candidate.value)) {
      best = c, bestTie = t, *partition = candidate, kept = true;
    }
  }
  if (!kept) return FLT_MAX;
  // The kept partition's plane and statistics are filled again, and best is returned unless the
  // statistics fail at this point.
  return nhs_TakeCandidate(sector, partition, axisOf(partition), partition->value, best);
}

float noTie(const Partition*) { return 0.0f; }

// A list of the boxes of each material's polygons.
ImportBoxList* materialBoxes(const BuildSector* sector) {
  // Makes one box per material index that has polygons, from the corners of polygons whose
  // terminator carries that index. Materials with no polygons add no box, so list positions need
  // not match material indices. A failed grow ends the loop and returns the boxes gathered so far.
  ImportBoxList* list = rtimport_BoxListCreate();
  if (list == nullptr) return nullptr;
  for (int32_t m = 0; m < sector->maxNumMaterials; ++m) {
    bool found = false;
    BoundingBox box = {};
    forEachPolygon(sector, [&](const BoundaryEntry* first, int32_t count, const BoundaryEntry& end) {
      if (end.materialIndex != m) return;
      for (int32_t k = 0; k < count; ++k) {
        if (!found) {
          babbox_Initialize(&box, &first[k].vertex->position);
          found = true;
        } else {
          babbox_AddPoint(&box, &first[k].vertex->position);
        }
      }
    });
    if (!found) continue;
    if (rtimport_BoxListGrow(list, 1) == nullptr) break;
    list->boxes[list->numBoxes - 1] = box;
  }
  return list;
}

}  // namespace

float nhsscheme_CutCountCost(BuildSector*, int32_t*, Partition* p, void*) { return static_cast<float>(p->cutCount); }

// Gives 0 for a plane at the centre of the sector's box on its axis, rising to 1 at a face.
// Example: box 0 to 10 with the plane at 2.5 gives a = 2.5, b = 7.5, 7.5/10 = 0.75, so the cost is
// 2*(0.75-0.5) = 0.5. A flat box or a NaN sum gives FLT_MAX.
float nhsscheme_SpaceBalanceCost(BuildSector* sector, int32_t*, Partition* p, void*) {
  const int32_t axis = axisOf(p);
  const float a = p->value - nhs_Component(sector->boundingBox.inf, axis);
  const float b = nhs_Component(sector->boundingBox.sup, axis) - p->value;
  if (!(a + b > 0)) return FLT_MAX;
  return 2 * (std::max(a, b) / (a + b) - 0.5f);
}

// The same measure over polygon counts: 3 on the left and 1 on the right give 2*(3/4-0.5) = 0.5.
// No polygons on either side gives FLT_MAX.
float nhsscheme_PolygonBalanceCost(BuildSector*, int32_t*, Partition* p, void*) {
  const int32_t total = p->leftCount + p->rightCount;
  if (total <= 0) return FLT_MAX;
  return 2 * (static_cast<float>(std::max(p->leftCount, p->rightCount)) / static_cast<float>(total) - 0.5f);
}

// The box diagonal divided by the extent along the plane's axis, so shorter axes cost more. A zero
// extent gives FLT_MAX instead of dividing by it.
float nhsscheme_AspectCost(BuildSector* sector, int32_t*, Partition* p, void*) {
  const float extent = nhs_Extent(sector->boundingBox, axisOf(p));
  if (!(extent > 0)) return FLT_MAX;
  return nhsutil_BoxDiagonal(&sector->boundingBox) / extent;
}

// Negated so that the longest axis costs least.
float nhsscheme_ExtentCost(BuildSector* sector, int32_t*, Partition* p, void*) {
  return -nhs_Extent(sector->boundingBox, axisOf(p));
}

// Sums the area of polygons lying on the plane, negated so that more coplanar area costs less.
// Only the first three corners are tested against the plane. Each polygon that qualifies is split
// into a fan from its first corner, and the pieces are summed with Heron's formula.
float nhsscheme_CoplanarAreaCost(BuildSector* sector, int32_t*, Partition* p, void*) {
  const int32_t axis = axisOf(p);
  double area = 0;
  forEachPolygon(sector, [&](const BoundaryEntry* first, int32_t count, const BoundaryEntry&) {
    if (count < 3) return;
    for (int32_t k = 0; k < 3; ++k) {
      if (!(std::fabs(nhs_Component(first[k].vertex->position, axis) - p->value) <= coplanarTolerance)) return;
    }
    for (int32_t k = 1; k + 1 < count; ++k) {
      area += heron(first[0].vertex->position, first[k].vertex->position, first[k + 1].vertex->position);
    }
  });
  return static_cast<float>(-area);
}

float nhsscheme_CoplanarAreaBalancedCost(BuildSector* sector, int32_t* depth, Partition* p, void* data) {
  // Rejects planes too near a face: an extent of 100 with the plane 4 from the low face gives
  // 2*(96/100-0.5) = 0.92, which is above 0.9. The area is divided by the weight in data, or by 1
  // when data is null.
  if (nhsscheme_SpaceBalanceCost(sector, depth, p, nullptr) > 0.9f) return FLT_MAX;
  return nhsscheme_CoplanarAreaCost(sector, depth, p, nullptr) / weightOf(data);
}

float nhsscheme_CombinedCost(BuildSector* sector, int32_t* depth, Partition* p, void* data) {
  const float extent = nhs_Extent(sector->boundingBox, axisOf(p));
  const float diagonal = nhsutil_BoxDiagonal(&sector->boundingBox);
  // Rejects a space balance above 0.75, which is within an eighth of the extent from a face. Also
  // rejects an axis whose extent is under a tenth of the box diagonal, and a NaN comparison.
  if (nhsscheme_SpaceBalanceCost(sector, depth, p, nullptr) > 0.75f || !(diagonal <= 10 * extent)) return FLT_MAX;
  const float a = nhsscheme_CoplanarAreaCost(sector, depth, p, nullptr) / weightOf(data);
  // A positive or NaN area term, as a negative weight would give, is rejected.
  if (!(a <= 0)) return FLT_MAX;
  // Statistics are computed into p here because the cut count is needed below.
  if (!nhsstats_ComputePartitionStatistics(sector, p)) return FLT_MAX;
  // The cut count as a fraction of the sector's polygons, or 0 when there are none, so nothing is
  // divided by zero. The sum favours long axes, coplanar area at double weight, and few cuts.
  const float cuts = sector->numPolygons > 0 ? static_cast<float>(p->cutCount) / sector->numPolygons : 0.0f;
  return -extent / diagonal + 2 * a + cuts;
}

float nhsscheme_SharedMaterialCost(BuildSector*, int32_t*, Partition* p, void*) {
  return static_cast<float>(p->sharedMaterialCount);
}

float nhsscheme_MaterialDifferenceCost(BuildSector*, int32_t*, Partition* p, void*) {
  return static_cast<float>(std::abs(p->leftMaterialCount - p->rightMaterialCount));
}

float nhsscheme_MaterialSplitCost(BuildSector*, int32_t*, Partition* p, void*) {
  // l and r count the materials absent from the left and from the right side. Example: with 5
  // materials, 3 on the left and 4 on the right, l = 2 and r = 1, so the cost is |1| - 3 = -2.
  // More excluded materials, split evenly, cost less.
  const int32_t l = p->materialCount - p->leftMaterialCount;
  const int32_t r = p->materialCount - p->rightMaterialCount;
  return static_cast<float>(std::abs(l - r) - (l + r));
}

// Position: the counter, over boxes x axes x (inf, sup).
int32_t nhsscheme_GuideFaceEnumerator(BuildSector* sector, int32_t*, Partition* partition, void*, int32_t* counter) {
  // With no current list, the enumeration ends at once.
  const ImportBoxList* list = rtimport_GetCurrentBoxList();
  if (list == nullptr) return 0;
  const BoundingBox& s = sector->boundingBox;
  // For example, counter 7 is box 1, axis 0, its high face. Only faces more than 0.001 inside the
  // sector's box on that axis are proposed, and the rest are skipped within the same call. When
  // the enumeration is exhausted, the counter is left at 6 times the box count.
  while (*counter < 6 * list->numBoxes) {
    const int32_t i = (*counter)++;
    const BoundingBox& b = list->boxes[i / 6];
    const int32_t axis = (i % 6) / 2;
    const float value = nhs_Component(i % 2 == 0 ? b.inf : b.sup, axis);
    if (value > nhs_Component(s.inf, axis) + 0.001f && value < nhs_Component(s.sup, axis) - 0.001f) {
      return propose(partition, axis * 4, value);
    }
  }
  return 0;
}

int32_t nhsscheme_VertexRangeEnumerator(BuildSector* sector, int32_t*, Partition* partition, void* data,
                                        int32_t* counter) {
  // Data must point at a VertexRangeData. Each vertex whose y lies in the inclusive range proposes
  // a plane of the given type through its coordinate on that type's axis. Vertices sharing a
  // coordinate propose the same plane again.
  const auto& range = *static_cast<const VertexRangeData*>(data);
  while (*counter < sector->numVertices) {
    const WorldImportVertex& v = sector->vertices[(*counter)++];
    if (v.position.y >= range.minY && v.position.y <= range.maxY) {
      return propose(partition, range.type, nhs_Component(v.position, nhs_AxisIndex(range.type)));
    }
  }
  return 0;
}

// Position: the counter, over axes x polygons.
int32_t nhsscheme_CoplanarPolygonEnumerator(BuildSector* sector, int32_t*, Partition* partition, void*,
                                            int32_t* counter) {
  // Clamping to zero keeps a negative count from driving the loop. With no polygons the loop never
  // runs, so the division below never sees zero.
  const int32_t perAxis = std::max(sector->numPolygons, 0);
  while (*counter < 3 * perAxis) {
    const int32_t axis = *counter / perAxis;
    // Indices past the last polygon with three or more corners give null and are skipped.
    // polygonAt rescans the boundaries on each call, so the whole walk is quadratic in the polygon
    // count.
    const BoundaryEntry* first = polygonAt(sector, (*counter)++ % perAxis);
    if (first == nullptr) continue;
    const float a = nhs_Component(first[0].vertex->position, axis);
    // On this axis, a polygon proposes the plane through its first corner when its second and
    // third corners share that coordinate within the tolerance.
    if (std::fabs(nhs_Component(first[1].vertex->position, axis) - a) <= coplanarTolerance &&
        std::fabs(nhs_Component(first[2].vertex->position, axis) - a) <= coplanarTolerance) {
      return propose(partition, axis * 4, a);
    }
  }
  return 0;
}

// Data: null, or a list that receives the material boxes on the first call.
int32_t nhsscheme_MaterialBoxEnumerator(BuildSector* sector, int32_t*, Partition* partition, void* data,
                                        int32_t* counter) {
  ImportToolkit& t = nhs_Toolkit();
  // Counter 0 starts a fresh enumeration: any list left by an abandoned earlier one is destroyed,
  // and the boxes are rebuilt for this sector.
  if (*counter == 0) {
    if (t.enumeratorList != nullptr) rtimport_BoxListDestroy(t.enumeratorList);
    t.enumeratorList = materialBoxes(sector);
    if (t.enumeratorList == nullptr) return 0;
    // Grow is relied on to extend numBoxes by the count, so the copy fills the newly added tail of
    // the caller's list. When growing fails, nothing is copied, but the enumeration still goes on.
    if (auto* out = static_cast<ImportBoxList*>(data);
        out != nullptr && rtimport_BoxListGrow(out, t.enumeratorList->numBoxes) != nullptr) {
      std::copy(t.enumeratorList->boxes, t.enumeratorList->boxes + t.enumeratorList->numBoxes,
                out->boxes + out->numBoxes - t.enumeratorList->numBoxes);
    }
  }
  if (t.enumeratorList == nullptr) return 0;
  // Once every face has been proposed, the toolkit's list is released. Unlike the guide-face
  // enumerator, this one also proposes faces on or outside the sector's box.
  if (*counter >= 6 * t.enumeratorList->numBoxes) {
    rtimport_BoxListDestroy(t.enumeratorList);
    t.enumeratorList = nullptr;
    return 0;
  }
  const int32_t i = (*counter)++;
  const BoundingBox& b = t.enumeratorList->boxes[i / 6];
  const int32_t axis = (i % 6) / 2;
  return propose(partition, axis * 4, nhs_Component(i % 2 == 0 ? b.inf : b.sup, axis));
}

// Data: the number of steps per axis. Position: the counter, over axes x (steps + 1).
int32_t nhsscheme_GridEnumerator(BuildSector* sector, int32_t*, Partition* partition, void* data, int32_t* counter) {
  // Example: n = 4 on an axis from 0 to 8 gives a step of 2 and the values 0, 2, 4, 6, 8, both
  // faces included. Counter 5 is then axis 1, step 0.
  const int32_t n = data != nullptr ? *static_cast<const int32_t*>(data) : 0;
  if (n <= 0) return 0;
  while (*counter < 3 * (n + 1)) {
    const int32_t axis = *counter / (n + 1);
    const int32_t i = (*counter)++ % (n + 1);
    const float step = nhs_Extent(sector->boundingBox, axis) / static_cast<float>(n);
    // A flat or nearly flat axis would repeat one plane n + 1 times, so the counter jumps to the
    // start of the next axis.
    if (!(step > 0.00001f)) {
      *counter = (axis + 1) * (n + 1);  // too fine: the next axis
      continue;
    }
    const float value = nhs_Component(sector->boundingBox.inf, axis) + step * static_cast<float>(i);
    // Rounding can carry the last step past the high face, and such a value is skipped.
    if (value > nhs_Component(sector->boundingBox.sup, axis)) continue;
    return propose(partition, axis * 4, value);
  }
  return 0;
}

float nhsscheme_PairSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  // Data must hold two floats: the empty and gap weights passed to the gap search.
  const float* weights = static_cast<const float*>(data);
  return nhs_GapSearch(sector, depth, partition, weights[0], weights[1]);
}

namespace {

// Quantile (or other) candidates with materials on both sides, costed by coplanar area
// within a space balance of 0.9, ties broken by the space balance.
float materialSearch(BuildSector* sector, int32_t* depth, Partition* partition, WorldImportPartitionEnumerator enumerate,
                     void* data) {
  // Candidates with no materials on one side cost FLT_MAX. Among candidates with equal coplanar
  // area, the more central plane wins by its lower space balance. Data reaches only the
  // enumerator, and the area cost uses a weight of 1.
  return search(
      sector, depth, partition, enumerate, data,
      [&](Partition* p) {
        if (p->leftMaterialCount == 0 || p->rightMaterialCount == 0) return FLT_MAX;
        return nhsscheme_CoplanarAreaBalancedCost(sector, depth, p, nullptr);
      },
      [&](Partition* p) { return nhsscheme_SpaceBalanceCost(sector, depth, p, nullptr); });
}

}  // namespace

float nhsscheme_MaterialGuideSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  // A gap found with the fixed weights 0.15 and 0.05 is taken as it is. Quantile candidates are
  // searched only when no gap is found.
  const float gap = nhs_GapSearch(sector, depth, partition, 0.15f, 0.05f);
  if (gap < FLT_MAX) return gap;
  return materialSearch(sector, depth, partition, nhsscheme_QuantileEnumerator, data);
}

float nhsscheme_CachedMaterialGuideSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  const float gap = nhs_GapSearch(sector, depth, partition, 0.15f, 0.05f);
  if (gap < FLT_MAX) return gap;
  ImportToolkit& t = nhs_Toolkit();
  // Built from the first sector asked, the root, and kept for the rest of the build.
  if (t.materialBoxes == nullptr && (t.materialBoxes = materialBoxes(sector)) == nullptr) return FLT_MAX;
  // The material boxes stand in as the toolkit's current list for the face search, and the
  // previous list is put back afterwards. The material list stays in the toolkit.
  ImportBoxList* previous = t.currentBoxList;
  t.currentBoxList = t.materialBoxes;
  const float cost = materialSearch(sector, depth, partition, nhsscheme_GuideFaceEnumerator, nullptr);
  t.currentBoxList = previous;
  return cost;
}

float nhsscheme_GuideFaceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  // The guide conflict cost with weight 1 and no tie-break.
  const float weight = 1.0f;
  return search(
      sector, depth, partition, nhsscheme_GuideFaceEnumerator, nullptr,
      [&](Partition* p) { return nhsscheme_GuideConflictCost(sector, depth, p, &weight); }, noTie);
}

float nhsscheme_QuantileSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  // Depths beyond 31 get no plane.
  if (*depth > 31) return FLT_MAX;
  return nhs_QuantileSearch(sector, depth, partition, data);
}

float nhsscheme_GapThenCoplanarSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  // A gap returns a fixed -2 whatever its own cost, and the depth-switch selector's -0.1 threshold
  // accepts that value.
  if (nhs_GapSearch(sector, depth, partition, 0.5f, 0.16f) < FLT_MAX) return -2.0f;
  // A sector already within the limits gets FLT_MAX and no coplanar search.
  if (nhssplit_SectorWithinLimits(sector, depth, nullptr)) return FLT_MAX;
  return search(
      sector, depth, partition, nhsscheme_CoplanarPolygonEnumerator, nullptr,
      [&](Partition* p) { return nhsscheme_CoplanarAreaBalancedCost(sector, depth, p, nullptr); }, noTie);
}

float nhsscheme_GapThenBalanceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  // A gap that is found answers a fixed 1.
  if (nhs_GapSearch(sector, depth, partition, 0.125f, 0.125f) < FLT_MAX) return 1.0f;
  float best = FLT_MAX;
  for (int32_t axis = 0; axis < 3; ++axis) {
    // With an unbounded y range, every vertex proposes a plane through its coordinate on this
    // axis.
    VertexRangeData range = {-FLT_MAX, FLT_MAX, axis * 4};
    Partition candidate = {};
    const float cost = search(
        sector, depth, &candidate, nhsscheme_VertexRangeEnumerator, &range,
        [&](Partition* p) {
          // Planes within 5% of a face, or on an axis whose aspect cost is above 10, are rejected
          // before the balance cost is taken.
          if (nhsscheme_SpaceBalanceCost(sector, depth, p, nullptr) > 0.9f) return FLT_MAX;
          if (nhsscheme_AspectCost(sector, depth, p, nullptr) > 10) return FLT_MAX;
          return nhsscheme_BalanceCost(sector, depth, p);
        },
        noTie);
    // Because the comparison is strict, on equal cost the earlier axis keeps the partition. If
    // every axis fails, this loop writes nothing and FLT_MAX is returned.
    if (cost < best) best = cost, *partition = candidate;
  }
  return best;
}

float nhsscheme_DepthSwitchSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  // Past depth 5, the coplanar path is tried first and kept only at a cost of -0.1 or less, which
  // means a gap (-2) or enough coplanar area. Otherwise the balance path runs its own gap search
  // with other weights.
  if (*depth > 5) {
    const float cost = nhsscheme_GapThenCoplanarSelector(sector, depth, partition, data);
    if (cost <= -0.1f) return cost;
  }
  return nhsscheme_GapThenBalanceSelector(sector, depth, partition, data);
}

float nhsscheme_VertexBalanceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  // Grid candidates (data is the step count) and centre candidates are each searched by polygon
  // balance. The lower cost wins, the grid wins a tie, and the winner's statistics are taken again
  // into partition.
  const auto balance = [&](Partition* p) { return nhsscheme_PolygonBalanceCost(sector, depth, p, nullptr); };
  Partition grid = {}, centre = {};
  const float a = search(sector, depth, &grid, nhsscheme_GridEnumerator, data, balance, noTie);
  const float b = search(sector, depth, &centre, nhsscheme_CentreEnumerator, nullptr, balance, noTie);
  if (a == FLT_MAX && b == FLT_MAX) return FLT_MAX;
  *partition = b < a ? centre : grid;
  return nhs_TakeCandidate(sector, partition, axisOf(partition), partition->value, std::min(a, b));
}
