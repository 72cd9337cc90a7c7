#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/tool/rtimport/scheme_internal.h"

namespace {

// Planes closer than this to a sector's face, or gaps narrower, are of no use.
constexpr float faceMargin = 0.001f;

// Sectors of this many polygons or more have their extents sorted for the quantile search.
constexpr int32_t sortedFrom = 64;

float quantileBuckets(const void* data) {
  return data != nullptr ? *static_cast<const float*>(data) : 20.0f;
}

int64_t bucketOf(double key, double scale) {
  const double b = std::trunc(key * scale);
  if (!(b > -9.0e18)) return INT64_MIN;
  if (b > 9.0e18) return INT64_MAX;
  return static_cast<int64_t>(b);
}

// Buckets a middle fifth may span and still be kept without sorting it.
constexpr int64_t maxBucketSpan = 256;

// A float's sign: the bits of -0 alone.
constexpr uint32_t signBit = 0x80000000u;

float& keyValue(QuantileKey& key) { return key.key; }
float& keyValue(float& value) { return value; }

// The buckets of the middle fifth's least and greatest keys, false when a walk over them
// cannot be kept as one bucket each without sorting (a span too wide or out of range, or
// reversed by a negative bucket count).
bool bucketSpan(QuantileState& q, float least, float greatest, int64_t& first, int64_t& span) {
  first = bucketOf(least, q.scale);
  const int64_t last = bucketOf(greatest, q.scale);
  if (first == INT64_MIN || last == INT64_MAX || last < first || last >= first + maxBucketSpan) return false;
  span = last - first + 1;
  return true;
}

// The lowest key found in each bucket, ascending, over the middle fifth; q.hi its last.
template <typename Key>
void keepLowest(Key* keys, QuantileState& q, const float* lowest, int64_t span) {
  int32_t at = q.lo;
  for (int64_t b = 0; b < span; ++b) {
    if (lowest[b] != INFINITY) keyValue(keys[at++]) = lowest[b];
  }
  q.hi = at - 1;
}

// The walk over a sorted middle fifth proposes the least key of each bucket; when its keys
// are plain numbers other than zero (whose two signs a sort would order as it pleased), the
// middle becomes just those keys, ascending. False when it needs the sort.
template <typename Key>
bool keepLeastOfEachBucket(Key* keys, QuantileState& q, float least) {
  for (int32_t i = q.lo; i <= q.hi; ++i) {
    if (!std::isfinite(keyValue(keys[i])) || keyValue(keys[i]) == 0.0f) return false;
  }
  int64_t first = 0, span = 0;
  if (!bucketSpan(q, least, keyValue(keys[q.hi]), first, span)) return false;
  float lowest[maxBucketSpan];
  std::fill(lowest, lowest + span, INFINITY);
  for (int32_t i = q.lo; i <= q.hi; ++i) {
    const float key = keyValue(keys[i]);
    float& l = lowest[bucketOf(key, q.scale) - first];
    l = std::min(l, key);
  }
  keepLowest(keys, q, lowest, span);
  return true;
}

// The same for bare values, every one a number and none -0 (so that a zero among them has one
// place in their order), whose middle fifth lies between its least and its greatest
// (keys[q.hi]): each key's bucket then lies between theirs, where truncating the product to
// an integer is the bucket itself.
bool keepLeastOfEachValue(float* keys, QuantileState& q, float least) {
  int64_t first = 0, span = 0;
  if (!bucketSpan(q, least, keys[q.hi], first, span)) return false;
  float lowest[maxBucketSpan];
  std::fill(lowest, lowest + span, INFINITY);
  const double scale = q.scale;
  for (int32_t i = q.lo; i <= q.hi; ++i) {
    const float key = keys[i];
    float& l = lowest[static_cast<int64_t>(key * scale) - first];
    l = std::min(l, key);
  }
  keepLowest(keys, q, lowest, span);
  return true;
}

// The scale of a middle fifth whose least key is given: its span over the buckets, or none
// when its keys are equal (the axis then proposes its 40 % key once).
template <typename Key>
void scaleBy(Key* keys, QuantileState& q, float buckets, float least) {
  const double spread = static_cast<double>(keyValue(keys[q.hi])) - least;
  q.flat = !(spread > 0.0) ? 1 : 0;
  q.scale = q.flat ? 0.0 : buckets / spread;
}

// The ranks of the middle fifth, and its keys (records or bare values) in their places as a
// full sort would leave them (in any order among themselves), by two selections. Returns the
// key the first leaves at the 40 % rank (the second may move it within the middle).
template <typename Key, typename Less>
float selectMiddle(Key* keys, QuantileState& q, Less less) {
  q.lo = static_cast<int32_t>(int64_t{q.numKeys} * 40 / 100);
  q.hi = static_cast<int32_t>(int64_t{q.numKeys} * 60 / 100);
  std::nth_element(keys, keys + q.lo, keys + q.numKeys, less);
  const float atLow = keyValue(keys[q.lo]);
  std::nth_element(keys + q.lo, keys + q.hi, keys + q.numKeys, less);
  q.position = q.lo;
  return atLow;
}

// The middle fifth's scale and, where the walk allows, only the least key of each bucket;
// otherwise the middle sorted.
template <typename Key, typename Less, typename Keep>
void finishMiddle(Key* keys, QuantileState& q, float buckets, float least, Less less, Keep keep) {
  scaleBy(keys, q, buckets, least);
  if (q.flat || !keep(keys, q, least)) {
    std::sort(keys + q.lo, keys + q.hi + 1, less);
    scaleBy(keys, q, buckets, keyValue(keys[q.lo]));
  }
}

// Sectors of fewer vertices than this sort their bare values whole: the walk over a sorted
// middle fifth proposes the least key of each bucket by itself.
constexpr int32_t selectFrom = 32;

// Few values in ascending order.
void insertionSort(float* keys, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    const float key = keys[i];
    int32_t j = i;
    for (; j > 0 && key < keys[j - 1]; --j) keys[j] = keys[j - 1];
    keys[j] = key;
  }
}

