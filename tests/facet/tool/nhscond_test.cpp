/*
 * Tests the geometry-conditioning steps of the world import on small hand-built sectors, both one
 * step at a time and through the whole nhscond_ConditionGeometry run. Each test builds a sector
 * with MakeSector, sets any parameters through rtimport_ParametersGet, runs the step and then
 * checks two things. Whole checks that the entry layout is intact, and PolygonsOf reads corners
 * and materials back for comparison. Table-driven cases run in one test under SCOPED_TRACE. The
 * last two tests register counting user-data callbacks, to show that every value is freed exactly
 * once, including when allocation fails partway through.
 */
#include <cmath>
#include <set>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using ConditionTest = ImportTest;
using ConditionMemoryTest = OutOfMemoryImportTest;

// Every entry points into the vertex array and every polygon ends with a terminator.
::testing::AssertionResult Whole(const BuildSector* s) {
  // Counts terminators while checking that every corner pointer lies inside the vertex array.
  int32_t terminators = 0;
  for (int32_t i = 0; i < s->numBoundaries; ++i) {
    const WorldImportVertex* v = s->boundaries[i].vertex;
    if (v == nullptr) {
      ++terminators;
    } else if (v < s->vertices || v >= s->vertices + s->numVertices) {
      return ::testing::AssertionFailure() << "entry " << i << " points outside the vertex array";
    }
  }
  // There is one terminator per polygon, so the two counts must agree.
  if (terminators != s->numPolygons) return ::testing::AssertionFailure() << "polygon count " << s->numPolygons;
  // A trailing run of corners with no terminator would be silently dropped by PolygonsOf, so it is
  // checked here instead.
  if (s->numBoundaries > 0 && s->boundaries[s->numBoundaries - 1].vertex != nullptr) {
    return ::testing::AssertionFailure() << "the last polygon has no terminator";
  }
  return ::testing::AssertionSuccess();
}

// A count of n materials with no material array behind it.
MaterialList Materials(int32_t n) { return {nullptr, n, 0}; }

// Two triangles on y = 0 that touch along x = 1 but each have their own corners there:
// A = vertices (0, 2, 1) at (0,0,0) (1,0,1) (1,0,0) and B = (3, 4, 5) at (1+gap,0,0)
// (1+gap,0,1) (2,0,1). A's corner 2 meets B's corner 0, A's corner 1 B's corner 1.
BuildSector* TwoTriangles(float gap) {
  return MakeSector({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1 + gap, 0, 0}, {1 + gap, 0, 1}, {2, 0, 1}},
                    {{{0, 2, 1}}, {{3, 4, 5}}});
}

// A unit vector in the xy plane, tilted from +y toward -x. Unit(0) is (0,1,0) and Unit(90) is
// (-1,0,0).
V3d Unit(float degrees) {
  const float a = degrees * 3.14159265f / 180;
  return {-std::sin(a), std::cos(a), 0};
}

// The same vertex of one sector position-for-position: how many distinct vertices the
// entries use.
int32_t UsedVertices(const BuildSector* s) {
  // Vertices are compared by address, so two vertices at one position count twice.
  std::set<const WorldImportVertex*> used;
  for (int32_t i = 0; i < s->numBoundaries; ++i) {
    if (s->boundaries[i].vertex != nullptr) used.insert(s->boundaries[i].vertex);
  }
  return static_cast<int32_t>(used.size());
}

struct CullCase {
  const char* name;
  std::vector<V3d> corners;
  bool kept;
};

// Legs of 1 and 0.02 give an area of 0.01, above 1/128 (0.0078125). Legs of 1 and 1/64 give
// exactly 1/128 and are culled, so only areas strictly above 1/128 are kept.
const CullCase cullCases[] = {
    {"corners on one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false},
    {"an area of 1/100", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0.02f}}, true},
    {"an area of exactly 1/128", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1.0f / 64}}, false},
    {"a corner that is not a number", {{0, 0, 0}, {1, 0, 0}, {0, NAN, 1}}, false},
    {"a unit triangle", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, true},
};

