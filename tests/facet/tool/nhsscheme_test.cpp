/*
 * Checks the partition scheme's plane choosers on sectors built by MakeSector: their costs, the
 * planes they pick and the statistics they fill. A candidate finder returns FLT_MAX when it
 * proposes nothing. For a gap or free space it returns a negative cost, minus the width it found,
 * and puts the plane at the gap's low edge plus nhsscheme_Nudge of that edge. Partition types 0, 4
 * and 8 stand for the x, y and z axes, as the equal-keys quantile test shows. Several tests change
 * limits through rtimport_ParametersGet or install a guide box list before the call they are meant
 * to steer. Twins that share their owner's vertices must measure exactly like the owner, which
 * SamePartition checks byte for byte.
 */
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "facet/tool/import_fixture.h"
#include "facet/tool/rtimport/scheme_internal.h"

namespace {

using PartitionSchemeTest = ImportTest;

// Declared here and defined in a later anonymous namespace block. It compares the raw bytes of two
// partitions, so the type, the value and every filled statistic must agree.
bool SamePartition(const Partition& a, const Partition& b);

// Two triangles over x in [0, right] spanning y and z in [0, 10].
BuildSector* slab(float right, const BoundingBox& box) {
  // The first triangle is (0,0,0), (right,0,10), (0,10,10) and the second is (0,0,0),
  // (right,10,0), (right,0,10). Together they cover y and z fully but x only up to right, so the
  // box alone sets how much free space lies beyond them.
  return MakeSector({{0, 0, 0}, {right, 0, 10}, {0, 10, 10}, {right, 10, 0}}, {{{0, 1, 2}}, {{0, 3, 1}}}, 1, &box);
}

TEST_F(PartitionSchemeTest, EmptySpaceNeedsFifteenPercentAndThickness) {
  // Free space must exceed this fraction of the box's extent. In a box 10 wide, right = 8.4 leaves
  // 1.6 (16 %) and passes, while right = 8.6 leaves 1.4 (14 %) and fails.
  const float weight = 0.15f;
  int32_t depth = 1;
  struct {
    const char* name;
    float right;
    BoundingBox box;
    float cost;
  } cases[] = {
      {"a gap of 16 %", 8.4f, Box({0, 0, 0}, {10, 10, 10}), -1.6f},
      {"a gap of 14 %", 8.6f, Box({0, 0, 0}, {10, 10, 10}), FLT_MAX},
      {"a sector 0.002 thin", 8.4f, Box({0, 0, 0}, {10, 0.002f, 10}), FLT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = owned(slab(c.right, c.box));
    Partition p = {};
    // The cost is minus the free width, so 10 − 8.4 gives −1.6. The box only 0.002 thick yields
    // FLT_MAX even with 16 % free.
    const float cost = nhsscheme_EmptySpaceCandidate(s.get(), &depth, &p, &weight);
    if (c.cost == FLT_MAX) {
      EXPECT_EQ(cost, FLT_MAX);
    } else {
      EXPECT_NEAR(cost, c.cost, 1e-5);
      EXPECT_EQ(p.type, 0);
      // The plane sits just past the polygons' highest x, moved up by that coordinate's nudge.
      EXPECT_EQ(p.value, c.right + nhsscheme_Nudge(c.right));
      // Both triangles lie left of the plane, which shows the candidate also filled the partition
      // statistics.
      EXPECT_EQ(p.leftCount, 2) << "statistics filled";
    }
  }
}

TEST_F(PartitionSchemeTest, PolygonGapsNeedFivePercent) {
  // Gaps between polygons need only 5 % of the extent. The second triangle starts at 4.6 or 4.4
  // while the first ends at 4, leaving 0.6 (6 %) or 0.4 (4 %) of the box's 10.
  const float weight = 0.05f;
  int32_t depth = 1;
  for (float start : {4.6f, 4.4f}) {
    SCOPED_TRACE(start);
    const BoundingBox box = Box({0, 0, 0}, {10, 10, 10});
    // The first triangle covers x in [0,4] and the second runs from start to 10.
    auto s = owned(MakeSector({{0, 0, 0}, {4, 10, 0}, {0, 0, 10}, {start, 0, 0}, {10, 10, 10}, {10, 0, 10}},
                                {{{0, 1, 2}}, {{3, 4, 5}}}, 1, &box));
    Partition p = {};
    const float cost = nhsscheme_PolygonGapCandidate(s.get(), &depth, &p, &weight);
    if (start > 4.5f) {
      // The cost is minus the gap width, 4.6 − 4 = 0.6. The plane goes at the lower polygon's edge
      // plus its nudge, with one polygon on each side.
      EXPECT_NEAR(cost, -0.6f, 1e-5);
      EXPECT_EQ(p.type, 0);
      EXPECT_EQ(p.value, 4.0f + nhsscheme_Nudge(4.0f));
      EXPECT_EQ(p.leftCount, 1);
      EXPECT_EQ(p.rightCount, 1);
    } else {
      EXPECT_EQ(cost, FLT_MAX);
    }
  }
}

// One triangle per x range, each spanning y and z in [0, 10] (no gap there), in the order given;
// an empty range (lo > hi) is a polygon without corners. The box is x in [0, 22].
BuildSector* rangesAlongX(const std::vector<std::pair<float, float>>& ranges) {
  std::vector<V3d> positions;
  std::vector<PolygonSpec> polygons;
  for (const auto& [lo, hi] : ranges) {
    // A reversed range adds a polygon with no vertex indices and no positions, so it fills a
    // polygon slot but has no extent.
    if (lo > hi) {
      polygons.push_back({{}});
      continue;
    }
    // Indices are offsets into positions, so each triangle refers to the three corners pushed just
    // below.
    const int first = static_cast<int>(positions.size());
    // The corners (lo,0,0), (hi,10,10) and (lo,0,10) give x in [lo,hi] and y and z in [0,10].
    positions.push_back({lo, 0, 0});
    positions.push_back({hi, 10, 10});
    positions.push_back({lo, 0, 10});
    polygons.push_back({{first, first + 1, first + 2}});
  }
  // The box is fixed at 22 on x, so with weight 0.05 the smallest accepted gap is 1.1 in every
  // case.
  const BoundingBox box = Box({0, 0, 0}, {22, 10, 10});
  return MakeSector(positions, polygons, 1, &box);
}

std::vector<std::pair<float, float>> unitRanges(float from, int count) {
  std::vector<std::pair<float, float>> out;
  // Each range is one unit long and starts where the previous one ended, so the ranges touch
  // without gaps; unitRanges(12, 10) covers 12 to 22.
  for (int i = 0; i < count; ++i) out.push_back({from + static_cast<float>(i), from + static_cast<float>(i) + 1});
  return out;
}

TEST_F(PartitionSchemeTest, GapsAmongManyPolygonsAreFoundWhereverTheyLieAndInAnyOrder) {
  auto join = [](std::vector<std::pair<float, float>> a, const std::vector<std::pair<float, float>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<std::pair<float, float>> overlapping;
  // Twenty-one ranges, each 1.5 long and starting at an integer, overlap their neighbours by 0.5
  // and cover [0, 21.5] with no gap.
  for (int i = 0; i < 21; ++i) overlapping.push_back({static_cast<float>(i), static_cast<float>(i) + 1.5f});
  struct {
    const char* name;
    std::vector<std::pair<float, float>> ranges;
    float gapLo;  // the plane's coordinate before its nudge; NaN for none
    float width;
  } cases[] = {
      {"a gap in the middle", join(unitRanges(0, 10), unitRanges(12, 10)), 10, 2},
      {"a gap after the lowest polygon", join({{0, 1}}, unitRanges(3, 19)), 1, 2},
      {"a gap before the highest polygon", join(unitRanges(0, 19), {{21, 22}}), 19, 2},
      {"a gap narrower than the test's cells", join(unitRanges(0, 10), unitRanges(11.2f, 10)), 10, 1.2f},
      {"the last of two gaps", join(join(unitRanges(0, 5), unitRanges(7, 8)), unitRanges(17, 5)), 15, 2},
      {"polygons without corners beside a gap", join(join(unitRanges(0, 10), {{1, 0}, {1, 0}}), unitRanges(12, 10)),
       10, 2},
      {"overlapping polygons without a gap", overlapping, NAN, 0},
      {"touching polygons without a gap", unitRanges(0, 22), NAN, 0},
  };
  // With a minimum gap of 22 × 0.05 = 1.1, the 1.2-wide case just clears it.
  const float weight = 0.05f;
  // Over the limits: without a gap the default selector searches the quantiles.
  rtimport_ParametersGet()->maxPolygonsPerSector = 4;
  for (auto& c : cases) {
    // Each case runs forwards and reversed, showing that the gap found does not depend on polygon
    // order.
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (reversed ? ", reversed" : ""));
      std::vector<std::pair<float, float>> ranges = c.ranges;
      if (reversed) std::reverse(ranges.begin(), ranges.end());
      auto s = owned(rangesAlongX(ranges));
      // Guards that every case, corner-less polygons included, holds at least 16 polygons, the
      // many-polygon situation this test is about.
      ASSERT_GE(s->numPolygons, 16);
      int32_t depth = 1;
      Partition p = {};
      // The gap candidate and the default selector run on the same sector and depth. Wherever a
      // gap exists they must agree on the cost and on the whole partition.
      const float cost = nhsscheme_PolygonGapCandidate(s.get(), &depth, &p, &weight);
      // The default selector reads the same polygons from the extents it measures once.
      Partition chosen = {};
      const float chosenCost = nhsscheme_DefaultSelector(s.get(), &depth, &chosen, nhsscheme_DefaultSelectorData());
      // Without a gap, the selector's cost and plane must match a separate quantile search,
      // compared byte for byte.
      if (std::isnan(c.gapLo)) {
        EXPECT_EQ(cost, FLT_MAX);
        Partition quantile = {};
        EXPECT_EQ(chosenCost, nhs_QuantileSearch(s.get(), &depth, &quantile, nhsscheme_DefaultSelectorData()));
        EXPECT_TRUE(SamePartition(chosen, quantile)) << "no gap: the quantile search's plane";
        continue;
      }
      // With two gaps of equal width, [5,7] and [15,17] in "the last of two gaps", the upper one
      // at 15 is expected in both orders.
      EXPECT_NEAR(cost, -c.width, 1e-5);
      EXPECT_EQ(p.type, 0);
      EXPECT_EQ(p.value, c.gapLo + nhsscheme_Nudge(c.gapLo));
      EXPECT_EQ(chosenCost, cost);
      EXPECT_TRUE(SamePartition(chosen, p)) << chosen.type << " " << chosen.value;
    }
  }
}

// A few polygons' intervals are put in order however they come: the last of two gaps along x.
TEST_F(PartitionSchemeTest, GapsAmongFewPolygonsAreFoundInAnyOrder) {
  // The gaps lie at [2,4], width 2, and [5,8], width 3. The wider one is taken, so the cost is −3
  // at x = 5 plus its nudge.
  std::vector<std::pair<float, float>> ranges = {{0, 1}, {1, 2}, {4, 5}, {8, 9}, {9, 10}};
  // Starting from sorted order, next_permutation visits all 5! = 120 orders before it returns
  // false.
  std::vector<int> order = {0, 1, 2, 3, 4};
  const float weight = 0.05f;
  int orders = 0;
  do {
    std::vector<std::pair<float, float>> given;
    for (int i : order) given.push_back(ranges[i]);
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3] << order[4]);
    auto s = owned(rangesAlongX(given));
    int32_t depth = 1;
    Partition p = {};
    EXPECT_NEAR(nhsscheme_PolygonGapCandidate(s.get(), &depth, &p, &weight), -3.0f, 1e-5);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.value, 5.0f + nhsscheme_Nudge(5.0f));
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  // Confirms every ordering was tried.
  EXPECT_EQ(orders, 120);
}