// Sectors of this many vertices or more select their bare values' middle fifth through a
// histogram: below it the two selections cost less than its passes.
constexpr int32_t histogramFrom = 64;
// Bins of the histogram: a few keys each, as many as a byte numbers.
constexpr int32_t keysPerBin = 8;
constexpr int32_t maxBins = 256;

// The middle fifth of an axis's bare values by a histogram over the range of the sector's
// vertices: a pass sorts each key into its bin (a key outside the range into the end bin on
// its side, so that higher keys never go into lower bins), the counts find the bins that hold
// the ranks 40 % and 60 %, and a second pass places the keys of the bins from the one to the
// other where a full sort would put them in `out`; only the two end bins need selecting.
// `bins` holds a byte a key. False when the range cannot be binned (its width or its inverse
// past a float's); else `atLow` is the key at the 40 % rank.
bool selectByHistogram(const float* keys, float* out, uint8_t* bins, QuantileState& q, float& atLow) {
  const int32_t n = q.numKeys;
  const float least = nhs_Component(q.range.inf, q.axis);
  const int32_t numBins = std::min(maxBins, n / keysPerBin);
  const float width = nhs_Extent(q.range, q.axis);
  const float perUnit = static_cast<float>(numBins) / width;
  if (!(width > 0.0f) || !std::isfinite(width) || !std::isfinite(perUnit) || !(perUnit > 0.0f)) return false;
  const auto lastBin = static_cast<float>(numBins - 1);
  for (int32_t i = 0; i < n; ++i) {
    const float bin = std::max((keys[i] - least) * perUnit, 0.0f);
    bins[i] = static_cast<uint8_t>(static_cast<int32_t>(std::min(bin, lastBin)));
  }
  int32_t count[maxBins];
  std::fill(count, count + numBins, 0);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++count[bins[i]];
    ++count[bins[i + 1]];
    ++count[bins[i + 2]];
    ++count[bins[i + 3]];
  }
  for (; i < n; ++i) ++count[bins[i]];
  q.lo = static_cast<int32_t>(int64_t{n} * 40 / 100);
  q.hi = static_cast<int32_t>(int64_t{n} * 60 / 100);
  q.position = q.lo;
  // Where the keys of the low end bin start, of the bins between, of the high end bin.
  int32_t low = 0, before = 0;
  while (before + count[low] <= q.lo) before += count[low++];
  int32_t high = low;
  int32_t at[3] = {before, before + count[low], 0};
  while (before + count[high] <= q.hi) before += count[high++];
  at[2] = before;
  const int32_t lowStart = at[0], highStart = at[2];
  // Each bin's place from the low end bin: 0 that bin, 1 a bin between, 2 the high end bin.
  uint8_t place[maxBins];
  place[0] = 0;
  for (int32_t b = 1; b < high - low; ++b) place[b] = 1;
  if (high > low) place[high - low] = 2;
  const auto span = static_cast<uint32_t>(high - low);
  auto gather = [&](int32_t k) {
    const uint32_t b = uint32_t{bins[k]} - static_cast<uint32_t>(low);
    if (b <= span) out[at[place[b]]++] = keys[k];
  };
  for (i = 0; i + 4 <= n; i += 4) {
    gather(i);
    gather(i + 1);
    gather(i + 2);
    gather(i + 3);
  }
  for (; i < n; ++i) gather(i);
  const auto less = [](float a, float b) { return a < b; };
  std::nth_element(out + lowStart, out + q.lo, out + lowStart + count[low], less);
  atLow = out[q.lo];
  if (low == high) {
    std::nth_element(out + q.lo, out + q.hi, out + highStart + count[high], less);
  } else {
    std::nth_element(out + highStart, out + q.hi, out + highStart + count[high], less);
  }
  return true;
}

// The bare values' block (17 bytes a key, of the 20 it has): the three axes' keys in vertex
// order, the current axis's middle fifth, then the histogram's bins.
float* axisKeys(QuantileState& q, int32_t axis) { return reinterpret_cast<float*>(q.keys) + int64_t{axis} * q.numKeys; }
float* middleKeys(QuantileState& q) { return axisKeys(q, 3); }
uint8_t* keyBins(QuantileState& q) { return reinterpret_cast<uint8_t*>(axisKeys(q, 4)); }