TEST_F(ConditionTest, ZeroAreaCullDropsFlatTrianglesAndKeepsTheOrderOfTheRest) {
  for (const CullCase& c : cullCases) {
    SCOPED_TRACE(c.name);
    // The case between two unit triangles that always stay.
    std::vector<V3d> positions = {{5, 0, 0}, {5, 0, 1}, {6, 0, 0}};
    // The case's triangle takes vertices 3 to 5 between two unit triangles. Culling it must leave
    // materials 1 and 3 in their order.
    positions.insert(positions.end(), c.corners.begin(), c.corners.end());
    positions.insert(positions.end(), {{7, 0, 0}, {7, 0, 1}, {8, 0, 0}});
    auto s = owned(MakeSector(positions, {{{0, 1, 2}, 1}, {{3, 4, 5}, 2}, {{6, 7, 8}, 3}}));
    // Culling still returns 1 when nothing is dropped.
    EXPECT_EQ(nhscond_CullZeroAreaPolygons(s.get()), 1);
    EXPECT_TRUE(Whole(s.get()));
    std::vector<int> materials;
    for (const PolygonSpec& p : PolygonsOf(s.get())) materials.push_back(p.material);
    EXPECT_EQ(materials, c.kept ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 3}));
  }
}

TEST_F(ConditionTest, UnusedVerticesGoAndTheRestAreNumberedAsTheEntriesMeetThem) {
  // Vertices 0 and 2 are unused. The survivors renumber in the order the entries first reach them:
  // 4 becomes 0, 1 stays 1, 3 becomes 2 and 5 becomes 3.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                              {{{4, 1, 3}}, {{3, 1, 5}}}));
  EXPECT_EQ(nhscond_RemoveUnusedVertices(s.get()), 1);
  ASSERT_EQ(s->numVertices, 4);
  EXPECT_TRUE(Whole(s.get()));
  const std::vector<PolygonSpec> p = PolygonsOf(s.get());
  EXPECT_EQ(p[0].corners, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p[1].corners, (std::vector<int>{2, 1, 3}));
  // The x positions show which old vertex each new index now holds.
  const float x[4] = {4, 1, 3, 5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->vertices[i].position.x, x[i]);
}

TEST_F(ConditionTest, AVertexOnTwoMaterialsBecomesTwoThatNeverWeld) {
  // Triangles of materials 1, 0, 1 around vertex 0; vertex 2 is shared by the first two.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {-1, 0, 0}},
                              {{{0, 1, 2}, 1}, {{0, 2, 3}, 0}, {{0, 3, 4}, 1}}, 2));
  MaterialList materials = Materials(2);
  // With merging off, the count reflects only the split: five vertices plus one copy each of 0, 2
  // and 3, for 8.
  rtimport_ParametersGet()->mergePolygons = 0;
  ASSERT_EQ(nhscond_ConditionGeometry(nullptr, s.get(), &materials), 1);
  EXPECT_TRUE(Whole(s.get()));
  EXPECT_EQ(s->numVertices, 8) << "vertices 0, 2 and 3 each once per material";
  std::set<const WorldImportVertex*> byMaterial[2];
  for (const PolygonSpec& p : PolygonsOf(s.get())) {
    for (int c : p.corners) {
      byMaterial[p.material].insert(s->vertices + c);
      EXPECT_EQ(s->vertices[c].materialTag, p.material);
    }
  }
  // Each vertex belongs to one material, so no address appears in both sets.
  for (const WorldImportVertex* v : byMaterial[0]) EXPECT_EQ(byMaterial[1].count(v), 0u) << "no vertex is shared";
  int32_t atOrigin = 0;
  for (int32_t i = 0; i < s->numVertices; ++i) {
    const V3d& p = s->vertices[i].position;
    atOrigin += p.x == 0 && p.y == 0 && p.z == 0;
  }
  EXPECT_EQ(atOrigin, 2) << "the origin stays twice, equal in position";
}