TEST_F(PartitionSchemeTest, NudgeIsAFixedStepNearZeroAndScalesWithTheExponent) {
  const struct {
    float x, nudge;
  } cases[] = {
      {0.5f, 0.0011f},
      {-1.0f, 0.0011f},
      {8.4f, std::ldexp(1.0f, 3 - 24) + 0.001f},
      {-8.4f, std::ldexp(1.0f, 3 - 24) + 0.001f},
      {1.5f * 1048576.0f, 0.0625f},
  };
  // Near zero the nudge is a fixed 0.0011, for both 0.5 and −1. At ±8.4, exponent 3, it is
  // 2^(3−24) plus 0.001. At 1.5·2^20 it is 2^(20−24) = 0.0625 alone. The sign of x does not change
  // it.
  for (const auto& c : cases) EXPECT_EQ(nhsscheme_Nudge(c.x), c.nudge) << c.x;
}

TEST_F(PartitionSchemeTest, BalanceCostWeighsBothSides) {
  // The box is 10 by 2 by 5 with no polygons, so the cost comes only from the statistics set by
  // hand below.
  const BoundingBox box = Box({0, 0, 0}, {10, 2, 5});
  auto s = owned(MakeSector({}, {}, 1, &box));
  int32_t depth = 1;
  Partition p = {};
  // These counts stay fixed for both sides; only the type and value change between cases.
  p.leftCount = 3, p.rightCount = 2, p.cutCount = 1, p.leftMaterialCount = 1, p.rightMaterialCount = 2;
  p.leftOverlap = 1.0f;
  struct {
    const char* name;
    int32_t type;
    float value;
    float cost;
  } cases[] = {
      {"along the longest axis", 0, 5.0f, 858.0f},
      {"across a short axis", 4, 1.0f, 1138.5f / (0.2f * 1.6666666f * 0.39999998f + 0.5f)},
      {"within 0.001 of the low face", 0, 0.0009f, FLT_MAX},
      {"within 0.001 of the high face", 0, 9.9995f, FLT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.type = c.type;
    p.value = c.value;
    // Planes within 0.001 of either face of the box on their axis cost FLT_MAX, as at 0.0009 and
    // 9.9995 on x. A cut across the short y axis costs 1138.5 divided by the same favour
    // expression the floor test uses for y.
    const float cost = nhsscheme_BalanceCost(s.get(), &depth, &p);
    if (c.cost == FLT_MAX) {
      EXPECT_EQ(cost, FLT_MAX);
    } else {
      // The tolerance is relative to the expected cost, since the costs run into the hundreds.
      EXPECT_NEAR(cost, c.cost, c.cost * 1e-5f);
    }
  }
  p.type = 0, p.value = 5.0f, p.rightMaterialCount = 0;
  // With no material on the right side the cost is FLT_MAX.
  EXPECT_EQ(nhsscheme_BalanceCost(s.get(), &depth, &p), FLT_MAX) << "nothing on one side";
  p.rightMaterialCount = 2;
  rtimport_ParametersGet()->maxPolygonsPerSector = 2;  // two blocks on the left: no halving
  // The expected value adds the two side terms 1.1·1159 and 858 to their absolute difference,
  // within 0.01.
  EXPECT_NEAR(nhsscheme_BalanceCost(s.get(), &depth, &p), 1.1f * 1159 + 858 + std::fabs(1.1f * 1159 - 858), 0.01f);
}

TEST_F(PartitionSchemeTest, GuideBoxesCutStrictlyInsideConflict) {
  // The sector spans x in [0,4] and y and z in [0,1]; the plane tested is x = 2.
  const BoundingBox box = Box({0, 0, 0}, {4, 1, 1});
  auto s = owned(MakeSector({}, {}, 1, &box));
  auto list = owned(rtimport_BoxListCreate());
  // Growing the list by one slot gives boxes[0], and SetCurrentBoxList makes the conflict cost
  // read this list.
  rtimport_BoxListGrow(list.get(), 1);
  rtimport_SetCurrentBoxList(list.get());
  int32_t depth = 1;
  // Each conflicting guide box adds this weight.
  const float weight = 2.5f;
  struct {
    const char* name;
    BoundingBox guide;
    float value;
    float weighted;
  } cases[] = {
      {"cut inside", Box({1.5f, -1, -1}, {2.5f, 2, 2}), 2.0f, 2.5f},
      {"on its face", Box({2, -1, -1}, {2.5f, 2, 2}), 2.0f, 0},
      {"beside the sector", Box({1.5f, 3, -1}, {2.5f, 4, 2}), 2.0f, 0},
      {"touching the sector's side", Box({1.5f, 1, -1}, {2.5f, 4, 2}), 2.0f, 2.5f},
      {"holding the whole sector", Box({-1, -1, -1}, {5, 2, 2}), 2.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->boxes[0] = c.guide;
    Partition p = Plane(0, c.value);
    // A guide box counts only when the plane passes strictly inside it and the box meets the
    // sector. A box whose face is at x = 2, one lying beside the sector on y, or one enclosing the
    // whole sector gives 0. A box touching the sector's side at y = 1 still conflicts.
    EXPECT_EQ(nhsscheme_GuideConflictCost(s.get(), &depth, &p, &weight), c.weighted);
    // With no weight, a conflict is reported as FLT_MAX and no conflict as 0.
    EXPECT_EQ(nhsscheme_GuideConflictCost(s.get(), &depth, &p, nullptr), c.weighted > 0 ? FLT_MAX : 0.0f);
  }
  // A second slot holding the same box doubles the cost to 5.
  rtimport_BoxListGrow(list.get(), 1);
  list->boxes[0] = list->boxes[1] = Box({1.5f, -1, -1}, {2.5f, 2, 2});
  Partition p = Plane(0, 2.0f);
  EXPECT_EQ(nhsscheme_GuideConflictCost(s.get(), &depth, &p, &weight), 5.0f) << "the weight for every conflict";
}

TEST_F(PartitionSchemeTest, DefaultSelectorSearchesQuantilesOnlyForSectorsOverTheLimits) {
  // The values checked in this file show that Strip spans x in [0,4], is flat on y and spans z in
  // [0,1].
  auto s = owned(Strip());
  Partition p = {};
  int32_t depth = 1;
  // Within the default limits and with no free space, the selector proposes nothing.
  EXPECT_EQ(nhsscheme_DefaultSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData()), FLT_MAX)
      << "within the limits and no free space";
  rtimport_ParametersGet()->maxPolygonsPerSector = 4;
  // Lowering the polygon limit to 4 puts the sector over it, and the quantile search finds x = 2
  // with 4 polygons on each side.
  const float cost = nhsscheme_DefaultSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData());
  ASSERT_LT(cost, FLT_MAX);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 2.0f) << "the balanced middle";
  EXPECT_EQ(p.leftCount, 4);
  EXPECT_EQ(p.rightCount, 4);
  // Depth 32 returns FLT_MAX while depth 31 still yields a plane.
  depth = 32;
  EXPECT_EQ(nhsscheme_DefaultSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData()), FLT_MAX);
  depth = 31;
  EXPECT_LT(nhsscheme_DefaultSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData()), FLT_MAX);

  // A guide box the middle plane would cut: the next quantile plane wins however good the middle is.
  auto list = owned(rtimport_BoxListCreate());
  rtimport_BoxListGrow(list.get(), 1);
  // This box spans x from 1.5 to 2.5, so it conflicts with x = 2 and the selector moves on to x =
  // 3.
  list->boxes[0] = Box({1.5f, -1, -1}, {2.5f, 1, 2});
  rtimport_SetCurrentBoxList(list.get());
  depth = 1;
  ASSERT_LT(nhsscheme_DefaultSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData()), FLT_MAX);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 3.0f);
}

