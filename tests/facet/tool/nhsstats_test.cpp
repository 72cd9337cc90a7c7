/*
 * Tests for the partition statistics, which sort a sector's polygons against an axis-aligned
 * plane. They count which side each polygon falls on, with and without an overlap allowance, and
 * also count vertex flags and materials per side. Per-axis extents come from
 * nhsstats_MeasureExtents, which gives each polygon's low and high on one axis.
 * nhsstats_SortExtents orders those extents, and both forms feed their own statistics routines.
 * Those routines must return a Partition byte-identical to the vertex-based
 * nhsstats_ComputePartitionStatistics. The overlap allowance is the global
 * rtimport_ParametersGet()->overlapFraction, so tests set it before computing.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using PartitionStatisticsTest = ImportTest;

// One triangle classified against y = 0 (type 4): the expected side counts, overlap-side counts
// and how far the left or right polygon reaches past the plane.
struct StatsCase {
  const char* name;
  float overlapFraction;
  std::vector<V3d> triangle;  // against the plane y = 0
  // Each field expects 0 or 1, because a case holds a single triangle; the cut, left and right
  // fields use the thousandth tolerance, and the overlap fields use the allowance.
  int32_t cut, left, right, overlapCut, overlapLeft, overlapRight;
  float leftOverlap, rightOverlap;
};

// The cases show the two tolerances differ. Plain counts treat a corner within 0.001 of the plane
// as on it, but with fraction 0 the overlap counts do not. So 0.0005 above is only an overlap cut.
// A cut triangle goes to the side of its deeper corner, and ties go left. In "2 above and 5 below"
// it is left, reaching 2 past the plane. Polygons wholly within the tolerance count right.
const StatsCase statsCases[] = {
    {"touching from below, 0.0005 above", 0, {{0, -1, 0}, {1, -1, 0}, {0, 0.0005f, 1}}, 0, 1, 0, 1, 0, 0, 0, 0},
    {"touching from below, on the plane", 0, {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, 0, 1, 0, 0, 1, 0, 0, 0},
    {"lying in the plane", 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0, 0, 1, 0, 0, 1, 0, 0},
    {"within a thousandth of the plane", 0, {{0, 0, 0}, {1, 0.0009f, 0}, {0, -0.0009f, 1}}, 0, 0, 1, 1, 0, 0, 0, 0},
    {"2 above and 5 below", 0, {{0, 2, 0}, {1, -5, 0}, {0, -5, 1}}, 1, 1, 0, 1, 0, 0, 2, 0},
    {"5 above and 2 below", 0, {{0, 5, 0}, {1, -2, 0}, {0, 5, 1}}, 1, 0, 1, 1, 0, 0, 0, 2},
    {"equal depths count left", 0, {{0, 3, 0}, {1, -3, 0}, {0, 0, 1}}, 1, 1, 0, 1, 0, 0, 3, 0},
    {"reaching within the allowance", 0.25f, {{0, 0.5f, 0}, {1, -3, 0}, {0, -3, 1}}, 1, 1, 0, 0, 1, 0, 0.5f, 0},
    {"reaching past the allowance", 0.25f, {{0, 1.5f, 0}, {1, -3, 0}, {0, -3, 1}}, 1, 1, 0, 1, 0, 0, 1.5f, 0},
    {"above the plane", 0.25f, {{0, 1, 0}, {1, 2, 0}, {0, 3, 1}}, 0, 0, 1, 0, 0, 1, 0, 0},
};

// Repeats the one-triangle computation per case inside a box spanning ±4, so the allowance follows
// from the fraction alone.
TEST_F(PartitionStatisticsTest, CountsOneTriangleAgainstAPlane) {
  const BoundingBox box = Box({-4, -4, -4}, {4, 4, 4});
  for (const StatsCase& c : statsCases) {
    SCOPED_TRACE(c.name);
    // The fraction is global state, set before each case's computation reads it.
    rtimport_ParametersGet()->overlapFraction = c.overlapFraction;
    auto s = owned(MakeSector(c.triangle, {{{0, 1, 2}}}, 1, &box));
    Partition p = {};
    // Type 4 selects the y axis, matching Plane(axis * 4, ...) used elsewhere.
    p.type = 4;
    p.value = 0.0f;
    ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
    // With this box the expected allowance is 4 × fraction: 0.25 gives limits 1 and -1, which is
    // why 0.5 above fits and 1.5 above is an overlap cut.
    EXPECT_EQ(p.maxLeftValue, 4 * c.overlapFraction);
    EXPECT_EQ(p.minRightValue, -4 * c.overlapFraction);
    EXPECT_EQ(p.cutCount, c.cut);
    EXPECT_EQ(p.leftCount, c.left);
    EXPECT_EQ(p.rightCount, c.right);
    EXPECT_EQ(p.overlapCutCount, c.overlapCut);
    EXPECT_EQ(p.overlapLeftCount, c.overlapLeft);
    EXPECT_EQ(p.overlapRightCount, c.overlapRight);
    EXPECT_EQ(p.leftOverlap, c.leftOverlap);
    EXPECT_EQ(p.rightOverlap, c.rightOverlap);
  }
}

// Checks the per-vertex side bits the vertex pass leaves in scratch0 (thousandth tolerance) and
// scratch1 (overlap allowance): 1 is left, 2 right, 3 both.
TEST_F(PartitionStatisticsTest, VertexFlagsMarkSidesWithinAThousandth) {
  rtimport_ParametersGet()->overlapFraction = 0.5f;
  const BoundingBox box = Box({-4, -4, -4}, {4, 4, 4});
  // x coordinates straddle the thousandth either side of the plane x = 0, and ±3 lie past the
  // allowance of 2.
  auto s = owned(MakeSector({{-0.002f, 0, 0}, {-0.0009f, 0, 0}, {0.0009f, 0, 0}, {0.002f, 0, 0}, {3, 0, 0}, {-3, 0, 0}},
                              {}, 1, &box));
  Partition p = Plane(0, 0.0f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
  // ±0.0009 lie within a thousandth and get both bits; ±0.002 fall just outside, so they get one
  // side only.
  const int32_t side[] = {1, 3, 3, 2, 2, 1};
  const int32_t overlap[] = {3, 3, 3, 3, 2, 1};  // allowance 2 on each side
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->vertices[i].scratch0, side[i]) << "vertex " << i;
    EXPECT_EQ(s->vertices[i].scratch1, overlap[i]) << "vertex " << i;
  }
}

// Checks per-material counts; materialCount counts the materials used, 1 and then 3, not the
// sector's declared 4.
TEST_F(PartitionStatisticsTest, CountsMaterialsPerSide) {
  rtimport_ParametersGet()->overlapFraction = 0.0f;
  const std::vector<V3d> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  auto s = owned(MakeSector(v, {{{0, 1, 2}, 3}, {{3, 4, 5}, 3}}, 4));
  // z = 10 lies above both triangles (z 0 and 5), so everything is left and material 3 is left
  // only.
  Partition clear = Plane(8, 10.0f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &clear), 1);
  EXPECT_EQ(clear.materialCount, 1);
  EXPECT_EQ(clear.leftMaterialCount, 1);
  EXPECT_EQ(clear.rightMaterialCount, 0);
  EXPECT_EQ(clear.sharedMaterialCount, 0);
  // Released before the second sector so only one is alive at a time.
  s.reset();

  // Material 0 sits at z 0, material 2 at z 5, and material 1's triangle spans z 0 to 5, so z =
  // 2.5 cuts it.
  auto mixed = owned(MakeSector(v, {{{0, 1, 2}, 0}, {{3, 4, 5}, 2}, {{0, 1, 5}, 1}}, 4));
  Partition middle = Plane(8, 2.5f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(mixed.get(), &middle), 1);
  EXPECT_EQ(middle.materialCount, 3);
  // A material with a cut polygon counts on both sides and as shared, which makes left and right
  // each 2 with 3 materials in all.
  EXPECT_EQ(middle.leftMaterialCount, 2) << "0, and 1 which straddles";
  EXPECT_EQ(middle.rightMaterialCount, 2) << "2, and 1 which straddles";
  EXPECT_EQ(middle.sharedMaterialCount, 1);
  EXPECT_EQ(middle.cutCount, 1);
}

// Sectors for measuring planes both ways: their positions and polygons, and their materials.
struct ExtentsCase {
  const char* name;
  std::vector<V3d> positions;
  std::vector<PolygonSpec> polygons;
  int32_t numMaterials;
};

// Builds the sectors shared by the extents tests. The linear congruential steps make the
// pseudo-random layouts repeat on every run.
std::vector<ExtentsCase> ExtentsCases() {
  std::vector<ExtentsCase> cases;
  // A lake's blocks: one triangle per block, from its lowest corner up to its highest.
  ExtentsCase lake = {"a lake of 6 x 5 blocks", {}, {}, 1};
  uint32_t seed = 7;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 6; ++c) {
      seed = seed * 1664525u + 1013904223u;
      // seed >> 24 is 0..255, so lows run from 0 to 31.875 in steps of 0.125, each block's
      // triangle rising 9.5 above its low.
      const float low = static_cast<float>(seed >> 24) / 8.0f;
      const auto at = static_cast<int>(lake.positions.size());
      const float x = 16.0f * c, z = 16.0f * r;
      lake.positions.insert(lake.positions.end(), {{x, low, z}, {x + 16, low + 9.5f, z + 16}, {x, low, z + 16}});
      lake.polygons.push_back({{at, at + 1, at + 2}, 0});
    }
  }
  cases.push_back(lake);
  // Corners on, within and just past a thousandth of the planes, signed zeros, three materials
  // and one outside the list, a polygon of four corners and one without any.
  cases.push_back({"corners about the planes",
                   {{0, 0, 0}, {-0.0f, 0.0009f, 1}, {0.001f, -0.001f, 2}, {0.0011f, 2, -0.0011f}, {-0.002f, -3, 0.5f},
                    {4, 4, 4}, {-4, 1, -4}},
                   {{{0, 1, 2}, 0}, {{2, 3, 4}, 1}, {{0, 3, 5, 6}, 2}, {{}, 1}, {{1, 4, 6}, -1}, {{5, 6, 0}, 2}, {{}, 2}},
                   3});
  // Coordinates whose distances from a plane overflow.
  cases.push_back({"coordinates near the float limit",
                   {{3e38f, 0, 0}, {-3e38f, 1, 0}, {0, -3e38f, 3e38f}, {1, 2, 3}},
                   {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}, {{0, 3, 1}, 0}},
                   1});
  // More materials than the tables' room on the stack.
  ExtentsCase many = {"a hundred materials", {}, {}, 100};
  for (int i = 0; i < 100; ++i) {
    const float x = static_cast<float>(i % 10), y = static_cast<float>(i / 10);
    const auto at = static_cast<int>(many.positions.size());
    many.positions.insert(many.positions.end(), {{x, y, 0}, {x + 1.5f, y, 1}, {x, y + 1.5f, 2}});
    many.polygons.push_back({{at, at + 1, at + 2}, i});
  }
  cases.push_back(many);
  // Long and short polygons overlapping in four materials (one listed twice as far apart), and
  // polygons lying in planes: a plane has polygons wholly on each side, across it and near it.
  ExtentsCase mixed = {"long, short and flat polygons in four materials", {}, {}, 5};
  seed = 11;
  // Yields floats in [0, 1) from the top 24 bits of the next state.
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 120; ++i) {
    // Every 13th polygon is long (40), other multiples of 5 are flat (all corners one point), the
    // rest short (3).
    const float size = i % 13 == 0 ? 40.0f : i % 5 == 0 ? 0.0f : 3.0f;
    const V3d at = {next() * 60 - 30, next() * 60 - 30, next() * 60 - 30};
    const auto first = static_cast<int>(mixed.positions.size());
    for (int k = 0; k < 3; ++k) mixed.positions.push_back({at.x + next() * size, at.y + next() * size, at.z + next() * size});
    // Every 7th polygon takes material 4, the rest materials 0 to 3 by i % 4.
    mixed.polygons.push_back({{first, first + 1, first + 2}, i % 7 == 0 ? 4 : i % 4});
  }
  cases.push_back(mixed);
  // Lows of both signs over many magnitudes, signed zeros and repeated values, so that an order
  // of the lows differs in every byte of their bits.
  ExtentsCase spread = {"lows of both signs and many magnitudes", {}, {}, 3};
  seed = 29;
  for (int i = 0; i < 48; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The mantissa is 1 + (0..4095)/4096, in [1, 2), and the exponent runs from -20 to 19, so
    // magnitudes span about 2^-20 to 2^20.
    const float magnitude = std::ldexp(1.0f + static_cast<float>(seed >> 20) / 4096.0f, static_cast<int>(seed >> 8) % 40 - 20);
    // Every 11th low is a signed zero (negative for even i), other multiples of 7 repeat 3.0, and
    // the rest take a sign from the seed's low bit.
    const float low = i % 11 == 0 ? (i % 2 == 0 ? -0.0f : 0.0f) : i % 7 == 0 ? 3.0f : (seed & 1) != 0 ? -magnitude : magnitude;
    const auto first = static_cast<int>(spread.positions.size());
    spread.positions.insert(spread.positions.end(),
                            {{low, -low, low}, {low + magnitude, 1, low * 0.5f}, {low + 0.5f, low, 2 * magnitude}});
    spread.polygons.push_back({{first, first + 1, first + 2}, i % 3});
  }
  cases.push_back(spread);
  return cases;
}

// Bitwise comparison, so a -0.0f against 0.0f or differing NaN bits counts as a mismatch, which a
// field-wise == would miss.
bool SameMeasure(const Partition& a, const Partition& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Formats a Partition for failure messages; %a prints the reach values exactly in hexadecimal, so
// one-ulp differences show.
std::string Describe(const Partition& p) {
  char text[256];
  std::snprintf(text, sizeof text, "cut %d left %d right %d overlap %d/%d/%d materials %d/%d/%d/%d reach %a %a",
                p.cutCount, p.leftCount, p.rightCount, p.overlapCutCount, p.overlapLeftCount, p.overlapRightCount,
                p.leftMaterialCount, p.rightMaterialCount, p.sharedMaterialCount, p.materialCount, p.leftOverlap,
                p.rightOverlap);
  return text;
}

// For each case, fraction and axis, all three routines must agree byte for byte on many planes.
// The extent pass feeds both the extents and the sorted extents, and those are made once per axis
// and reused across every plane.
TEST_F(PartitionStatisticsTest, ExtentsMeasureEveryPlaneAsTheVerticesDo) {
  for (const ExtentsCase& c : ExtentsCases()) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeSector(c.positions, c.polygons, c.numMaterials));
    int planes = 0;
    for (float fraction : {0.0f, 0.25f, 1.0f}) {
      rtimport_ParametersGet()->overlapFraction = fraction;
      for (int32_t axis = 0; axis < 3; ++axis) {
        PolygonExtents extents = {};
        ASSERT_EQ(nhsstats_MeasureExtents(s.get(), axis, &extents), 1);
        EXPECT_EQ(extents.usable, 1);
        SortedExtents sorted = {};
        ASSERT_EQ(nhsstats_SortExtents(s.get(), &extents, &sorted), 1);
        // Fixed probes include both signed zeros and values far outside every case.
        std::vector<float> values = {0.0f, -0.0f, 0.5f, 1e30f, -1e30f};
        for (const V3d& p : c.positions) {
          const float v = nhs_Component(p, axis);
          // Each coordinate ± 0.001 and the next float past those probe both edges of the
          // thousandth tolerance.
          values.insert(values.end(), {v, v + 0.001f, v - 0.001f, std::nextafter(v + 0.001f, 1e38f),
                                       std::nextafter(v - 0.001f, -1e38f)});
        }
        for (float v : values) {
          Partition byVertices = Plane(axis * 4, v);
          // Copies of one Partition, so all three routines start from the same bytes that
          // SameMeasure later compares.
          Partition byExtents = byVertices;
          Partition bySorted = byVertices;
          ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &byVertices), 1);
          ASSERT_EQ(nhsstats_ComputeFromExtents(s.get(), &extents, &byExtents), 1);
          ASSERT_EQ(nhsstats_ComputeFromSortedExtents(s.get(), &sorted, &bySorted), 1);
          EXPECT_TRUE(SameMeasure(byExtents, byVertices))
              << "axis " << axis << " at " << v << " overlap " << fraction << ": expected " << Describe(byVertices)
              << ", got " << Describe(byExtents);
          EXPECT_TRUE(SameMeasure(bySorted, byVertices))
              << "sorted, axis " << axis << " at " << v << " overlap " << fraction << ": expected "
              << Describe(byVertices) << ", got " << Describe(bySorted);
          ++planes;
        }
        // Released in the reverse order of making.
        nhsstats_FreeSortedExtents(&sorted);
        nhsstats_FreeExtents(&extents);
      }
    }
    // Guards against a case whose loops ran too few planes to mean anything.
    EXPECT_GT(planes, 100);
  }
  // Restores the global fraction so later tests start from 0.
  rtimport_ParametersGet()->overlapFraction = 0.0f;
}

// Sorted extents hold the polygons with corners ascending by their lows, each once, with the
// highest high up to each place and each material's first and last place; the others apart.
TEST_F(PartitionStatisticsTest, SortedExtentsAreThePolygonsInTheOrderOfTheirLows) {
  // Both sides are sorted before comparing, so the order within the sorted form is checked only
  // through lows never decreasing.
  for (const ExtentsCase& c : ExtentsCases()) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeSector(c.positions, c.polygons, c.numMaterials));
    for (int32_t axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(axis);
      PolygonExtents extents = {};
      ASSERT_EQ(nhsstats_MeasureExtents(s.get(), axis, &extents), 1);
      SortedExtents sorted = {};
      ASSERT_EQ(nhsstats_SortExtents(s.get(), &extents, &sorted), 1);
      auto record = [](const PolygonExtent& x) {
        // The key separates -0.0 from 0.0 through signbit, since == treats them as equal; that
        // makes the multiset comparison sign-exact.
        return std::make_tuple(x.lo < 0.0f || std::signbit(x.lo), std::fabs(x.lo), x.hi, x.materialIndex);
      };
      std::vector<std::tuple<bool, float, float, int32_t>> given, got, givenEmpty, gotEmpty;
      for (int32_t i = 0; i < extents.numPolygons; ++i) {
        const PolygonExtent& x = extents.polygons[i];
        (x.lo <= x.hi ? given : givenEmpty).push_back(record(x));
      }
      ASSERT_EQ(sorted.numPolygons, static_cast<int32_t>(given.size()));
      ASSERT_EQ(sorted.numEmpty, static_cast<int32_t>(givenEmpty.size()));
      for (int32_t i = 0; i < sorted.numEmpty; ++i) gotEmpty.push_back(record(sorted.empty[i]));
      std::sort(givenEmpty.begin(), givenEmpty.end());
      std::sort(gotEmpty.begin(), gotEmpty.end());
      EXPECT_EQ(gotEmpty, givenEmpty) << "each polygon without corners once";
      // reachByLo[i] must equal the running maximum of the highs from place 0 through i.
      float reach = -FLT_MAX;
      for (int32_t i = 0; i < sorted.numPolygons; ++i) {
        got.push_back(record(sorted.byLo[i]));
        if (i > 0) {
          // Equal lows may appear in either order; only a descending pair fails.
          EXPECT_FALSE(sorted.byLo[i].lo < sorted.byLo[i - 1].lo) << i;
        }
        reach = std::max(reach, sorted.byLo[i].hi);
        EXPECT_EQ(sorted.reachByLo[i], reach) << i;
      }
      std::sort(given.begin(), given.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, given) << "each polygon once";
      for (int32_t m = 0; m < c.numMaterials; ++m) {
        // A material absent from byLo expects first = numPolygons and last = -1.
        int32_t first = sorted.numPolygons, last = -1;
        for (int32_t i = 0; i < sorted.numPolygons; ++i) {
          if (sorted.byLo[i].materialIndex != m) continue;
          first = std::min(first, i);
          last = i;
        }
        EXPECT_EQ(sorted.firstByLo[m], first) << m;
        EXPECT_EQ(sorted.lastByLo[m], last) << m;
      }
      nhsstats_FreeSortedExtents(&sorted);
      nhsstats_FreeExtents(&extents);
    }
  }
}

// A NaN or infinite y makes axis 1 unusable while axis 0, whose coordinates are all finite, stays
// usable.
TEST_F(PartitionStatisticsTest, ExtentsOfACornerThatIsNoNumberAreNotUsed) {
  for (float odd : {std::nanf(""), INFINITY, -INFINITY}) {
    auto s = owned(MakeSector({{0, 0, 0}, {1, odd, 0}, {0, 1, 1}}, {{{0, 1, 2}, 0}}, 1));
    PolygonExtents x = {};
    ASSERT_EQ(nhsstats_MeasureExtents(s.get(), 0, &x), 1);
    EXPECT_EQ(x.usable, 1) << "x is a number everywhere";
    nhsstats_FreeExtents(&x);
    PolygonExtents y = {};
    ASSERT_EQ(nhsstats_MeasureExtents(s.get(), 1, &y), 1);
    EXPECT_EQ(y.usable, 0) << odd;
    nhsstats_FreeExtents(&y);
  }
}

// The largest and smallest numbers are numbers: every axis stays usable, with their extents.
TEST_F(PartitionStatisticsTest, TheThreeAxesKeepUsableCornersAtTheEndsOfTheFloats) {
  // FLT_MAX and the smallest subnormal are finite, so all three axes stay usable.
  const float big = FLT_MAX, tiny = FLT_TRUE_MIN;
  auto s = owned(MakeSector({{big, -big, tiny}, {-big, tiny, big}, {tiny, big, -big}, {0, 0, 0}},
                            {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}}, 1));
  PolygonExtents all[3] = {};
  ASSERT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), all), 1);
  for (int32_t axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_EQ(all[axis].usable, 1);
    ASSERT_EQ(all[axis].numPolygons, 2);
    // Polygon 0 holds big, -big and tiny on every axis, in rotated order, so each axis spans the
    // whole float range.
    EXPECT_EQ(all[axis].polygons[0].lo, -big);
    EXPECT_EQ(all[axis].polygons[0].hi, big);
  }
  nhsstats_FreeExtentsOfAxes(all);
}

// A corner that is no number on one axis makes that axis alone unusable, whichever it is.
TEST_F(PartitionStatisticsTest, TheThreeAxesMarkUnusableOnlyTheAxisOfACornerThatIsNoNumber) {
  for (int32_t odd = 0; odd < 3; ++odd) {
    for (float value : {std::nanf(""), INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << "axis " << odd << " holds " << value);
      V3d corner = {1, 2, 3};
      (odd == 0 ? corner.x : odd == 1 ? corner.y : corner.z) = value;
      auto s = owned(MakeSector({{0, 0, 0}, corner, {0, 1, 1}, {5, 5, 5}}, {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}}, 1));
      PolygonExtents all[3] = {};
      ASSERT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), all), 1);
      for (int32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(all[axis].usable, axis == odd ? 0 : 1) << axis;
      nhsstats_FreeExtentsOfAxes(all);
    }
  }
}

// The three axes measured at once are each axis measured alone: polygons of three and four
// corners in two materials, a polygon without corners, and a corner that is no number on y.
TEST_F(PartitionStatisticsTest, ExtentsOfTheThreeAxesAreThoseOfEachAxisAlone) {
  // Corner 4's y is NaN; polygon 2 has no corners; polygon 1 has four corners.
  auto s = owned(MakeSector({{0, 0, 0}, {4, 1, -2}, {1, 3, 5}, {-3, 2, 1}, {2, std::nanf(""), 7}, {6, -1, 2}},
                            {{{0, 1, 2}, 0}, {{1, 3, 2, 5}, 1}, {{}, 1}, {{3, 4, 5}, 0}, {{5, 0, 3}, 1}}, 2));
  PolygonExtents all[3] = {};
  ASSERT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), all), 1);
  for (int32_t axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    PolygonExtents one = {};
    ASSERT_EQ(nhsstats_MeasureExtents(s.get(), axis, &one), 1);
    EXPECT_EQ(all[axis].axis, axis);
    EXPECT_EQ(all[axis].usable, one.usable);
    EXPECT_EQ(all[axis].usable, axis == 1 ? 0 : 1);
    ASSERT_EQ(all[axis].numPolygons, one.numPolygons);
    EXPECT_EQ(one.numPolygons, 5);
    float leastLo = FLT_MAX, mostLo = -FLT_MAX;
    for (int32_t i = 0; i < one.numPolygons; ++i) {
      const PolygonExtent& a = all[axis].polygons[i];
      const PolygonExtent& b = one.polygons[i];
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
      // Polygons without corners (lo > hi) are left out of the least and most lows.
      if (b.lo > b.hi) continue;
      leastLo = std::min(leastLo, b.lo);
      mostLo = std::max(mostLo, b.lo);
    }
    // The lows' least and most, of the polygons with corners only.
    EXPECT_EQ(all[axis].leastLo, leastLo);
    EXPECT_EQ(all[axis].mostLo, mostLo);
    EXPECT_EQ(one.leastLo, leastLo);
    EXPECT_EQ(one.mostLo, mostLo);
    nhsstats_FreeExtents(&one);
  }
  nhsstats_FreeExtentsOfAxes(all);
  // In storage of the caller's that holds them: the same extents, and the storage is left to it.
  PolygonExtent storage[3 * 5];
  PolygonExtents kept[3] = {};
  // 15 entries give each axis five, and axis k's extents are expected at storage + 5k.
  ASSERT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), kept, storage, 3 * 5), 1);
  for (int32_t axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    PolygonExtents one = {};
    ASSERT_EQ(nhsstats_MeasureExtents(s.get(), axis, &one), 1);
    EXPECT_EQ(kept[axis].polygons, storage + axis * 5);
    EXPECT_EQ(kept[axis].usable, one.usable);
    ASSERT_EQ(kept[axis].numPolygons, one.numPolygons);
    EXPECT_EQ(std::memcmp(kept[axis].polygons, one.polygons, sizeof(PolygonExtent) * 5), 0);
    nhsstats_FreeExtents(&one);
  }
  // Given the caller's storage, freeing clears the pointers and leaves the storage to the caller.
  nhsstats_FreeExtentsOfAxes(kept, storage);
  EXPECT_EQ(kept[0].polygons, nullptr);
}

// A sector's polygon count sizes the three axes' arrays but is not trusted: a count below or
// above its terminators still gives one extent per terminator, as one axis alone measures them.
TEST_F(PartitionStatisticsTest, ExtentsOfTheThreeAxesFollowTheTerminatorsNotTheCount) {
  // The sector has five polygons; numPolygons is overwritten below to mis-state that.
  auto s = owned(MakeSector({{0, 0, 0}, {4, 1, -2}, {1, 3, 5}, {-3, 2, 1}, {6, -1, 2}},
                            {{{0, 1, 2}, 0}, {{1, 3, 2}, 1}, {{}, 1}, {{3, 4, 0}, 0}, {{4, 0, 2}, 1}}, 2));
  for (int32_t count : {1, 4, 5, 9}) {
    SCOPED_TRACE(count);
    s->numPolygons = count;
    for (bool given : {false, true}) {
      // Sized for the largest count tried, 9 per axis.
      PolygonExtent storage[3 * 9];
      PolygonExtents all[3] = {};
      ASSERT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), all, given ? storage : nullptr, given ? 3 * 9 : 0), 1);
      for (int32_t axis = 0; axis < 3; ++axis) {
        PolygonExtents one = {};
        ASSERT_EQ(nhsstats_MeasureExtents(s.get(), axis, &one), 1);
        ASSERT_EQ(all[axis].numPolygons, 5);
        ASSERT_EQ(one.numPolygons, 5);
        EXPECT_EQ(std::memcmp(all[axis].polygons, one.polygons, sizeof(PolygonExtent) * 5), 0) << axis;
        EXPECT_EQ(all[axis].leastLo, one.leastLo);
        EXPECT_EQ(all[axis].mostLo, one.mostLo);
        nhsstats_FreeExtents(&one);
      }
      nhsstats_FreeExtentsOfAxes(all, given ? storage : nullptr);
    }
  }
  // Restores the true count before the sector is destroyed.
  s->numPolygons = 5;
}

using PartitionStatisticsMemoryTest = OutOfMemoryImportTest;

// Failing the first allocation must leave every axis's pointer null, whether no storage is given
// or storage too small for the 6 extents two polygons need.
TEST_F(PartitionStatisticsMemoryTest, ExtentsOfTheThreeAxesThatCannotBeHadKeepNothing) {
  // The three axes share one block; storage of the caller's too small for them asks for it.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}, {{2, 1, 0}, 0}}, 1));
  PolygonExtent storage[5];
  for (PolygonExtent* given : {static_cast<PolygonExtent*>(nullptr), storage}) {
    PolygonExtents all[3] = {};
    FailAllocationAfter(0);
    EXPECT_EQ(nhsstats_MeasureExtentsOfAxes(s.get(), all, given, 5), 0);
    // The same code the toolkit records for other failed allocations in these tests.
    EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000013));
    for (const PolygonExtents& x : all) EXPECT_EQ(x.polygons, nullptr);
  }
}

TEST_F(PartitionStatisticsMemoryTest, TablesThatCannotBeHadFailWithTheToolkitsError) {
  // More materials than the tables' room on the stack.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 64}}, 65));
  Partition p = Plane(0, 0.5f);
  FailAllocationAfter(0);
  EXPECT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, static_cast<int32_t>(0x80000013));
}

}  // namespace