// Keys of the current axis with the middle fifth in place, which holds what a full sort would
// put there (only it is read), or only the keys the walk proposes. Records take their keys
// from the positions' packed copy: their order after the first axis would have them read all
// over the sector's vertex records.
void keyAxis(QuantileState& q, float buckets) {
  if (q.values != nullptr) {
    const auto less = [](float a, float b) { return a < b; };
    float* keys = axisKeys(q, q.axis);
    // The key at the 40 % rank is the middle fifth's least.
    float least = 0.0f;
    if (q.numKeys < selectFrom) {
      insertionSort(keys, q.numKeys);
      q.lo = static_cast<int32_t>(int64_t{q.numKeys} * 40 / 100);
      q.hi = static_cast<int32_t>(int64_t{q.numKeys} * 60 / 100);
      q.position = q.lo;
      q.values = keys;
      scaleBy(keys, q, buckets, keys[q.lo]);
      return;
    }
    if (q.numKeys >= histogramFrom && selectByHistogram(keys, middleKeys(q), keyBins(q), q, least)) {
      keys = middleKeys(q);
    } else {
      least = selectMiddle(keys, q, less);
    }
    q.values = keys;
    finishMiddle(keys, q, buckets, least, less, keepLeastOfEachValue);
    return;
  }
  for (int32_t i = 0; i < q.numKeys; ++i) q.keys[i].key = nhs_Component(q.positions[q.keys[i].vertex], q.axis);
  const auto less = [](const QuantileKey& a, const QuantileKey& b) { return a.key < b.key; };
  selectMiddle(q.keys, q, less);
  float least = q.keys[q.lo].key;
  for (int32_t i = q.lo + 1; i <= q.hi; ++i) least = std::min(least, q.keys[i].key);
  finishMiddle(q.keys, q, buckets, least, less, keepLeastOfEachBucket<QuantileKey>);
}

// True when every value is a number other than -0: equal values are then equal bits, so the
// middle fifth a selection leaves, its least, its order once sorted and what the walk
// proposes depend on the values alone, not on where they lie.
bool plainNumbers(const float* values, int32_t count) {
  uint32_t odd = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
    odd |= static_cast<uint32_t>(bits == signBit) | static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
  }
  return odd == 0;
}

void freeKeys(QuantileState& q) {
  if (q.keys != reinterpret_cast<QuantileKey*>(nhs_Toolkit().quantileRoom)) nhs_ScratchGiveBack(Scratch::quantileKeys, q.keys);
  q = {};
}

}  // namespace

float nhsscheme_Nudge(float x) {
  if (std::fabs(x) <= 1.0f) return 0.0011f;
  int exponent = 0;
  std::frexp(x, &exponent);
  float nudge = std::ldexp(1.0f, exponent - 1 - 24);
  if (nudge <= 0.001f) nudge += 0.001f;
  return nudge;
}

int32_t nhs_GuideAllows(BuildSector* sector, int32_t* depth, int32_t type, float value) {
  Partition plane = {};
  plane.type = type;
  plane.value = value;
  return nhsscheme_GuideConflictCost(sector, depth, &plane, nullptr) < FLT_MAX ? 1 : 0;
}

float nhsscheme_GuideConflictCost(BuildSector* sector, int32_t*, Partition* partition, const float* weight) {
  const ImportBoxList* list = rtimport_GetCurrentBoxList();
  if (list == nullptr) return 0.0f;
  const BoundingBox& s = sector->boundingBox;
  const int32_t axis = nhs_AxisIndex(partition->type);
  float cost = 0.0f;
  for (int32_t i = 0; i < list->numBoxes; ++i) {
    const BoundingBox& b = list->boxes[i];
    bool contains = true;
    bool overlapsBeside = true;
    for (int32_t k = 0; k < 3; ++k) {
      if (nhs_Component(b.inf, k) > nhs_Component(s.inf, k) || nhs_Component(s.sup, k) > nhs_Component(b.sup, k)) {
        contains = false;
      }
      if (k != axis &&
          (nhs_Component(b.inf, k) > nhs_Component(s.sup, k) || nhs_Component(s.inf, k) > nhs_Component(b.sup, k))) {
        overlapsBeside = false;
      }
    }
    if (contains || !overlapsBeside) continue;
    if (nhs_Component(b.inf, axis) < partition->value && partition->value < nhs_Component(b.sup, axis)) {
      if (weight == nullptr) return FLT_MAX;
      cost += *weight;
    }
  }
  return cost;
}

float nhs_TakeCandidate(BuildSector* sector, Partition* partition, int32_t axis, float value, float cost) {
  partition->type = axis * 4;
  partition->value = value;
  if (!nhsstats_ComputePartitionStatistics(sector, partition)) return FLT_MAX;
  return cost;
}

