/*
 * Checks the build's split-scheme members against one small sector. Evaluators are given a
 * partition whose statistics were computed first, terminators are given a depth, and enumerators
 * are stepped one plane at a time. Selectors then pair an enumeration with an evaluation and fill
 * the partition they pick. Some members leave state in the toolkit, such as the current box list,
 * the enumerator list or the cached material boxes. Each test clears that state, or checks that it
 * is cleared, before the next test runs.
 */
#include <cfloat>
#include <cmath>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using SchemeMembersTest = ImportTest;

// A 3-4-5 triangle lying in y = 1 (material 0) and a small one in y = 0 (material 1),
// in a box of 10 x 2 x 5.
BuildSector* twoTriangles() {
  // The box is wider than the triangles reach: x stops at 8, y at 1, and z at 3. So the box, not
  // the vertices, decides the extents and the diagonal, sqrt(100 + 4 + 25) = sqrt(129).
  const BoundingBox box = Box({0, 0, 0}, {10, 2, 5});
  // The first triangle has legs 4 and 3, so its area is 6. The second has legs 2 and 2, so its
  // area is 2. The last argument gives the material count.
  return MakeSector({{0, 1, 0}, {4, 1, 0}, {0, 1, 3}, {6, 0, 0}, {8, 0, 0}, {6, 0, 2}},
                    {{{0, 1, 2}, 0}, {{3, 4, 5}, 1}}, 2, &box);
}

using Evaluator = float (*)(BuildSector*, int32_t*, Partition*, void*);

TEST_F(SchemeMembersTest, Evaluators) {
  auto s = owned(twoTriangles());
  // Aspect and combined costs are checked against this box diagonal, not the triangles' own.
  const float diagonal = std::sqrt(129.0f);
  float two = 2.0f;
  struct {
    const char* name;
    Evaluator evaluate;
    int32_t type;
    float value;
    void* data;
    float cost;
  } cases[] = {
      {"cut count", nhsscheme_CutCountCost, 0, 2.0f, nullptr, 1},
      {"space balance, centred", nhsscheme_SpaceBalanceCost, 0, 5.0f, nullptr, 0},
      {"space balance, at a fifth", nhsscheme_SpaceBalanceCost, 0, 2.0f, nullptr, 0.6f},
      {"polygon balance", nhsscheme_PolygonBalanceCost, 0, 5.0f, nullptr, 0},
      {"polygon balance, all right", nhsscheme_PolygonBalanceCost, 0, 0.0f, nullptr, 1},
      {"aspect", nhsscheme_AspectCost, 4, 1.0f, nullptr, diagonal / 2},
      {"extent", nhsscheme_ExtentCost, 8, 1.0f, nullptr, -5},
      {"coplanar area", nhsscheme_CoplanarAreaCost, 4, 1.0f, nullptr, -6},
      {"coplanar area, none", nhsscheme_CoplanarAreaCost, 0, 5.0f, nullptr, 0},
      {"coplanar area balanced", nhsscheme_CoplanarAreaBalancedCost, 4, 1.0f, &two, -3},
      {"coplanar area unbalanced", nhsscheme_CoplanarAreaBalancedCost, 0, 0.4f, nullptr, FLT_MAX},
      {"combined, in the plane", nhsscheme_CombinedCost, 4, 1.0f, nullptr, -2 / diagonal - 12},
      {"combined, cutting", nhsscheme_CombinedCost, 0, 2.0f, nullptr, -10 / diagonal + 0.5f},
      {"combined, unbalanced", nhsscheme_CombinedCost, 0, 1.0f, nullptr, FLT_MAX},
      {"shared materials", nhsscheme_SharedMaterialCost, 0, 5.0f, nullptr, 0},
      {"material difference", nhsscheme_MaterialDifferenceCost, 0, 0.0f, nullptr, 2},
      {"material split", nhsscheme_MaterialSplitCost, 0, 5.0f, nullptr, -2},
  };
  int32_t depth = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Partition p = Plane(c.type, c.value);
    // Statistics are computed for each case's own plane before its evaluator runs, and that
    // computation must return 1.
    ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
    const float cost = c.evaluate(s.get(), &depth, &p, c.data);
    // FLT_MAX marks a plane the evaluator refuses, so it is compared exactly rather than within
    // the tolerance.
    if (c.cost == FLT_MAX) {
      EXPECT_EQ(cost, FLT_MAX);
    } else {
      EXPECT_NEAR(cost, c.cost, 1e-4);
    }
  }
}