TEST_F(PartitionSchemeTest, QuantilesOfEqualKeysProposeOnePlanePerAxis) {
  // Three identical corners give each axis three equal keys.
  auto s = owned(MakeSector({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{{0, 1, 2}}}));
  Partition p = {};
  int32_t depth = 1, counter = 0;
  std::vector<std::pair<int32_t, float>> planes;
  // The enumerator returns nonzero for each plane it writes into p and returns 0 when it is done;
  // counter starts at 0 for a fresh enumeration.
  while (nhsscheme_QuantileEnumerator(s.get(), &depth, &p, nhsscheme_DefaultSelectorData(), &counter)) {
    planes.emplace_back(p.type, p.value);
  }
  // Equal keys collapse to a single plane per axis, in the order x, y, z.
  const std::vector<std::pair<int32_t, float>> expected = {{0, 1.0f}, {4, 2.0f}, {8, 3.0f}};
  EXPECT_EQ(planes, expected);
}

TEST_F(PartitionSchemeTest, QuantilesComeFromTheMiddleFifthOneAPerBucket) {
  auto s = owned(Strip());
  Partition p = {};
  int32_t depth = 1, counter = 0;
  std::vector<std::pair<int32_t, float>> planes;
  // The enumeration runs until it is exhausted; that final call is the one that frees the keys
  // checked below.
  while (nhsscheme_QuantileEnumerator(s.get(), &depth, &p, nhsscheme_DefaultSelectorData(), &counter)) {
    planes.emplace_back(p.type, p.value);
  }
  // x: keys 4 to 6 of ten are 2, 2, 3; y is flat; z: 0 and 1.
  const std::vector<std::pair<int32_t, float>> expected = {{0, 2.0f}, {0, 3.0f}, {4, 0.0f}, {8, 0.0f}, {8, 1.0f}};
  EXPECT_EQ(planes, expected);
  EXPECT_EQ(nhs_Toolkit().quantile.keys, nullptr) << "the keys go when the enumeration ends";
}