namespace {

// A plane taken, its statistics read from the polygons' extents where they stand for the corners
// (measured, the axis's all numbers, the plane's value a number): the same words as the corners
// give. The vertices' flags are left alone: a sector that owns its vertices is measured again
// from its corners when the search takes the plane (takeMeasured).
float takeCandidate(BuildSector* sector, Partition* partition, int32_t axis, float value, float cost,
                    const PolygonExtents* extents) {
  if (extents == nullptr || extents[axis].polygons == nullptr || !extents[axis].usable || !std::isfinite(value)) {
    return nhs_TakeCandidate(sector, partition, axis, value, cost);
  }
  partition->type = axis * 4;
  partition->value = value;
  if (!nhsstats_ComputeFromExtents(sector, &extents[axis], partition)) return FLT_MAX;
  return cost;
}

// A candidate measured already as the partition. A sector that shares its vertices keeps no
// flags of a measure, and every measure of a plane is the same: the candidate's stands. One that
// owns its vertices is measured again, for its vertices' flags to be those of the plane taken.
float takeMeasured(BuildSector* sector, Partition* partition, const Partition& measured, float cost) {
  if (!nhs_SharesVertices(sector)) {
    return nhs_TakeCandidate(sector, partition, nhs_AxisIndex(measured.type), measured.value, cost);
  }
  *partition = measured;
  return cost;
}

}  // namespace

namespace {

// The empty-space candidate, its plane measured from the extents where they serve (null: from
// the corners).
float emptySpaceCandidate(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight,
                          const PolygonExtents* extents) {
  if (sector->numVertices <= 0) return FLT_MAX;
  const BoundingBox& s = sector->boundingBox;
  // The box of the vertices in use (met twice, a vertex changes nothing).
  BoundingBox t;
  if (sector->usedBoxKnown) {
    t = sector->usedBox;
  } else if (!nhs_SharesVertices(sector)) {
    t.inf = t.sup = sector->vertices[0].position;
    for (int32_t i = 1; i < sector->numVertices; ++i) nhs_AddToBox(t, sector->vertices[i].position);
  } else {
    const BoundaryEntry* e = sector->boundaries;
    while (e->vertex == nullptr) ++e;
    t.inf = t.sup = e->vertex->position;
    for (const BoundaryEntry* end = sector->boundaries + sector->numBoundaries; e < end; ++e) {
      if (e->vertex != nullptr) nhs_AddToBox(t, e->vertex->position);
    }
  }
  float best = 0.0f;
  int32_t bestAxis = -1;
  float bestValue = 0.0f;
  if (nhs_Extent(s, 0) > 0.002f && nhs_Extent(s, 1) > 0.002f && nhs_Extent(s, 2) > 0.002f) {
    for (int32_t axis = 0; axis < 3; ++axis) {
      const float top = nhs_Component(t.sup, axis);
      float g = nhs_Component(s.sup, axis) - top;
      if (g > best && g > faceMargin && nhs_GuideAllows(sector, depth, axis * 4, top)) {
        best = g, bestAxis = axis, bestValue = top + nhsscheme_Nudge(top);
      }
      const float bottom = nhs_Component(t.inf, axis);
      g = bottom - nhs_Component(s.inf, axis);
      if (g > best && g > faceMargin && nhs_GuideAllows(sector, depth, axis * 4, bottom)) {
        best = g, bestAxis = axis, bestValue = bottom - nhsscheme_Nudge(bottom);
      }
    }
  }
  if (bestAxis < 0) return FLT_MAX;
  const float scaled = nhs_Extent(s, bestAxis) * *weight;
  if (!(scaled < best && scaled > faceMargin)) return FLT_MAX;
  return takeCandidate(sector, partition, bestAxis, bestValue, -best, extents);
}

}  // namespace

float nhsscheme_EmptySpaceCandidate(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight) {
  return emptySpaceCandidate(sector, depth, partition, weight, nullptr);
}

namespace {

struct Interval {
  float lo, hi;
};

// Extents this many or more are first tested for a union without gaps, in linear time.
constexpr int32_t connectedFrom = 16;
// The most cells of that test.
constexpr int32_t maxCells = 1024;

// True when the union of the intervals (each lo <= hi, touching ones joined), all numbers, the
// least and the most of whose lows are given, is one interval, which the sort and merge would
// find too. The intervals are binned by their lows into cells in order; starting from the run of
// the lowest low, a cell whose highest low the run reaches joins it whole. False when a cell
// lies beyond the run (a gap, or cells too coarse to tell): the caller sorts. Extents of
// polygons without corners (lo > hi) are no intervals and are passed over.
template <typename Extent>
bool unitedFromLows(const Extent* intervals, int32_t n, float least, float mostLo) {
  const float range = mostLo - least;
  if (!(range > 0.0f)) return true;  // every interval starts at the lowest low, or there is none
  const int32_t cells = std::min(n / 2, maxCells);
  const float perUnit = static_cast<float>(cells) / range;
  if (!std::isfinite(range) || !std::isfinite(perUnit)) return false;
  float cellLo[maxCells], cellHi[maxCells];
  std::fill(cellLo, cellLo + cells, -INFINITY);
  std::fill(cellHi, cellHi + cells, -INFINITY);
  // The run starts as the intervals of the lowest low.
  float reach = least;
  for (int32_t i = 0; i < n; ++i) {
    const Extent& x = intervals[i];
    if (x.lo > x.hi) continue;
    if (x.lo == least) reach = std::max(reach, x.hi);
    const int32_t c = std::min(static_cast<int32_t>((x.lo - least) * perUnit), cells - 1);
    cellLo[c] = std::max(cellLo[c], x.lo);
    cellHi[c] = std::max(cellHi[c], x.hi);
  }
  for (int32_t c = 0; c < cells; ++c) {
    if (cellLo[c] > reach) return false;
    reach = std::max(reach, cellHi[c]);
  }
  return true;
}

// The same for intervals that may hold a bound that is no number (then false).
template <typename Extent>
bool unitedWithoutGap(const Extent* intervals, int32_t n) {
  float least = INFINITY, mostLo = -INFINITY;
  float nonFinite = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const Extent& x = intervals[i];
    nonFinite += (x.lo - x.lo) + (x.hi - x.hi);
    if (x.lo > x.hi) continue;
    least = std::min(least, x.lo);
    mostLo = std::max(mostLo, x.lo);
  }
  if (nonFinite != 0.0f) return false;
  return unitedFromLows(intervals, n, least, mostLo);
}