TEST_F(ConditionTest, AVertexSplitOnceServesEveryLaterPolygonOfItsMaterial) {
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                              {{{0, 1, 2}, 0}, {{0, 2, 3}, 1}, {{0, 3, 1}, 1}}, 2));
  // Triangle 0 is material 0 and keeps the originals. Vertex 3 is used only by material 1 and
  // stays as it is. Vertices 0, 2 and 1 each get one copy, appended as they are met: 0 becomes 4,
  // 2 becomes 5 and 1 becomes 6.
  EXPECT_EQ(nhscond_SplitVerticesByMaterial(s.get()), 1);
  EXPECT_TRUE(Whole(s.get()));
  EXPECT_EQ(s->numVertices, 7) << "0, 2 and 1 copied for material 1 once each; 3 is material 1's";
  const std::vector<PolygonSpec> p = PolygonsOf(s.get());
  EXPECT_EQ(p[1].corners[0], p[2].corners[0]) << "the copy of vertex 0 is shared by both material-1 triangles";
  EXPECT_NE(p[0].corners[0], p[1].corners[0]);
  // Grouped by material, each group in its old order: 0, 1, 2, then 3 and the copies.
  MaterialList materials = Materials(2);
  EXPECT_EQ(nhscond_SortVerticesByMaterial(s.get(), &materials), 1);
  EXPECT_TRUE(Whole(s.get()));
  // Old vertex 3 comes before the appended copies, so it opens material 1's group at index 3.
  const V3d order[7] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 1}, {1, 0, 0}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s->vertices[i].materialTag, i < 3 ? 0 : 1);
    EXPECT_EQ(s->vertices[i].position.x, order[i].x);
    EXPECT_EQ(s->vertices[i].position.z, order[i].z);
  }
  const std::vector<PolygonSpec> sorted = PolygonsOf(s.get());
  EXPECT_EQ(sorted[0].corners, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(sorted[1].corners, (std::vector<int>{4, 5, 3}));
  EXPECT_EQ(sorted[2].corners, (std::vector<int>{4, 3, 6}));
}

// A quad of two triangles with u from lo to hi (v 0.25 to 0.75) in the chosen set.
BuildSector* MappedQuad(float lo, float hi, int set) {
  // Both triangles share the diagonal from vertex 0 to vertex 2.
  BuildSector* s = MakeSector({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{{0, 1, 2}}, {{0, 2, 3}}});
  const V2d uv[4] = {{lo, 0.25f}, {hi, 0.25f}, {hi, 0.75f}, {lo, 0.75f}};
  for (int i = 0; i < 4; ++i) s->vertices[i].texCoords[set] = uv[i];
  return s;
}

struct LimitCase {
  const char* name;
  float lo, hi;
  float wantLo, wantHi;
};

// Each span keeps its width and moves by a whole number: 40.5 to 41.2 by -32, 10 to 20 by -10,
// -2.5 to -1.5 by +3, 32 to 33 by -32, and 3.5 to 4.5 not at all.
const LimitCase limitCases[] = {
    {"far above the limit", 40.5f, 41.2f, 8.5f, 9.2f},
    {"reaching past the limit", 10, 20, 0, 10},
    {"below zero", -2.5f, -1.5f, 0.5f, 1.5f},
    {"within the limit", 3.5f, 4.5f, 3.5f, 4.5f},
    {"from exactly twice the limit", 32, 33, 0, 1},
};

TEST_F(ConditionTest, TheUvLimitShiftsEachSetByWholeNumbersAndKeepsSharedVertices) {
  for (int set = 0; set < 2; ++set) {
    for (const LimitCase& c : limitCases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(set);
      auto s = owned(MappedQuad(c.lo, c.hi, set));
      // A value far outside the limit in the other set must come through unchanged.
      s->vertices[0].texCoords[1 - set] = {100.5f, 7};
      EXPECT_EQ((set == 0 ? nhscond_LimitTexCoords : nhscond_LimitTexCoords2)(s.get(), 16), 1);
      EXPECT_TRUE(Whole(s.get()));
      EXPECT_EQ(s->numVertices, 4) << "the two triangles still share their diagonal";
      for (int32_t i = 0; i < s->numVertices; ++i) {
        const float u = s->vertices[i].texCoords[set].x;
        // After the shift every vertex sits at one end of the span, either lo or hi.
        EXPECT_TRUE(std::fabs(u - c.wantLo) < 1e-5f || std::fabs(u - c.wantHi) < 1e-5f) << u;
      }
      const std::vector<PolygonSpec> p = PolygonsOf(s.get());
      // Matching corner indices show the diagonal's vertices were not split.
      EXPECT_EQ(p[0].corners[0], p[1].corners[0]);
      EXPECT_EQ(p[0].corners[2], p[1].corners[1]);
      // The other set is left alone.
      bool otherKept = false;
      for (int32_t i = 0; i < s->numVertices; ++i) {
        otherKept |= s->vertices[i].texCoords[1 - set].x == 100.5f && s->vertices[i].texCoords[1 - set].y == 7;
      }
      EXPECT_TRUE(otherKept);
    }
  }
}