TEST_F(PartitionSchemeTest, QuantilesAreThoseOfAFullSort) {
  struct {
    const char* name;
    float buckets;
    float low, high;  // x and z keys; y spans [-1, 1] about zero
    int32_t steps;    // x and z on this many steps of the span (0: anywhere)
    int32_t count;    // vertices
    bool negativeZero;  // one y is -0
  } cases[] = {
      {"twenty buckets", 20.0f, -40.0f, 90.0f, 0, 997, false},
      {"three buckets", 3.0f, 5.0f, 6.0f, 0, 997, false},
      {"more buckets than are kept unsorted", 1000.0f, -40.0f, 90.0f, 0, 997, false},
      {"many equal keys, as a lake's block corners", 20.0f, 0.0f, 2048.0f, 128, 3001, false},
      {"keys with a -0 among them", 20.0f, -40.0f, 90.0f, 0, 997, true},
      {"few keys", 20.0f, -40.0f, 90.0f, 0, 41, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<V3d> positions;
    uint32_t seed = 5;
    // A linear congruential step. The top 24 bits plus one, divided by 2^24 + 1, keep each result
    // strictly between 0 and 1.
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return (static_cast<float>(seed >> 8) + 1.0f) / 16777217.0f;  // never 0
    };
    // With steps at 0 the key falls anywhere in [low, high]. Otherwise it snaps to a grid of steps
    // points, such as 2048/128 = 16-unit spacing in the lake case, which produces many ties.
    auto across = [&]() {
      const float f = next();
      return c.steps == 0 ? c.low + f * (c.high - c.low)
                          : c.low + std::floor(f * static_cast<float>(c.steps)) * ((c.high - c.low) / c.steps);
    };
    for (int i = 0; i < c.count; ++i) {
      // y alternates in sign around zero, so keys of both signs appear.
      const float side = i % 2 == 0 ? 1.0f : -1.0f;
      positions.push_back({across(), side * next(), across()});
    }
    // Puts a −0 into the middle vertex's y for the signed-zero case.
    if (c.negativeZero) positions[c.count / 2].y = -0.0f;
    auto s = owned(MakeSector(positions, {}));
    // Planes are compared as a type plus raw bits and printed back as floats through bit_cast, so
    // a −0 and a +0 would count as different.
    const auto planes = Enumerated(s.get(), c.buckets);
    const auto expected = CandidatesOfAFullSort(positions, c.buckets);
    ASSERT_EQ(planes.size(), expected.size());
    for (size_t i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i], expected[i]) << "plane " << i << ": expected " << expected[i].first << " at "
                                        << std::bit_cast<float>(expected[i].second) << ", got " << planes[i].first
                                        << " at " << std::bit_cast<float>(planes[i].second);
    }
  }
}