// The last gap along an axis between the intervals, united where they touch (sorted here), that
// either of its planes may use, as the best so far when it is wider.
void lastGapOfAxis(BuildSector* sector, int32_t* depth, int32_t axis, Interval* intervals, int32_t n, float& best,
                   int32_t& bestAxis, float& bestValue) {
  const BoundingBox& s = sector->boundingBox;
  if (n > 16) {
    std::sort(intervals, intervals + n, [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  } else {
    // A few by insertion, without the sort's set-up.
    for (int32_t i = 1; i < n; ++i) {
      const Interval x = intervals[i];
      int32_t j = i;
      for (; j > 0 && x.lo < intervals[j - 1].lo; --j) intervals[j] = intervals[j - 1];
      intervals[j] = x;
    }
  }
  int32_t merged = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (merged > 0 && intervals[i].lo <= intervals[merged - 1].hi) {
      intervals[merged - 1].hi = std::max(intervals[merged - 1].hi, intervals[i].hi);
    } else {
      intervals[merged++] = intervals[i];
    }
  }
  bool found = false;
  float lo = 0, hi = 0, width = 0;
  bool loAllowed = false, hiAllowed = false;
  for (int32_t i = 0; i + 1 < merged; ++i) {
    const float gap = intervals[i + 1].lo - intervals[i].hi;
    if (!(gap > 0.0f)) continue;
    const bool a = nhs_GuideAllows(sector, depth, axis * 4, intervals[i].hi);
    const bool b = nhs_GuideAllows(sector, depth, axis * 4, intervals[i + 1].lo);
    if (a || b) found = true, lo = intervals[i].hi, hi = intervals[i + 1].lo, width = gap, loAllowed = a, hiAllowed = b;
  }
  if (!found) return;
  if (lo > nhs_Component(s.inf, axis) + faceMargin && width > best && loAllowed) {
    best = width, bestAxis = axis, bestValue = lo + nhsscheme_Nudge(lo);
  } else if (hi < nhs_Component(s.sup, axis) - faceMargin && width > best && hiAllowed) {
    best = width, bestAxis = axis, bestValue = hi - nhsscheme_Nudge(hi);
  }
}

// The gap candidate's plane taken, when wide enough against the sector.
float takeGap(BuildSector* sector, Partition* partition, const float* weight, float best, int32_t bestAxis,
              float bestValue, const PolygonExtents* extents) {
  if (bestAxis < 0) return FLT_MAX;
  const float scaled = nhs_Extent(sector->boundingBox, bestAxis) * *weight;
  if (!(scaled < best && scaled > faceMargin)) return FLT_MAX;
  return takeCandidate(sector, partition, bestAxis, bestValue, -best, extents);
}

// The polygon gap candidate from the polygons' extents on the three axes as measured already,
// all numbers, one per polygon of the sector.
float gapFromExtents(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight,
                     const PolygonExtents extents[3]) {
  // A gap lies between two polygons at least.
  if (sector->numVertices <= 0 || sector->numPolygons <= 1) return FLT_MAX;
  float best = 0.0f;
  int32_t bestAxis = -1;
  float bestValue = 0.0f;
  constexpr int32_t localRoom = 16;
  Interval local[localRoom];
  Interval* room = local;
  bool ok = true;
  for (int32_t axis = 0; ok && axis < 3; ++axis) {
    const PolygonExtent* xs = extents[axis].polygons;
    const int32_t count = extents[axis].numPolygons;
    if (count >= connectedFrom && unitedFromLows(xs, count, extents[axis].leastLo, extents[axis].mostLo)) continue;
    if (count > localRoom && room == local) {
      room = static_cast<Interval*>(nhs_ScratchTake(Scratch::intervals, sizeof(Interval) * static_cast<size_t>(count)));
      ok = room != nullptr;
      if (!ok) break;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (xs[i].lo <= xs[i].hi) room[n++] = {xs[i].lo, xs[i].hi};
    }
    lastGapOfAxis(sector, depth, axis, room, n, best, bestAxis, bestValue);
  }
  if (room != local) nhs_ScratchGiveBack(Scratch::intervals, room);
  if (!ok) return FLT_MAX;
  return takeGap(sector, partition, weight, best, bestAxis, bestValue, extents);
}

// Extents that stand for the polygons as the gap candidate reads them from their corners.
bool extentsServeTheGap(const BuildSector* sector, const PolygonExtents extents[3]) {
  for (int32_t axis = 0; axis < 3; ++axis) {
    const PolygonExtents& x = extents[axis];
    if (!x.usable || x.polygons == nullptr || x.numPolygons != sector->numPolygons) return false;
  }
  return true;
}

}  // namespace