TEST_F(ConditionTest, AVertexWhoseTrianglesShiftApartIsSplit) {
  // Both triangles use vertices 0 and 2 (u 41.2): the first spans 40.5 to 41.2 and moves
  // by -32, the second spans 10 to 41.2 and moves by -10.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{{0, 1, 2}}, {{0, 2, 3}}}));
  const float u[4] = {41.2f, 40.5f, 41.2f, 10};
  for (int i = 0; i < 4; ++i) s->vertices[i].texCoords[0] = {u[i], 0};
  EXPECT_EQ(nhscond_LimitTexCoords(s.get(), 16), 1);
  EXPECT_TRUE(Whole(s.get()));
  // Vertices 0 and 2 sit in triangles that shift by different amounts, so each gets a copy: 4 + 2
  // = 6.
  EXPECT_EQ(s->numVertices, 6);
  const std::vector<PolygonSpec> p = PolygonsOf(s.get());
  // 41.2 - 32 gives 9.2 in the first triangle. 41.2 - 10 gives 31.2 in the second, and that
  // triangle's vertex 3 moves from 10 to 0.
  EXPECT_FLOAT_EQ(s->vertices[p[0].corners[0]].texCoords[0].x, 9.2f);
  EXPECT_FLOAT_EQ(s->vertices[p[1].corners[0]].texCoords[0].x, 31.2f);
  EXPECT_FLOAT_EQ(s->vertices[p[1].corners[2]].texCoords[0].x, 0);
}

TEST_F(ConditionTest, CoordinatesTooLargeToStepDownStillEnd) {
  // Stepping 3e9 down by 16 at a time in single precision never moves it.
  auto s = owned(MappedQuad(3e9f, 3e9f, 0));
  EXPECT_EQ(nhscond_LimitTexCoords(s.get(), 16), 1);
  for (int32_t i = 0; i < s->numVertices; ++i) {
    // Only the range from 0 to 16 is required here, not any particular value.
    EXPECT_GE(s->vertices[i].texCoords[0].x, 0);
    EXPECT_LE(s->vertices[i].texCoords[0].x, 16);
  }
}

TEST_F(ConditionTest, AUvLimitOfZeroOrLessRefusesTheBuild) {
  // -0 and NaN do not count as above zero, so they are refused like 0 and -16.
  for (float limit : {0.0f, -0.0f, -16.0f, NAN}) {
    SCOPED_TRACE(limit);
    auto s = owned(MappedQuad(40.5f, 41.2f, 0));
    MaterialList materials = Materials(1);
    rtimport_ParametersGet()->uvLimit = limit;
    rtimport_ParametersGet()->cullZeroAreaPolygons = 1;
    EXPECT_EQ(nhscond_ConditionGeometry(nullptr, s.get(), &materials), 0);
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
    // The whole run checks the limit before any step touches the sector.
    EXPECT_EQ(s->numVertices, 4) << "nothing was changed";
    EXPECT_EQ(s->numPolygons, 2);
    EXPECT_EQ(s->vertices[0].texCoords[0].x, 40.5f);
    // The second-set step refuses the same limits on its own as well.
    EXPECT_EQ(nhscond_LimitTexCoords2(s.get(), limit), 0);
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  }
  MaterialList materials = Materials(1);
  EXPECT_EQ(nhscond_ConditionGeometry(nullptr, nullptr, &materials), 0);
  // A null sector is refused with the same error code.
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << "no sector";
}

struct WeldCase {
  const char* name;
  float gap;
  int32_t vertices;
};

// Corners at x = 1 and x = 1 + gap: 1/512 and 1/256 weld, but 1/128 does not, so the threshold
// lies between 1/256 (inclusive) and 1/128.
const WeldCase weldCases[] = {
    {"1/512 apart", 1.0f / 512, 4},
    {"1/128 apart", 1.0f / 128, 6},
    {"just within the threshold", 1.0f / 256, 4},
};