// Bare values stand for the keys only where equal coordinates are equal bits and every one is a
// number: one -0, infinity or NaN anywhere keeps the keys with their vertices.
TEST_F(PartitionSchemeTest, QuantileKeysAreBareValuesOnlyForNumbersWithoutANegativeZero) {
  struct {
    const char* name;
    int32_t axis;
    float odd;  // one vertex's coordinate on the axis
    bool bare;
  } cases[] = {
      {"numbers", 1, 2.5f, true},           {"a +0", 0, 0.0f, true},
      {"a -0 on x", 0, -0.0f, false},       {"a -0 on y", 1, -0.0f, false},
      {"a -0 on z", 2, -0.0f, false},       {"an infinity", 2, INFINITY, false},
      {"a NaN", 1, NAN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<V3d> positions;
    for (int i = 0; i < 50; ++i) positions.push_back({1.0f + i, 2.0f + (i % 7), 3.0f + (i % 11)});
    // Vertex 17 gets the odd coordinate on the chosen axis; the other 49 are plain numbers.
    nhs_Component(positions[17], c.axis) = c.odd;
    auto s = owned(MakeSector(positions, {}, 1, nullptr));
    Partition p = {};
    int32_t depth = 1, counter = 0;
    // The first call builds the keys. quantile.values is set only when bare values can stand for
    // them.
    ASSERT_EQ(nhsscheme_QuantileEnumerator(s.get(), &depth, &p, nullptr, &counter), 1);
    EXPECT_EQ(nhs_Toolkit().quantile.values != nullptr, c.bare);
    // Drains the enumeration so its keys are released before the next case.
    while (nhsscheme_QuantileEnumerator(s.get(), &depth, &p, nullptr, &counter)) {
    }
  }
}

TEST_F(PartitionSchemeTest, LargestExtentTakesTheLongestAxisAGuideLets) {
  auto s = owned(Strip());
  Partition p = {};
  int32_t depth = 1;
  // The cost is minus the longest extent: x spans 4, so the cost is −4 with the plane at x's
  // centre, 2.
  EXPECT_EQ(nhsscheme_LargestExtentSelector(s.get(), &depth, &p, nullptr), -4.0f);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 2.0f);
  EXPECT_EQ(p.leftCount, 4) << "statistics filled";
  auto list = owned(rtimport_BoxListCreate());
  rtimport_BoxListGrow(list.get(), 1);
  list->boxes[0] = Box({1.5f, -1, 0.6f}, {2.5f, 1, 2});  // cuts x = 2 and y = 0, not z = 0.5
  rtimport_SetCurrentBoxList(list.get());
  // With x = 2 and y = 0 both cut by the guide, z's centre 0.5 is taken at minus its extent, 1.
  EXPECT_EQ(nhsscheme_LargestExtentSelector(s.get(), &depth, &p, nullptr), -1.0f);
  EXPECT_EQ(p.type, 8);
  EXPECT_EQ(p.value, 0.5f);
  list->boxes[0] = Box({-1, 0, -1}, {2.5f, 1, 0.75f});  // cuts x = 2 and z = 0.5; y = 0 is its face
  // Only y is left, and its extent is 0, giving −0.
  EXPECT_EQ(nhsscheme_LargestExtentSelector(s.get(), &depth, &p, nullptr), -0.0f);
  EXPECT_EQ(p.type, 4);
  list->boxes[0] = Box({-1, -1, -1}, {2.5f, 1, 0.75f});
  EXPECT_EQ(nhsscheme_LargestExtentSelector(s.get(), &depth, &p, nullptr), FLT_MAX) << "every centre conflicts";
}

TEST_F(PartitionSchemeTest, SchemeSetUpInstallsTheDefaultsOrAGuideTreeCopy) {
  int32_t terminatorData = 7;
  // Scheme 0 installs the default selector and terminator. The pointer passed in becomes the
  // terminator data, while the selector data is the default selector's own.
  nhsscheme_SetPartitionScheme(0, &terminatorData);
  EXPECT_EQ(nhs_Toolkit().selector, nhsscheme_DefaultSelector);
  EXPECT_EQ(nhs_Toolkit().terminator, nhssplit_DefaultTerminator);
  EXPECT_EQ(nhs_Toolkit().selectorData, nhsscheme_DefaultSelectorData());
  EXPECT_EQ(nhs_Toolkit().terminatorData, &terminatorData);

  const BoundingBox box = Box({0, 0, 0}, {8, 8, 8});
  auto tree = owned(nullkd_CreateGuideKDTree(&box));
  nullkd_AddPartition(tree.get(), 0, 2.0f);
  nhsscheme_SetPartitionScheme(1, tree.get());
  // The caller's tree is released before the checks, showing the scheme holds its own copy, with
  // parent links that point inside that copy.
  tree.reset();  // the scheme keeps its own copy
  EXPECT_EQ(nhs_Toolkit().selector, nhsscheme_GuideTreeSelector);
  EXPECT_EQ(nhs_Toolkit().terminator, nhssplit_GuideTreeTerminator);
  const GuideTreeSchemeData& scheme = nhs_Toolkit().guideTree;
  ASSERT_NE(scheme.tree, nullptr);
  EXPECT_EQ(scheme.tree->value, 2.0f);
  EXPECT_EQ(scheme.tree->left->parent, scheme.tree);
  // Releasing the scheme state frees the copy and clears its pointer.
  nhssplit_ReleaseSchemeState();
  EXPECT_EQ(nhs_Toolkit().guideTree.tree, nullptr);
}