float nhsscheme_PolygonGapCandidate(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight) {
  // A gap lies between two polygons at least.
  if (sector->numVertices <= 0 || sector->numPolygons <= 1) return FLT_MAX;
  const auto room = static_cast<size_t>(sector->numPolygons);
  // A small sector's extents stay on the stack.
  constexpr size_t localRoom = 16;
  Interval local[3 * localRoom];
  auto* all = room <= localRoom ? local : static_cast<Interval*>(nhs_ScratchTake(Scratch::intervals, sizeof(Interval) * 3 * room));
  if (all == nullptr) return FLT_MAX;
  // Each polygon's extent on each axis, its corners read once for all three.
  int32_t n = 0;
  {
    bool open = false;
    for (int32_t i = 0; i < sector->numBoundaries; ++i) {
      const BoundaryEntry& e = sector->boundaries[i];
      if (e.vertex == nullptr) {
        if (open) ++n;
        open = false;
        continue;
      }
      const V3d& c = e.vertex->position;
      if (!open) {
        if (static_cast<size_t>(n) >= room) break;
        all[n] = {c.x, c.x};
        all[room + n] = {c.y, c.y};
        all[2 * room + n] = {c.z, c.z};
        open = true;
      }
      for (int32_t axis = 0; axis < 3; ++axis) {
        Interval& x = all[axis * room + n];
        const float v = nhs_Component(c, axis);
        x.lo = std::min(x.lo, v);
        x.hi = std::max(x.hi, v);
      }
    }
  }
  float best = 0.0f;
  int32_t bestAxis = -1;
  float bestValue = 0.0f;
  for (int32_t axis = 0; axis < 3; ++axis) {
    Interval* intervals = all + axis * room;
    if (n >= connectedFrom && unitedWithoutGap(intervals, n)) continue;
    lastGapOfAxis(sector, depth, axis, intervals, n, best, bestAxis, bestValue);
  }
  if (all != local) nhs_ScratchGiveBack(Scratch::intervals, all);
  return takeGap(sector, partition, weight, best, bestAxis, bestValue, nullptr);
}

int32_t nhsscheme_QuantileEnumerator(BuildSector* sector, int32_t*, Partition* partition, void* data,
                                     int32_t* counter) {
  QuantileState& q = nhs_Toolkit().quantile;
  const float buckets = quantileBuckets(data);
  if (*counter == 0) {
    freeKeys(q);
    if (sector->numVertices <= 0) return 0;
    const auto n = static_cast<size_t>(sector->numVertices);
    const size_t bytes = (sizeof(QuantileKey) + sizeof(V3d)) * n;
    ImportToolkit& toolkit = nhs_Toolkit();
    q.keys = bytes <= sizeof(toolkit.quantileRoom) ? reinterpret_cast<QuantileKey*>(toolkit.quantileRoom)
                                                    : static_cast<QuantileKey*>(nhs_ScratchTake(Scratch::quantileKeys, bytes));
    if (q.keys == nullptr) return 0;
    static_assert(sizeof(QuantileKey) % alignof(V3d) == 0);
    q.positions = reinterpret_cast<V3d*>(q.keys + n);
    q.numKeys = sector->numVertices;
    // Each axis's keys apart, read once for all three: bare values when they allow it.
    float* x = axisKeys(q, 0);
    float* y = axisKeys(q, 1);
    float* z = axisKeys(q, 2);
    int32_t i = 0;
    nhs_ForEachVertex(sector, [&](const WorldImportVertex& v) {
      x[i] = v.position.x;
      y[i] = v.position.y;
      z[i] = v.position.z;
      ++i;
    });
    if (plainNumbers(x, 3 * q.numKeys)) {
      q.range = sector->usedBoxKnown ? sector->usedBox : sector->boundingBox;
      q.values = x;
    } else {
      i = 0;
      nhs_ForEachVertex(sector, [&](const WorldImportVertex& v) { q.positions[i++] = v.position; });
      for (int32_t k = 0; k < q.numKeys; ++k) q.keys[k].vertex = k;
    }
    q.axis = 0;
    q.lastBucket = -1;
    keyAxis(q, buckets);
  }
  if (q.keys == nullptr) return 0;
  for (;;) {
    if (q.position > q.hi) {
      if (++q.axis > 2) {
        freeKeys(q);
        return 0;
      }
      keyAxis(q, buckets);
    }
    ++*counter;
    const float key = q.values != nullptr ? q.values[q.position++] : q.keys[q.position++].key;
    if (q.flat) {
      q.position = q.hi + 1;
    } else {
      const int64_t bucket = bucketOf(key, q.scale);
      if (bucket == q.lastBucket) continue;
      q.lastBucket = bucket;
    }
    partition->type = q.axis * 4;
    partition->value = key;
    return 1;
  }
}