TEST_F(ConditionTest, CornersWithinTheWeldThresholdJoinAtTheirMidpoint) {
  for (const WeldCase& c : weldCases) {
    SCOPED_TRACE(c.name);
    auto s = owned(TwoTriangles(c.gap));
    MaterialList materials = Materials(1);
    EXPECT_EQ(nhscond_WeldVertices(s.get(), rtimport_ParametersGet(), &materials), 1);
    EXPECT_TRUE(Whole(s.get()));
    EXPECT_EQ(s->numVertices, c.vertices);
    const std::vector<PolygonSpec> p = PolygonsOf(s.get());
    if (c.vertices == 4) {
      EXPECT_EQ(p[0].corners[2], p[1].corners[0]);
      EXPECT_EQ(p[0].corners[1], p[1].corners[1]);
      // The joined corner moves to the midpoint. For example, a gap of 1/512 gives x = 1 + 1/1024.
      EXPECT_EQ(s->vertices[p[1].corners[0]].position.x, 1 + c.gap / 2);
      EXPECT_EQ(s->vertices[p[1].corners[1]].position.z, 1);
    } else {
      EXPECT_EQ(s->vertices[p[1].corners[0]].position.x, 1 + c.gap);
    }
  }
}

struct CreaseCase {
  const char* name;
  float degrees;
  int32_t keepCreases;
  bool welds;
};

// With keepCreases set, normals 20 degrees apart weld and 60 degrees apart do not. Without it, the
// angle is not a bar to welding.
const CreaseCase creaseCases[] = {
    {"60 degrees with keep creases", 60, 1, false},
    {"20 degrees with keep creases", 20, 1, true},
    {"60 degrees without", 60, 0, true},
};

TEST_F(ConditionTest, KeepCreasesWeldsOnlyNormalsWithinTheAngularThreshold) {
  for (const CreaseCase& c : creaseCases) {
    SCOPED_TRACE(c.name);
    auto s = owned(TwoTriangles(0));
    // Vertex 1 is A's corner 2 and vertex 3 is B's corner 0, the pair under test. Vertices 2 and 4
    // share one normal, so they always weld.
    s->vertices[1].normal = Unit(0);
    s->vertices[3].normal = Unit(c.degrees);
    s->vertices[2].normal = s->vertices[4].normal = Unit(0);
    rtimport_ParametersGet()->keepCreases = c.keepCreases;
    MaterialList materials = Materials(1);
    EXPECT_EQ(nhscond_WeldVertices(s.get(), rtimport_ParametersGet(), &materials), 1);
    const std::vector<PolygonSpec> p = PolygonsOf(s.get());
    EXPECT_EQ(p[0].corners[2] == p[1].corners[0], c.welds);
    // The count is 4 when both pairs weld and 5 when only vertices 2 and 4 do.
    EXPECT_EQ(s->numVertices, c.welds ? 4 : 5);
    const V3d n = s->vertices[p[1].corners[0]].normal;
    // A welded normal is the normalised mean of the two, which is the half angle.
    const V3d want = c.welds ? Unit(c.degrees / 2) : Unit(c.degrees);
    EXPECT_NEAR(n.x, want.x, 1e-6);
    EXPECT_NEAR(n.y, want.y, 1e-6);
    EXPECT_NEAR(n.z, 0, 1e-6);
  }
}

struct WrapCase {
  const char* name;
  float u;  // of B's corner 0, where A's corner 2 has 0.02
  int32_t addressing;
  bool shared;  // the two corners end as one vertex
  float shift;  // of B's other corners
};

// A's corner 2 has u 0.02. Under wrapping, 1.02 and 3.02 differ from it by a whole number and
// join, and B's other corners shift by the same -1 or -3. 1.3 is not a whole number away, so it
// stays apart.
const WrapCase wrapCases[] = {
    {"1.02 under wrapping", 1.02f, 1, true, -1},
    {"1.02 without wrapping", 1.02f, 0, false, 0},
    {"3.02 under wrapping", 3.02f, 1, true, -3},
    {"1.3 under wrapping, in a node of its own", 1.3f, 1, false, 0},
};

TEST_F(ConditionTest, TexCoordsAWholeNumberApartShareANodeAndWrapOntoOneVertex) {
  for (const WrapCase& c : wrapCases) {
    SCOPED_TRACE(c.name);
    auto s = owned(TwoTriangles(0));
    // Only vertices 1 and 3 meet: A's corner 1 moves away from B's.
    s->vertices[2].position = {0, 0, 1};
    // Every v is 0.5, so only u decides whether the pair wraps together.
    const float u[6] = {0.5f, 0.02f, 0.25f, c.u, 1.75f, 1.5f};
    for (int i = 0; i < 6; ++i) s->vertices[i].texCoords[0] = {u[i], 0.5f};
    rtimport_ParametersGet()->textureAddressMode = c.addressing;
    MaterialList materials = Materials(1);
    EXPECT_EQ(nhscond_WeldVertices(s.get(), rtimport_ParametersGet(), &materials), 1);
    // The count is 5 when vertices 1 and 3 join, out of the 6.
    EXPECT_EQ(s->numVertices, c.shared ? 5 : 6);
    const std::vector<PolygonSpec> p = PolygonsOf(s.get());
    EXPECT_EQ(p[0].corners[2] == p[1].corners[0], c.shared);
    EXPECT_FLOAT_EQ(s->vertices[p[1].corners[1]].texCoords[0].x, 1.75f + c.shift);
    EXPECT_FLOAT_EQ(s->vertices[p[1].corners[2]].texCoords[0].x, 1.5f + c.shift);
  }
}