TEST_F(PartitionSchemeTest, GuideTreeSchemeOffersItsPlanesInPreOrder) {
  const BoundingBox box = Box({0, 0, 0}, {8, 8, 8});
  auto tree = owned(nullkd_CreateGuideKDTree(&box));
  rtimport_ParametersGet()->overlapFraction = 0.0f;
  // The root splits x at 4 and its left child splits z at 2; the other children are leaves.
  nullkd_AddPartition(tree.get(), 0, 4.0f);
  nullkd_AddPartition(tree->left, 8, 2.0f);
  nhsscheme_SetPartitionScheme(1, tree.get());
  tree.reset();
  auto s = owned(MakeSector({{1, 1, 1}, {7, 1, 1}, {1, 1, 7}, {7, 7, 7}}, {{{0, 1, 2}}, {{1, 3, 2}}}, 1, &box));
  Partition p = {};
  int32_t depth = 1;
  void* data = nhs_Toolkit().selectorData;
  // At depth 1 the terminator does not stop the sector.
  EXPECT_EQ(nhssplit_GuideTreeTerminator(s.get(), &depth, data), 0);
  // For a guide plane the selector returns 1.0, fills the partition with that plane's statistics
  // and copies them back into the tree node.
  EXPECT_EQ(nhsscheme_GuideTreeSelector(s.get(), &depth, &p, data), 1.0f);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 4.0f);
  EXPECT_EQ(nhs_Toolkit().guideTree.tree->statistics[0], p.cutCount) << "statistics copied back";
  // At depth 2 the next call yields the left child's plane, z = 2, following pre-order.
  depth = 2;
  EXPECT_EQ(nhsscheme_GuideTreeSelector(s.get(), &depth, &p, data), 1.0f);
  EXPECT_EQ(p.type, 8);
  EXPECT_EQ(p.value, 2.0f);
  // The next entries are leaves: a sector within the limits gets no plane and the walk goes on.
  EXPECT_EQ(nhsscheme_GuideTreeSelector(s.get(), &depth, &p, data), FLT_MAX);
  // Once the left child's left leaf has been passed, the walk's cursor stands on left->right.
  EXPECT_EQ(nhs_Toolkit().guideTree.walk.cursor->node, nhs_Toolkit().guideTree.tree->left->right);
}

}  // namespace

namespace {

// A sector of triangles and quads in three materials over shared corners, each vertex first
// used in its array's order, and a twin that shares those vertices instead of owning them,
// as the build's split sides do.
class SharedTwinTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    uint32_t seed = 17;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<V3d> positions;
    // Forty random corners with x and z in [0,20) and y in [0,5).
    for (int i = 0; i < 40; ++i) positions.push_back({next() * 20, next() * 5, next() * 20});
    std::vector<PolygonSpec> polygons;
    for (int i = 0; i + 2 < 40; ++i) {
      // Where i % 5 == 4, the polygon is a quad on corners i, i+1, i+3 and i+2; every other
      // polygon is a triangle of three consecutive corners. The material is i % 3.
      if (i % 5 == 4 && i + 3 < 40) {
        polygons.push_back({{i, i + 1, i + 3, i + 2}, i % 3});
      } else {
        polygons.push_back({{i, i + 1, i + 2}, i % 3});
      }
    }
    const BoundingBox box = Box({-6, -6, -6}, {30, 12, 30});
    owner = MakeSector(positions, polygons, 3, &box);
    // The twin is a shallow copy. It keeps the owner's other arrays, drops the vertices and gets
    // its own copy of the boundary entries.
    twin = *owner;
    entries.assign(owner->boundaries, owner->boundaries + owner->numBoundaries);
    twin.vertices = nullptr;
    twin.boundaries = entries.data();
  }
  void TearDown() override {
    // Only owner is destroyed; the twin's remaining pointers alias the owner's arrays, and the
    // vector frees entries.
    nhsutil_DestroyBuildSector(owner, nullptr);
    ImportTest::TearDown();
  }
  BuildSector* owner = nullptr;
  BuildSector twin = {};
  // Holds the twin's boundaries, so it must live as long as twin does.
  std::vector<BoundaryEntry> entries;
};

bool SamePartition(const Partition& a, const Partition& b) { return std::memcmp(&a, &b, sizeof(Partition)) == 0; }

TEST_F(SharedTwinTest, ASectorThatSharesItsVerticesIsMeasuredAsOneThatOwnsThem) {
  // Checks that the twin really takes the shared-vertex path and the owner does not.
  ASSERT_TRUE(nhs_SharesVertices(&twin));
  ASSERT_FALSE(nhs_SharesVertices(owner));
  for (float overlap : {0.0f, 0.2f}) {
    rtimport_ParametersGet()->overlapFraction = overlap;
    for (int32_t type : {0, 4, 8}) {
      // The values lie below, inside and beyond the corners' range, for each axis and each
      // overlap.
      for (float value : {-1.0f, 2.5f, 3.0f, 10.01f, 15.0f}) {
        SCOPED_TRACE(testing::Message() << overlap << " " << type << " " << value);
        Partition a = Plane(type, value), b = Plane(type, value);
        // Statistics computed on the owner and on the twin must be byte-identical.
        ASSERT_EQ(nhsstats_ComputePartitionStatistics(owner, &a), 1);
        ASSERT_EQ(nhsstats_ComputePartitionStatistics(&twin, &b), 1);
        EXPECT_TRUE(SamePartition(a, b));
      }
    }
  }
  int32_t depth = 1;
  const float weight = 0.15f;
  Partition a = {}, b = {};
  // The box [−6,30] around corners in [0,20] leaves free space for the empty-space candidate.
  const float emptyA = nhsscheme_EmptySpaceCandidate(owner, &depth, &a, &weight);
  ASSERT_LT(emptyA, FLT_MAX) << "the box leaves free space";
  EXPECT_EQ(nhsscheme_EmptySpaceCandidate(&twin, &depth, &b, &weight), emptyA);
  EXPECT_TRUE(SamePartition(a, b));

  auto quantiles = [&depth](BuildSector* sector) {
    std::vector<std::pair<int32_t, float>> planes;
    Partition p = {};
    int32_t counter = 0;
    while (nhsscheme_QuantileEnumerator(sector, &depth, &p, nhsscheme_DefaultSelectorData(), &counter)) {
      planes.push_back({p.type, p.value});
    }
    return planes;
  };
  // Requiring more than ten planes makes sure the comparison covers a real enumeration.
  const auto planes = quantiles(owner);
  EXPECT_GT(planes.size(), 10u);
  EXPECT_EQ(quantiles(&twin), planes);

  // Tight limits force the default selector to choose a plane on both sectors.
  rtimport_ParametersGet()->maxPolygonsPerSector = 4;
  rtimport_ParametersGet()->maxSectorExtent = 8;
  a = b = {};
  const float cost = nhsscheme_DefaultSelector(owner, &depth, &a, nhsscheme_DefaultSelectorData());
  ASSERT_LT(cost, FLT_MAX);
  EXPECT_EQ(nhsscheme_DefaultSelector(&twin, &depth, &b, nhsscheme_DefaultSelectorData()), cost);
  EXPECT_TRUE(SamePartition(a, b));
}

}  // namespace