int32_t nhsscheme_CentreEnumerator(BuildSector* sector, int32_t*, Partition* partition, void*, int32_t* counter) {
  int32_t& axis = nhs_Toolkit().centreAxis;
  if (*counter == 0) axis = 0;
  if (axis > 2) return 0;
  ++*counter;
  const BoundingBox& b = sector->boundingBox;
  partition->type = axis * 4;
  partition->value = nhs_Component(b.inf, axis) + nhs_Extent(b, axis) * 0.5f;
  ++axis;
  return 1;
}

namespace {

// The balance cost's favour for planes across the sector's longer axes: 1 for an axis more
// than 0.6 of the longest, down to 0.5 for a flat one.
float axisFavour(const BoundingBox& s, int32_t axis) {
  int32_t longest = 0;
  for (int32_t k = 1; k < 3; ++k) {
    if (nhs_Extent(s, k) > nhs_Extent(s, longest)) longest = k;
  }
  const float r = nhs_Extent(s, axis) / nhs_Extent(s, longest);
  return r <= 0.6f ? r * 1.6666666f * 0.39999998f + 0.5f : 1.0f;
}

}  // namespace

// Each side holds a material, the sides' counts add up to all polygons (a cut one is counted
// on one side) and their blocks to at least all polygons' blocks, and the overlaps only raise
// the cost. A little below that least, so that the cost's float arithmetic cannot fall under it.
double nhsscheme_BalanceCostFloor(const BuildSector* sector, int32_t axis, int32_t numPolygons) {
  const float f = axisFavour(sector->boundingBox, axis);
  if (!(f > 0.0f) || !std::isfinite(f) || numPolygons <= 0) return 0.0;
  const int64_t perSector = std::max(nhs_Toolkit().parameters.maxPolygonsPerSector, 1);
  const int64_t blocks = (numPolygons + perSector - 1) / perSector;
  double both = 200.0 + 400.0 * static_cast<double>(blocks) + numPolygons;
  // Two single blocks halve the cost: 2 * max(cL, cR) becomes max(cL, cR) >= (cL + cR) / 2.
  if (blocks <= 2) both *= 0.5;
  return both / f * (1.0 - 1.0e-5);
}

float nhsscheme_BalanceCost(BuildSector* sector, int32_t*, Partition* partition) {
  const Partition& p = *partition;
  if (p.leftMaterialCount == 0 || p.rightMaterialCount == 0) return FLT_MAX;
  const BoundingBox& s = sector->boundingBox;
  const int32_t axis = nhs_AxisIndex(p.type);
  if (p.value - faceMargin < nhs_Component(s.inf, axis) || p.value + faceMargin > nhs_Component(s.sup, axis)) {
    return FLT_MAX;
  }
  const float extent = nhs_Extent(s, axis);
  const float f = axisFavour(s, axis);
  // A block of no polygons would divide by zero; it counts as one.
  const int64_t perSector = std::max(nhs_Toolkit().parameters.maxPolygonsPerSector, 1);
  const int64_t nL = (p.leftCount + perSector - 1) / perSector;
  const int64_t nR = (p.rightCount + perSector - 1) / perSector;
  const float cL = (p.leftOverlap / extent + 1.0f) *
                   static_cast<float>(100 * p.leftMaterialCount + 400 * nL + p.leftCount + 256 * int64_t{p.cutCount});
  const float cR = (p.rightOverlap / extent + 1.0f) *
                   static_cast<float>(100 * p.rightMaterialCount + 400 * nR + p.rightCount + 256 * int64_t{p.cutCount});
  float cost = std::fabs(cL - cR) + cL + cR;
  if (nL == 1 && nR == 1) cost *= 0.5f;
  return cost / f;
}

float nhs_CentrePlane(BuildSector* sector, int32_t* depth, Partition* partition) {
  float best = FLT_MAX;
  Partition candidate = {};
  int32_t counter = 0;
  while (nhsscheme_CentreEnumerator(sector, depth, &candidate, nullptr, &counter)) {
    const float key = -nhs_Extent(sector->boundingBox, nhs_AxisIndex(candidate.type));
    if (key < best && nhs_GuideAllows(sector, depth, candidate.type, candidate.value)) {
      best = key;
      partition->type = candidate.type;
      partition->value = candidate.value;
    }
  }
  return best;
}

float nhs_CentreSearch(BuildSector* sector, int32_t* depth, Partition* partition) {
  Partition plane = {};
  const float best = nhs_CentrePlane(sector, depth, &plane);
  if (best == FLT_MAX) return FLT_MAX;
  return nhs_TakeCandidate(sector, partition, nhs_AxisIndex(plane.type), plane.value, best);
}