struct ColourCase {
  const char* name;
  int32_t difference;
  bool welds;
};

// A step of one in any single channel, or in all four, still welds. A step of two does not.
const ColourCase colourCases[] = {
    {"1 per channel", 1, true},
    {"-1 per channel", -1, true},
    {"2 per channel", 2, false},
    {"-2 per channel", -2, false},
};

TEST_F(ConditionTest, ColoursWithinOneStepWeld) {
  for (const ColourCase& c : colourCases) {
    for (int channel = -1; channel < 4; ++channel) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(channel);
      auto s = owned(TwoTriangles(0));
      for (int i = 0; i < 6; ++i) s->vertices[i].preLitColor = {100, 110, 120, 130};
      // Channel -1: all four differ; otherwise only that one.
      uint8_t* p3 = &s->vertices[3].preLitColor.red;
      for (int k = 0; k < 4; ++k) {
        if (channel < 0 || channel == k) p3[k] = static_cast<uint8_t>(p3[k] + c.difference);
      }
      MaterialList materials = Materials(1);
      EXPECT_EQ(nhscond_WeldVertices(s.get(), rtimport_ParametersGet(), &materials), 1);
      const std::vector<PolygonSpec> p = PolygonsOf(s.get());
      EXPECT_EQ(p[0].corners[2] == p[1].corners[0], c.welds);
      EXPECT_EQ(s->numVertices, c.welds ? 4 : 5);
    }
  }
}

TEST_F(ConditionTest, AWeldedVertexTakesTheMeanOfItsMembers) {
  // A gap of 1/512 is within the weld threshold, so vertices 1 and 3 join.
  auto s = owned(TwoTriangles(1.0f / 512));
  s->vertices[1].texCoords[0] = {0.25f, 0.5f};
  s->vertices[3].texCoords[0] = {0.3125f, 0.5f};
  s->vertices[1].preLitColor = {10, 20, 30, 40};
  s->vertices[3].preLitColor = {11, 21, 31, 41};
  s->vertices[1].normal = {0, 2, 0};
  s->vertices[3].normal = {0, 2, 0};
  MaterialList materials = Materials(1);
  ASSERT_EQ(nhscond_WeldVertices(s.get(), rtimport_ParametersGet(), &materials), 1);
  const WorldImportVertex& v = s->vertices[PolygonsOf(s.get())[1].corners[0]];
  EXPECT_EQ(s->numVertices, 4);
  // The mean of 0.25 and 0.3125 is 0.28125.
  EXPECT_EQ(v.texCoords[0].x, 0.28125f);
  // Normals of (0,2,0) are averaged and then normalised to length 1.
  EXPECT_EQ(v.normal.y, 1.0f) << "unit length";
  // 10.5, 20.5 ... go to the even neighbour.
  EXPECT_EQ(v.preLitColor.red, 10);
  EXPECT_EQ(v.preLitColor.green, 20);
  EXPECT_EQ(v.preLitColor.blue, 30);
  EXPECT_EQ(v.preLitColor.alpha, 40);
}