namespace {

// The quantile search leaves out planes whose floor is above its best: the floor must lie
// under the cost of every plane on its axis, for every block size and overlap.
TEST_F(SharedTwinTest, BalanceCostFloorIsBelowEveryPlaneOfItsAxis) {
  int32_t depth = 1;
  for (int32_t perSector : {1, 2, 4, 19, 64}) {
    rtimport_ParametersGet()->maxPolygonsPerSector = perSector;
    for (float overlap : {0.0f, 0.2f}) {
      rtimport_ParametersGet()->overlapFraction = overlap;
      for (int32_t type : {0, 4, 8}) {
        const int32_t axis = nhs_AxisIndex(type);
        // The floor for an axis is computed once from the owner and its polygon count. Every
        // finite cost over 201 planes across [−6,30] must be at least this floor.
        const double floor = nhsscheme_BalanceCostFloor(owner, axis, owner->numPolygons);
        ASSERT_GT(floor, 0.0);
        int32_t finite = 0;
        for (int32_t step = 0; step <= 200; ++step) {
          // The values step by 0.18 across the whole box on each axis.
          const float value = -6.0f + 36.0f * static_cast<float>(step) / 200.0f;
          SCOPED_TRACE(testing::Message() << perSector << " " << overlap << " " << type << " " << value);
          Partition p = Plane(type, value);
          ASSERT_EQ(nhsstats_ComputePartitionStatistics(owner, &p), 1);
          const float cost = nhsscheme_BalanceCost(owner, &depth, &p);
          // Planes the cost rejects are skipped; only the finite ones must clear the floor.
          if (cost == FLT_MAX) continue;
          ++finite;
          EXPECT_GE(cost, floor);
        }
        EXPECT_GT(finite, 10) << "planes across the sector were measured";
      }
    }
  }
}

// Two triangles apart on x, one material: the cut between them costs the floor itself (two single
// blocks, halved), and a flat axis's floor is raised by its favour.
TEST_F(PartitionSchemeTest, BalanceCostFloorIsReachedByAPerfectCut) {
  const BoundingBox box = Box({0, 0, 0}, {10, 2, 10});
  // The triangles cover x in [0,2] and [8,10], so x = 5 separates them, one on each side.
  auto s = owned(MakeSector({{0, 0, 0}, {2, 0, 0}, {0, 1, 2}, {8, 0, 0}, {10, 0, 0}, {10, 1, 2}},
                            {{{0, 1, 2}}, {{3, 4, 5}}}, 1, &box));
  int32_t depth = 1;
  for (int32_t perSector : {1, 2}) {
    SCOPED_TRACE(perSector);
    rtimport_ParametersGet()->maxPolygonsPerSector = perSector;
    Partition p = Plane(0, 5.0f);
    ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
    const float cost = nhsscheme_BalanceCost(s.get(), &depth, &p);
    // The perfect cut costs 501 with either block size.
    EXPECT_EQ(cost, 501.0f);
    const double floor = nhsscheme_BalanceCostFloor(s.get(), 0, 2);
    EXPECT_LE(floor, cost);
    // With two polygons to a block the floor cannot know that each side holds one.
    if (perSector == 1) {
      EXPECT_GT(floor, cost * 0.9999) << "the floor of a perfect cut is the cost itself";
    }
  }
  rtimport_ParametersGet()->maxPolygonsPerSector = 1;
  // The same favour expression as in the BalanceCost y case. Dividing the x floor by it, about
  // 0.63, raises the floor for y.
  const float favour = 0.2f * 1.6666666f * 0.39999998f + 0.5f;
  EXPECT_NEAR(nhsscheme_BalanceCostFloor(s.get(), 1, 2), 501.0 / favour, 0.01) << "y is a fifth of x";
  // Passing three polygons instead of two lifts the floor from 501 to 1403.
  EXPECT_NEAR(nhsscheme_BalanceCostFloor(s.get(), 0, 3), 1403.0, 0.02) << "three blocks are not halved";
}

}  // namespace