using Terminator = int32_t (*)(BuildSector*, int32_t*, void*);

TEST_F(SchemeMembersTest, Terminators) {
  auto s = owned(twoTriangles());  // extents 10, 2, 5; six vertices
  int32_t three = 3;
  float ten = 10.0f, nine = 9.0f;
  // The sector's extents are 10, 2 and 5. The wide limit of 10.5 in x stops the split. The tight
  // limit of exactly 10 does not, because equal counts as not below.
  V3d wide = {10.5f, 3, 6}, tight = {10, 3, 6};
  float low[5] = {0, 10, 4, 0.5f, 1}, high[5] = {0, 10, 20, 0.5f, 1};
  struct {
    const char* name;
    Terminator terminate;
    int32_t depth;
    void* data;
    int32_t stop;
  } cases[] = {
      {"default", nhssplit_DefaultTerminator, 40, nullptr, 0},
      {"vertex limit", nhssplit_VertexLimitTerminator, 1, nullptr, 1},
      {"depth below", nhssplit_DepthTerminator, 2, &three, 0},
      {"depth reached", nhssplit_DepthTerminator, 3, &three, 1},
      {"size", nhssplit_SizeTerminator, 1, &ten, 1},
      {"size too small", nhssplit_SizeTerminator, 1, &nine, 0},
      {"axis size", nhssplit_AxisSizeTerminator, 1, &wide, 1},
      {"axis size equal is not below", nhssplit_AxisSizeTerminator, 1, &tight, 0},
      {"height scaled, small", nhssplit_HeightScaledSizeTerminator, 1, low, 0},
      {"height scaled, large", nhssplit_HeightScaledSizeTerminator, 1, high, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The depth is passed by pointer, so each case gets a fresh copy and a change made by a
    // terminator cannot carry into the next case.
    int32_t depth = c.depth;
    EXPECT_EQ(c.terminate(s.get(), &depth, c.data), c.stop);
  }
}

std::vector<std::pair<int32_t, float>> enumerate(WorldImportPartitionEnumerator e, BuildSector* s, void* data) {
  std::vector<std::pair<int32_t, float>> planes;
  Partition p = {};
  // The counter starts at 0 and is carried from call to call, so the enumerator resumes where it
  // left off. The loop also stops after 100 planes, so an enumerator that never returns 0 still
  // ends.
  int32_t depth = 1, counter = 0;
  while (e(s, &depth, &p, data, &counter) && planes.size() < 100) planes.emplace_back(p.type, p.value);
  return planes;
}

using Planes = std::vector<std::pair<int32_t, float>>;

TEST_F(SchemeMembersTest, Enumerators) {
  auto s = owned(twoTriangles());
  int32_t two = 2;
  // Two divisions per axis give three planes each. Type 0 steps x over 0, 5 and 10, type 4 steps y
  // over 0, 1 and 2, and type 8 steps z over 0, 2.5 and 5.
  EXPECT_EQ(enumerate(nhsscheme_GridEnumerator, s.get(), &two),
            (Planes{{0, 0}, {0, 5}, {0, 10}, {4, 0}, {4, 1}, {4, 2}, {8, 0}, {8, 2.5f}, {8, 5}}));
  // These are the planes through each triangle, y = 1 for material 0 first and then y = 0 for
  // material 1.
  EXPECT_EQ(enumerate(nhsscheme_CoplanarPolygonEnumerator, s.get(), nullptr), (Planes{{4, 1}, {4, 0}}));
  VertexRangeData range = {0.5f, 2, 0};
  EXPECT_EQ(enumerate(nhsscheme_VertexRangeEnumerator, s.get(), &range), (Planes{{0, 0}, {0, 4}, {0, 0}}));
  auto boxes = owned(rtimport_BoxListCreate());
  EXPECT_EQ(enumerate(nhsscheme_MaterialBoxEnumerator, s.get(), boxes.get()),
            (Planes{{0, 0}, {0, 4}, {4, 1}, {4, 1}, {8, 0}, {8, 3}, {0, 6}, {0, 8}, {4, 0}, {4, 0}, {8, 0}, {8, 2}}));
  // The material boxes are left in the caller's list. The second box, around the small triangle,
  // reaches x = 8.
  ASSERT_EQ(boxes->numBoxes, 2) << "the material boxes copied out";
  EXPECT_EQ(boxes->boxes[1].sup.x, 8.0f);
  EXPECT_EQ(nhs_Toolkit().enumeratorList, nullptr) << "released at the end";
  boxes->boxes[0] = Box({1, -1, 1}, {3, 5, 4});
  boxes->numBoxes = 1;
  rtimport_SetCurrentBoxList(boxes.get());
  // The guide box spans x 1 to 3, y -1 to 5 and z 1 to 4. Its x and z faces lie inside the
  // sector's box and come out as planes, but its y faces fall outside 0 to 2 and do not.
  EXPECT_EQ(enumerate(nhsscheme_GuideFaceEnumerator, s.get(), nullptr), (Planes{{0, 1}, {0, 3}, {8, 1}, {8, 4}}));
  boxes.reset();
  // The current list is unset after its list is released.
  rtimport_SetCurrentBoxList(nullptr);
  takeError();

  const BoundingBox thin = Box({0, 0, 0}, {1, 0.000001f, 1});
  auto flat = owned(MakeSector({}, {}, 1, &thin));
  // The y extent of 0.000001 is too thin to step through, so only x and z give planes.
  EXPECT_EQ(enumerate(nhsscheme_GridEnumerator, flat.get(), &two), (Planes{{0, 0}, {0, 0.5f}, {0, 1}, {8, 0}, {8, 0.5f}, {8, 1}}))
      << "an axis with too fine a step is passed over";
}

using Selector = float (*)(BuildSector*, int32_t*, Partition*, void*);

TEST_F(SchemeMembersTest, Selectors) {
  auto s = owned(twoTriangles());
  float pair[2] = {0.15f, 0.25f};  // a gap must be a quarter of the extent: the free space wins
  int32_t two = 2;
  struct {
    const char* name;
    Selector select;
    int32_t depth;
    void* data;
    float cost;
    int32_t type;
    float value;
  } cases[] = {
      {"pair: the empty space above x = 8", nhsscheme_PairSelector, 1, pair, -2, 0, 8 + nhsscheme_Nudge(8)},
      {"gap then coplanar: the gap beside x = 4", nhsscheme_GapThenCoplanarSelector, 1, nullptr, -2, 0,
       4 + nhsscheme_Nudge(4)},
      {"gap then balance: the gap wins a tie", nhsscheme_GapThenBalanceSelector, 1, nullptr, 1, 0,
       4 + nhsscheme_Nudge(4)},
      {"depth switch, deep", nhsscheme_DepthSwitchSelector, 6, nullptr, -2, 0, 4 + nhsscheme_Nudge(4)},
      {"depth switch, shallow", nhsscheme_DepthSwitchSelector, 5, nullptr, 1, 0, 4 + nhsscheme_Nudge(4)},
      {"vertex balance", nhsscheme_VertexBalanceSelector, 1, &two, 0, 0, 5},
      {"material guide", nhsscheme_MaterialGuideSelector, 1, nhsscheme_DefaultSelectorData(), -2, 0,
       4 + nhsscheme_Nudge(4)},
      {"quantile, too deep", nhsscheme_QuantileSelector, 32, nhsscheme_DefaultSelectorData(), FLT_MAX, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Partition p = {};
    int32_t depth = c.depth;
    const float cost = c.select(s.get(), &depth, &p, c.data);
    EXPECT_NEAR(cost, c.cost, 1e-5);
    // A refused search leaves the partition unchecked. A found one must count both polygons
    // between its two sides.
    if (cost < FLT_MAX) {
      EXPECT_EQ(p.type, c.type);
      EXPECT_EQ(p.value, c.value);
      EXPECT_EQ(p.leftCount + p.rightCount, 2) << "statistics filled";
    }
  }
}

TEST_F(SchemeMembersTest, MaterialSearchBreaksTiesByTheSpaceBalance) {
  // Four loose vertices at x = 0.5 pull the quantiles down to 0.5, 1 and 2; no plane
  // across x lies in a polygon, so all cost the same and the most central wins.
  auto s = owned(Strip(1));
  const int32_t used = s->numVertices;
  std::vector<ptrdiff_t> corners;
  // Boundary vertices are saved as offsets, because growing the vertex array may move it. Each
  // pointer that is not null is rebased onto the new array afterwards.
  for (int32_t i = 0; i < s->numBoundaries; ++i) corners.push_back(s->boundaries[i].vertex - s->vertices);
  ASSERT_TRUE(nhs_Grow(s->vertices, s->numVertices, 4));
  for (int32_t i = 0; i < s->numBoundaries; ++i) {
    if (s->boundaries[i].vertex != nullptr) s->boundaries[i].vertex = s->vertices + corners[i];
  }
  // The four added vertices are used by no polygon, but they still shift the quantile keys.
  for (int32_t i = used; i < s->numVertices; ++i) s->vertices[i].position = {0.5f, 0, 0.5f};
  Partition p = {};
  int32_t depth = 1;
  EXPECT_EQ(nhsscheme_MaterialGuideSelector(s.get(), &depth, &p, nhsscheme_DefaultSelectorData()), 0.0f);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 2.0f);
}

TEST_F(SchemeMembersTest, GuideFacesAndCachedMaterialBoxes) {
  auto s = owned(twoTriangles());
  auto boxes = owned(rtimport_BoxListCreate());
  rtimport_BoxListGrow(boxes.get(), 1);
  boxes->boxes[0] = Box({1, -1, 1}, {3, 5, 4});
  rtimport_SetCurrentBoxList(boxes.get());
  Partition p = {};
  int32_t depth = 1;
  // The plane x = 1 lies on the guide box's own face, so it cuts no box and costs 0.
  EXPECT_EQ(nhsscheme_GuideFaceSelector(s.get(), &depth, &p, nullptr), 0.0f) << "a box's own face cuts no box";
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 1.0f);

  boxes.reset();
  rtimport_SetCurrentBoxList(nullptr);
  takeError();
  s.reset();

  // No free space: the faces of the two materials' boxes are the candidates, and the
  // boxes stay for the build.
  auto strip = owned(Strip(1));
  // The cached selector builds the material boxes into the toolkit and keeps them there until the
  // scheme state is released.
  const float cost = nhsscheme_CachedMaterialGuideSelector(strip.get(), &depth, &p, nullptr);
  ASSERT_NE(nhs_Toolkit().materialBoxes, nullptr);
  EXPECT_EQ(nhs_Toolkit().materialBoxes->numBoxes, 2);
  EXPECT_EQ(rtimport_GetCurrentBoxList(), nullptr) << "the current list is restored";
  EXPECT_EQ(cost, 0.0f);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.value, 2.0f);
  EXPECT_EQ(p.leftMaterialCount, 1);
  EXPECT_EQ(p.rightMaterialCount, 1);
  nhssplit_ReleaseSchemeState();
  EXPECT_EQ(nhs_Toolkit().materialBoxes, nullptr);
}

}  // namespace