TEST_F(ConditionTest, PolygonsSortByCentroidXThenYThenZ) {
  auto s = owned(MakeSector({{2, 0, 0}, {2, 0, 1}, {3, 0, 0},       // centroid x 7/3
                               {0, 1, 0}, {0, 1, 1}, {1, 1, 0},       // x 1/3, y 1
                               {0, 0, 5}, {0, 0, 6}, {1, 0, 5},       // x 1/3, y 0, z 16/3
                               {0, 0, 0}, {0, 0, 1}, {1, 0, 0},       // x 1/3, y 0, z 1/3
                               {NAN, 0, 0}, {0, 0, 1}, {1, 0, 0}},    // not a number
                              {{{0, 1, 2}, 0}, {{3, 4, 5}, 1}, {{12, 13, 14}, 4}, {{6, 7, 8}, 2}, {{9, 10, 11}, 3}},
                              5));
  EXPECT_EQ(nhscond_SortPolygons(s.get()), 1);
  EXPECT_TRUE(Whole(s.get()));
  std::vector<int> order;
  for (const PolygonSpec& p : PolygonsOf(s.get())) order.push_back(p.material);
  // Order is by x, then y, then z. Material 3 (z 1/3) comes before 2 (z 16/3), then 1 (y 1), then
  // 0 (x 7/3). The NaN centroid sorts last.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0, 4}));
}

TEST_F(ConditionTest, DegenerateTrianglesGiveWayToTheLast) {
  // Triangles 1 and 3 (the last) are degenerate: 3 moves into 1's place and goes too.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
                              {{{0, 1, 2}, 0}, {{0, 0, 1}, 1}, {{1, 3, 2}, 2}, {{2, 3, 2}, 3}}));
  EXPECT_EQ(nhscond_RemoveDegeneratePolygons(s.get()), 1);
  EXPECT_TRUE(Whole(s.get()));
  std::vector<int> order;
  for (const PolygonSpec& p : PolygonsOf(s.get())) order.push_back(p.material);
  EXPECT_EQ(order, (std::vector<int>{0, 2}));
}

TEST_F(ConditionTest, MergingRepeatsUntilTheCountStaysAndKeepsMaterialsApart) {
  // Eight flat triangles along x in [0, 4]; x up to 2 material 0, beyond it material 1.
  auto s = owned(Strip(1));
  for (int32_t i = 0; i < s->numVertices; ++i) {
    // u and v equal x and z, so every shared corner has equal texture coordinates in both of its
    // triangles.
    s->vertices[i].texCoords[0] = {s->vertices[i].position.x, s->vertices[i].position.z};
  }
  MaterialList materials = Materials(2);
  ASSERT_EQ(nhscond_ConditionGeometry(nullptr, s.get(), &materials), 1);
  EXPECT_TRUE(Whole(s.get()));
  ASSERT_EQ(s->numPolygons, 4) << "each material's rectangle as two triangles";
  EXPECT_EQ(s->numVertices, 8) << "the four corners of each rectangle, none unused";
  for (const PolygonSpec& p : PolygonsOf(s.get())) {
    for (int c : p.corners) {
      const float x = s->vertices[c].position.x;
      // Each corner lies at one end of its rectangle: x 0 or 2 for material 0, and x 2 or 4 for
      // material 1.
      EXPECT_EQ(x, p.material == 0 ? (x == 0 ? 0.0f : 2.0f) : (x == 2 ? 2.0f : 4.0f));
      EXPECT_EQ(s->vertices[c].materialTag, p.material);
    }
  }
  EXPECT_EQ(UsedVertices(s.get()), 8);
}

TEST_F(ConditionTest, WithMergingOffTheWeldJoinsWhatTheInputRepeats) {
  // Every triangle with corners of its own, as the game's terrain gives them.
  std::vector<V3d> positions;
  std::vector<PolygonSpec> polygons;
  for (int i = 0; i < 4; ++i) {
    const float x = static_cast<float>(i);
    const int first = static_cast<int>(positions.size());
    // Six corners per unit square. The positions (x,0,1) and (x+1,0,0) appear twice, once for each
    // triangle.
    positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}, {x, 0, 1}, {x + 1, 0, 0}, {x + 1, 0, 1}});
    polygons.push_back({{first, first + 2, first + 1}});
    polygons.push_back({{first + 3, first + 5, first + 4}});
  }
  auto s = owned(MakeSector(positions, polygons));
  MaterialList materials = Materials(1);
  rtimport_ParametersGet()->mergePolygons = 0;
  ASSERT_EQ(nhscond_ConditionGeometry(nullptr, s.get(), &materials), 1);
  EXPECT_EQ(s->numPolygons, 8);
  // Welding equal positions leaves the 5 × 2 grid points for x 0 to 4 and z 0 to 1, which is 10.
  EXPECT_EQ(s->numVertices, 10);
}