namespace {

// A sector of a few polygons, and a twin that shares its vertices: the world build's kind of
// sector, which measures the planes it takes from its extents.
struct SmallCase {
  const char* name;
  std::vector<V3d> positions;
  std::vector<PolygonSpec> polygons;
  BoundingBox box;
};

std::vector<SmallCase> SmallCases() {
  std::vector<SmallCase> cases;
  const BoundingBox wide = Box({-8, -8, -8}, {40, 40, 40});
  // Lake blocks on a 16-unit grid, one triangle each, a column left out: a gap on x, coordinates
  // that tie on x and z.
  // Without it, and in the blocks' own box: no gap and no free space.
  for (int leftOut : {2, -1}) {
    // leftOut = 2 drops the column at x in [32,48], leaving a gap 16 wide; −1 keeps all twelve
    // blocks.
    SmallCase lake = {leftOut >= 0 ? "lake blocks with a column left out" : "lake blocks", {}, {},
                      Box({0, 0, 0}, {64, 11, 48})};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (c == leftOut) continue;
        // Each block's base height cycles through 0 to 6, so with the 5-unit rise the top reaches
        // 11, the box's height.
        const float x = 16.0f * c, z = 16.0f * r, low = static_cast<float>((r * 5 + c * 3) % 7);
        const auto at = static_cast<int>(lake.positions.size());
        // The corners (x,low,z), (x+16,low+5,z+16) and (x,low,z+16) span the block's 16-by-16
        // square on x and z.
        lake.positions.insert(lake.positions.end(), {{x, low, z}, {x + 16, low + 5, z + 16}, {x, low, z + 16}});
        // Materials alternate by column.
        lake.polygons.push_back({{at, at + 1, at + 2}, c % 2});
      }
    }
    cases.push_back(lake);
  }
  // Random triangles in two clusters, in three materials, from 2 to 15 of them.
  uint32_t seed = 23;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int count : {2, 3, 5, 8, 15}) {
    SmallCase random = {"random triangles in two clusters", {}, {}, wide};
    for (int i = 0; i < count; ++i) {
      // Even-numbered triangles fall near 0 and odd-numbered ones near 20 on x and z, leaving x
      // from 8 to 20 empty between the clusters.
      const float base = i % 2 == 0 ? 0.0f : 20.0f;
      const auto at = static_cast<int>(random.positions.size());
      for (int k = 0; k < 3; ++k) random.positions.push_back({base + next() * 8, next() * 30, base + next() * 12});
      random.polygons.push_back({{at, at + 1, at + 2}, i % 3});
    }
    cases.push_back(random);
  }
  // Flat in y, with signed zeros; a polygon on one point and one without corners.
  cases.push_back({"flat, signed zeros, degenerate polygons",
                   {{-0.0f, 0, 0}, {4, -0.0f, 0}, {0, 0, 4}, {10, 0, 10}, {14, 0, 10}, {10, 0, 14}, {6, 0, 6}},
                   {{{0, 1, 2}, 0}, {{3, 4, 5}, 1}, {{6, 6, 6}, 0}, {{}, 1}},
                   Box({-2, -1, -2}, {16, 1, 16})});
  // Touching and overlapping triangles: no gap on any axis, and (in their own box) no free space.
  cases.push_back({"touching polygons",
                   {{0, 0, 0}, {5, 5, 5}, {0, 5, 0}, {5, 0, 5}, {10, 5, 10}, {5, 5, 5}, {4, 1, 4}, {9, 4, 9}, {6, 2, 6}},
                   {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}, {{6, 7, 8}, 0}},
                   Box({0, 0, 0}, {10, 5, 10})});
  // Corners that are no number on one axis: that axis's extents are not used.
  for (float odd : {std::nanf(""), INFINITY}) {
    // NaN and infinity each get their own case.
    cases.push_back({"a corner that is no number on y",
                     {{0, 0, 0}, {2, odd, 2}, {0, 2, 2}, {10, 0, 10}, {12, 2, 12}, {10, 2, 10}},
                     {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}},
                     Box({-1, -1, -1}, {13, 3, 13})});
  }
  return cases;
}

// The default selector reads a small sector's gap and free space from the extents it measures
// and takes their planes measured from them: the planes, costs and statistics of the corners.
TEST_F(PartitionSchemeTest, SmallSectorsChooseFromTheirExtentsAsFromTheirCorners) {
  // Every case runs with a limit of one polygon per sector.
  rtimport_ParametersGet()->maxPolygonsPerSector = 1;
  int gaps = 0, quantiles = 0;
  for (const SmallCase& c : SmallCases()) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.polygons.size() << " polygons");
    auto owner = owned(MakeSector(c.positions, c.polygons, 3, &c.box));
    // Builds the shared-vertex twin the same way SharedTwinTest does.
    BuildSector twin = *owner;
    std::vector<BoundaryEntry> entries(owner->boundaries, owner->boundaries + owner->numBoundaries);
    twin.vertices = nullptr;
    twin.boundaries = entries.data();
    ASSERT_TRUE(nhs_SharesVertices(&twin));
    for (float overlap : {0.0f, 0.3f}) {
      SCOPED_TRACE(overlap);
      rtimport_ParametersGet()->overlapFraction = overlap;
      int32_t depth = 1;
      Partition byCorners = {}, chosen = {}, owned = {};
      // Gap search runs on the twin with the weights the other tests use: 0.15 for empty space and
      // 0.05 for polygon gaps.
      const float gapCost = nhs_GapSearch(&twin, &depth, &byCorners, 0.15f, 0.05f);
      const float cost = nhsscheme_DefaultSelector(&twin, &depth, &chosen, nhsscheme_DefaultSelectorData());
      // Sets the owner's scratch flags to 7 so that stale values would show if the selector left
      // no flags of its own.
      for (int32_t i = 0; i < owner->numVertices; ++i) owner->vertices[i].scratch0 = owner->vertices[i].scratch1 = 7;
      EXPECT_EQ(nhsscheme_DefaultSelector(owner.get(), &depth, &owned, nhsscheme_DefaultSelectorData()), cost);
      EXPECT_TRUE(SamePartition(chosen, owned)) << "the sector that owns its vertices measures its corners";
      if (cost < FLT_MAX) {
        // Its vertices' flags are those of the plane taken.
        std::vector<std::pair<int32_t, int32_t>> flags;
        // The recorded flags must survive a recomputation of statistics for the chosen plane,
        // which shows the selector ends with that plane's flags on the vertices.
        for (int32_t i = 0; i < owner->numVertices; ++i) flags.push_back({owner->vertices[i].scratch0, owner->vertices[i].scratch1});
        Partition again = Plane(owned.type, owned.value);
        ASSERT_EQ(nhsstats_ComputePartitionStatistics(owner.get(), &again), 1);
        for (int32_t i = 0; i < owner->numVertices; ++i) {
          EXPECT_EQ(flags[i], std::make_pair(owner->vertices[i].scratch0, owner->vertices[i].scratch1)) << i;
        }
      }
      // A gap the search finds must be the selector's choice; otherwise the selector must agree
      // with the quantile search.
      if (gapCost < FLT_MAX) {
        ++gaps;
        EXPECT_EQ(cost, gapCost);
        EXPECT_TRUE(SamePartition(chosen, byCorners)) << chosen.type << " " << chosen.value;
        continue;
      }
      ++quantiles;
      Partition quantile = {};
      EXPECT_EQ(cost, nhs_QuantileSearch(&twin, &depth, &quantile, nhsscheme_DefaultSelectorData()));
      if (cost < FLT_MAX) {
        EXPECT_TRUE(SamePartition(chosen, quantile));
      }
    }
  }
  // Enough cases must hit both the gap path and the quantile path for both to count as covered.
  EXPECT_GT(gaps, 6);
  EXPECT_GT(quantiles, 2);
}

}  // namespace