namespace {

// The quantile search, with the polygons' extents on the three axes measured by the caller
// (left to it), or null to measure them here.
float quantileSearch(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                     const PolygonExtents* measured) {
  float best = FLT_MAX;
  Partition candidate = {};
  int32_t counter = 0;
  bool kept = false;
  // The polygons' extents on each axis, read once for all the candidates; many polygons are
  // also sorted on the candidates' axis, so that a plane measures only those near it.
  PolygonExtents all[3] = {};
  // A small sector's extents stay on the stack.
  PolygonExtent local[3 * 16];
  bool measuredAll = measured != nullptr;
  if (measuredAll) std::copy(measured, measured + 3, all);
  int32_t sortedAxis = -1;
  SortedExtents sorted = {};
  // Each axis's floor, once it is needed (below 0 until then).
  double floors[3] = {-1.0, -1.0, -1.0};
  while (nhsscheme_QuantileEnumerator(sector, depth, &candidate, data, &counter)) {
    const int32_t axis = nhs_AxisIndex(candidate.type);
    if (!measuredAll) {
      measuredAll = true;
      if (!nhsstats_MeasureExtentsOfAxes(sector, all, local, 3 * 16)) {
        for (int32_t k = 0; k < 3; ++k) all[k] = {k, 0, 0, nullptr};
      }
    }
    const PolygonExtents& extents = all[axis];
    // A plane that cannot cost less than the best so far is not measured: the balance of a
    // perfect cut across a flat axis often loses to the best cut across a long one.
    if (kept && extents.usable) {
      if (floors[axis] < 0.0) floors[axis] = nhsscheme_BalanceCostFloor(sector, axis, extents.numPolygons);
      if (floors[axis] > best) continue;
    }
    if (sortedAxis != axis) {
      sortedAxis = axis;
      nhsstats_FreeSortedExtents(&sorted);
      if (extents.usable && extents.numPolygons >= sortedFrom && !nhsstats_SortExtents(sector, &extents, &sorted)) {
        sorted = {};
      }
    }
    const bool measured = !extents.usable || !std::isfinite(candidate.value)
                              ? nhsstats_ComputePartitionStatistics(sector, &candidate) != 0
                          : sorted.block != nullptr ? nhsstats_ComputeFromSortedExtents(sector, &sorted, &candidate) != 0
                                                    : nhsstats_ComputeFromExtents(sector, &extents, &candidate) != 0;
    if (!measured) continue;
    const float cost = nhsscheme_BalanceCost(sector, depth, &candidate);
    if (cost < best && nhs_GuideAllows(sector, depth, candidate.type, candidate.value)) {
      best = cost;
      *partition = candidate;
      kept = true;
    }
  }
  if (measured == nullptr) nhsstats_FreeExtentsOfAxes(all, local);
  nhsstats_FreeSortedExtents(&sorted);
  if (!kept) return FLT_MAX;
  return takeMeasured(sector, partition, *partition, best);
}

// The gap search, the polygon gap candidate read from the extents when they serve it.
float gapSearch(BuildSector* sector, int32_t* depth, Partition* partition, float emptyWeight, float gapWeight,
                const PolygonExtents* extents) {
  Partition a = {}, b = {};
  const float costA = emptySpaceCandidate(sector, depth, &a, &emptyWeight, extents);
  const float costB = extents != nullptr && extentsServeTheGap(sector, extents)
                          ? gapFromExtents(sector, depth, &b, &gapWeight, extents)
                          : nhsscheme_PolygonGapCandidate(sector, depth, &b, &gapWeight);
  if (costB <= costA) {
    if (costB < FLT_MAX) return takeMeasured(sector, partition, b, costB);
  } else if (costA < FLT_MAX) {
    return takeMeasured(sector, partition, a, costA);
  }
  return FLT_MAX;
}

// A sector of up to this many polygons has its extents on the stack.
constexpr int32_t localExtents = 16;

}  // namespace

float nhs_QuantileSearch(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  return quantileSearch(sector, depth, partition, data, nullptr);
}

float nhs_GapSearch(BuildSector* sector, int32_t* depth, Partition* partition, float emptyWeight, float gapWeight) {
  return gapSearch(sector, depth, partition, emptyWeight, gapWeight, nullptr);
}

float nhsscheme_DefaultSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  if (sector->numVertices <= 0 || *depth > 31) return FLT_MAX;
  // The polygons' extents on the three axes, measured once for the gap and the quantile search.
  PolygonExtents all[3] = {};
  PolygonExtent local[3 * localExtents];
  const bool measured = nhsstats_MeasureExtentsOfAxes(sector, all, local, 3 * localExtents) != 0;
  const PolygonExtents* extents = measured ? all : nullptr;
  float cost = gapSearch(sector, depth, partition, 0.15f, 0.05f, extents);
  if (cost == FLT_MAX && !nhssplit_SectorWithinLimits(sector, depth, nullptr)) {
    cost = quantileSearch(sector, depth, partition, data, extents);
    if (cost == FLT_MAX) cost = nhs_CentreSearch(sector, depth, partition);
  }
  if (measured) nhsstats_FreeExtentsOfAxes(all, local);
  return cost;
}

float nhsscheme_LargestExtentSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  return nhs_CentreSearch(sector, depth, partition);
}