// Vertices 0 and 2 on two materials and under two texture shifts, 5 and 6 unused;
// the third triangle wraps onto the first's clusters at vertices 0 and 4 (welded into
// 2); the last has no area and two corners on one vertex.
BuildSector* OwnedSector() {
  BuildSector* s = MakeSector(
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1 + 1.0f / 1024}, {9, 9, 9}, {8, 8, 8}},
      {{{0, 1, 2}, 0, NewUserData(0)},
       {{0, 2, 3}, 1, NewUserData(1)},
       {{4, 3, 0}, 0, NewUserData(2)},
       {{0, 0, 1}, 0, NewUserData(3)}},
      2);
  // Every vertex and polygon gets its own counted value, so 7 + 4 = 11 are alive before
  // conditioning.
  const float u[7] = {41.2f, 40.5f, 41.2f, 10, 41.2f, 0, 0};
  for (int i = 0; i < 7; ++i) {
    s->vertices[i].userData = NewUserData(i);
    s->vertices[i].texCoords[0] = {u[i], 0};
  }
  return s;
}

void UseOwnedData() {
  rtimport_SetUserDataCallBacks(DestroyUserData, CloneUserData, nullptr, nullptr, DestroyUserData, CloneUserData, nullptr);
  // Zeroed after registration, so the count covers only this test's sector.
  LiveUserData = 0;
}

TEST_F(ConditionTest, UserDataOfDroppedAndCopiedVerticesAndPolygonsIsOwnedOnce) {
  UseOwnedData();
  // Destroyed with the toolkit's callbacks, so the remaining user data is freed along with the
  // sector.
  auto s = ownedBy<destroyWithToolkitData>(OwnedSector());
  MaterialList materials = Materials(2);
  rtimport_ParametersGet()->cullZeroAreaPolygons = 1;
  ASSERT_EQ(nhscond_ConditionGeometry(nullptr, s.get(), &materials), 1);
  // The zero-area fourth polygon is culled, leaving 3.
  EXPECT_EQ(s->numPolygons, 3);
  EXPECT_EQ(s->numVertices, 7) << "four of material 0 after the weld, three of material 1";
  // 7 vertex values plus 3 polygon values. Data of dropped vertices and of the culled polygon has
  // been freed, and each copy holds its own value.
  EXPECT_EQ(LiveUserData, 7 + 3);
  int32_t withData = 0;
  std::set<void*> distinct;
  for (int32_t i = 0; i < s->numVertices; ++i) {
    if (s->vertices[i].userData != nullptr) ++withData, distinct.insert(s->vertices[i].userData);
  }
  EXPECT_EQ(withData, s->numVertices) << "every vertex keeps data";
  EXPECT_EQ(static_cast<int32_t>(distinct.size()), withData) << "no two share it";
  s.reset();
  // Destroying the sector frees everything that is left, bringing the count back to zero.
  EXPECT_EQ(LiveUserData, 0);
}

TEST_F(ConditionMemoryTest, MemoryFailuresFailTheConditioningAndLeaveTheSectorWhole) {
  UseOwnedData();
  rtimport_ParametersGet()->cullZeroAreaPolygons = 1;
  rtimport_ParametersGet()->sortPolygons = 1;
  rtimport_ParametersGet()->keepCreases = 1;
  // Each run fails one allocation further on; a failed shrink is no failure, so runs
  // go on until well past the last allocation.
  int failures = 0;
  int32_t result = 0;
  for (int successes = 0; successes < 300; ++successes) {
    SCOPED_TRACE(successes);
    auto s = ownedBy<destroyWithToolkitData>(OwnedSector());
    MaterialList materials = Materials(2);
    // Lets `successes` allocations succeed before failing. Setting -1 ends the failures before the
    // checks and the sector's destruction.
    FailAllocationAfter(successes);
    result = nhscond_ConditionGeometry(nullptr, s.get(), &materials);
    FailAllocationAfter(-1);
    EXPECT_TRUE(Whole(s.get()));
    s.reset();
    EXPECT_EQ(LiveUserData, 0);
    // A failed run must leave an out-of-memory error, and a complete run must leave none.
    EXPECT_EQ(takeError().errorCode, result == 1 ? BAERR_NOERROR : BAERR_NOMEM);
    failures += result == 0;
  }
  // The final run allows 299 allocations and must finish.
  EXPECT_EQ(result, 1) << "the last run had memory enough";
  // More than 20 failed runs show that the failures reached allocations inside the conditioning
  // itself.
  EXPECT_GT(failures, 20);
}

}  // namespace
