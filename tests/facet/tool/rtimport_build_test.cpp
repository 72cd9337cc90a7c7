// The world build: splitting sectors along planes, the recursion and its limits, the
// T-junction repair, progress and abort, and how a failed build unwinds.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "facet/memory_fixture.h"
#include "facet/tool/import_fixture.h"
#include "facet/tool/lake_import.h"

namespace {

// Fixture for the build tests. Allocations go through countedMemory, which lets the tests compare
// liveBlocks before and after a build and arm failIn so that one allocation fails. failIn goes
// back to -1, the value failEachAllocation restores after each build, both here and at tear-down,
// so an armed failure cannot carry over into another test.
class WorldBuildTest : public ImportTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &countedMemory; }
  void SetUp() override {
    // Disarmed before the base set-up runs, so no allocation made during that set-up can be the
    // one that fails.
    failIn = -1;
    ImportTest::SetUp();
    // What the build reads beside the scripted scheme: no normals, no conditioning, no repair.
    WorldImportParameters* p = rtimport_ParametersGet();
    p->calcNormals = 0;
    p->conditionGeometry = 0;
    p->repairTJunctions = 0;
    p->mergePolygons = 0;
    // worldFlags 0 carries no pre-lit flag; the root-sector test shows that this clears vertex
    // colours.
    p->worldFlags = 0;
  }
  void TearDown() override {
    // Disarmed again so that a failure armed by a test that stopped early cannot hit the base
    // tear-down.
    failIn = -1;
    ImportTest::TearDown();
  }
};

// Three indices into the import's vertex array and one into its material list, 0 unless given. The
// index test passes values outside both arrays, negative ones included, and expects the build to
// refuse them.
struct ImportTri {
  int a, b, c;
  int material = 0;
};

// An import over the positions and triangles with `numMaterials` fresh materials.
WorldImport* ImportOf(const std::vector<V3d>& positions, const std::vector<ImportTri>& triangles, int numMaterials = 1) {
  WorldImport* import = rtimport_Create();
  // The arrays are grown to the vectors' sizes first, because the loops below write into
  // import->vertices and import->triangles directly.
  rtimport_AddVertices(import, static_cast<int32_t>(positions.size()));
  rtimport_AddTriangles(import, static_cast<int32_t>(triangles.size()));
  // Every vertex gets the up normal (0, 1, 0); the normals test turns calcNormals on to replace
  // it.
  for (size_t i = 0; i < positions.size(); ++i) {
    import->vertices[i].position = positions[i];
    import->vertices[i].normal = {0, 1, 0};
  }
  // Each triangle is stored with no user data; tests that need some set it on import->triangles
  // afterwards.
  for (size_t i = 0; i < triangles.size(); ++i) {
    const ImportTri& t = triangles[i];
    import->triangles[i] = {t.material, {t.a, t.b, t.c}, nullptr};
  }
  // Adds materials 0 to numMaterials - 1, each with its index as its red channel so that no two
  // are alike; a triangle's material field indexes this list.
  for (int m = 0; m < numMaterials; ++m) {
    auto material = owned(bamateri_Create());
    material->color = {static_cast<uint8_t>(m), 0, 0, 255};
    rtimport_AddMaterial(import, material.get());
  }
  return import;
}

// The selector the tests script: at each depth the plane listed for it, when it lies
// inside the sector's box and the sector has polygons; nothing otherwise.
struct ScriptedPlane {
  int32_t depth;  // 0: any, even outside the box
  // The selector takes type / 4 as the axis, so 0, 4 and 8 pick x, y and z.
  int32_t type;
  float value;
  float fromX = -FLT_MAX;  // only for sectors whose box starts here or higher on x
};
// The planes scriptedSelector reads. BuildWithScript replaces them before each build, and they
// stay set afterwards.
std::vector<ScriptedPlane> script;

// Scans the script in order and takes the first entry that passes the depth, fromX and box tests.
// It writes that plane to *partition with its statistics and returns 0; if no entry passes, it
// returns FLT_MAX, which means no plane.
float scriptedSelector(BuildSector* sector, int32_t* depth, Partition* partition, void*) {
  // A sector without polygons never gets a plane, whatever the script says; the depth test's empty
  // right leaves stop here.
  if (sector->numPolygons == 0) return FLT_MAX;
  for (const ScriptedPlane& s : script) {
    if (s.depth != 0 && s.depth != *depth) continue;
    // tJunctionScript's z = 1 plane has fromX 0.5, so the left leaf, whose box starts at x = 0, is
    // passed over and only the right side is cut.
    if (sector->boundingBox.inf.x < s.fromX) continue;
    const int32_t axis = s.type / 4;
    // The plane must lie strictly inside the box on its axis, so a plane on a box face is rejected
    // as well. Depth-0 entries skip this test, which is how the depth test keeps placing x = 3.5
    // beyond every polygon.
    if (!(nhs_Component(sector->boundingBox.inf, axis) < s.value && s.value < nhs_Component(sector->boundingBox.sup, axis)) &&
        s.depth != 0) {
      continue;
    }
    *partition = Plane(s.type, s.value);
    // The selector fills in the partition's statistics itself before handing it back.
    nhsstats_ComputePartitionStatistics(sector, partition);
    return 0.0f;
  }
  return FLT_MAX;
}

// Builds with scriptedSelector and no second partition callback, then sets both callbacks back to
// null so that later builds use the default scheme. The script itself is left in place.
World* BuildWithScript(WorldImport* import, std::vector<ScriptedPlane> planes) {
  script = std::move(planes);
  rtimport_SetPartitionCallBacks(scriptedSelector, nullptr);
  World* world = rtimport_CreateWorld(import, rtimport_ParametersGet());
  rtimport_SetPartitionCallBacks(nullptr, nullptr);
  return world;
}

// Lists the sectors in the order baworld_ForAllSectors visits them. Tests that index the result,
// such as taking the first as triangle A's leaf, depend on that order.
std::vector<WorldSector*> SectorsOf(World* world) {
  std::vector<WorldSector*> out;
  baworld_ForAllSectors(
      world,
      [](WorldSector* s, void* data) {
        static_cast<std::vector<WorldSector*>*>(data)->push_back(s);
        return s;
      },
      &out);
  return out;
}

// A sector with a negative type is a leaf and counts 1; a plane sector adds 1 to the deeper of its
// children. For example, a plane over two leaves gives 2.
int32_t TreeDepth(const Sector* sector) {
  if (sector->type < 0) return 1;
  const auto* plane = reinterpret_cast<const PlaneSector*>(sector);
  return 1 + std::max(TreeDepth(plane->left), TreeDepth(plane->right));
}

// Coordinates are compared for equality with no tolerance, so the repair test can check that the
// inserted vertex sits exactly at the split's position.
bool HasVertex(const WorldSector* s, V3d v) {
  for (int32_t i = 0; i < s->numVertices; ++i) {
    if (s->vertices[i].x == v.x && s->vertices[i].y == v.y && s->vertices[i].z == v.z) return true;
  }
  return false;
}

// Gives the corner positions in boundary order. Entries with a null vertex close a polygon, as the
// limits test shows with three corners and one null entry per triangle, and are skipped.
std::vector<V3d> CornersOf(const BuildSector* s) {
  std::vector<V3d> out;
  for (int32_t i = 0; i < s->numBoundaries; ++i) {
    if (s->boundaries[i].vertex != nullptr) out.push_back(s->boundaries[i].vertex->position);
  }
  return out;
}

bool Holds(const std::vector<V3d>& corners, V3d v) {
  for (const V3d& c : corners) {
    if (c.x == v.x && c.y == v.y && c.z == v.z) return true;
  }
  return false;
}

// Splits a one-triangle sector along y = 0. A polygon that stays within a side's allowance past
// the plane goes whole to that side, and that side's overlap records how far it reaches past. A
// polygon past both allowances, or one that would make its side too wide, is cut into a piece on
// each side with no overlap.
TEST_F(WorldBuildTest, PolygonsGoWholeToOneSideOrAreCut) {
  struct Case {
    const char* name;
    std::vector<V3d> corners;  // one polygon
    // Built with BoundedPlane. In these cases the third argument bounds how far a left-side
    // polygon may reach above y = 0, and the fourth how far a right-side one may reach below it.
    Partition plane;
    // maxSectorExtent for the case; with FLT_MAX the width never matters.
    float maxExtent;
    int leftPolygons, rightPolygons;
    float leftOverlap, rightOverlap;
  };
  // The first two cases lie within 0.001 of y = 0 with zero allowances and go by their facing: up
  // goes right with overlap 0.0005, from the corner at -0.0005, and down goes left with 0.0009. A
  // corner at -0.2 under a 0.5 allowance gives the right side overlap 0.2, while -0.6 is past it
  // and the triangle is cut. The last triangle spans y from -0.2 to 3, which is 3.2 across against
  // an extent of 3, so it is cut despite allowances of 10.
  const Case cases[] = {
      {"within 0.001 of the plane, normal up", {{0, 0.0005f, 0}, {0, -0.0005f, 1}, {1, 0.0009f, 0}},
       BoundedPlane(4, 0, 0, 0), FLT_MAX, 0, 1, 0, 0.0005f},
      {"within 0.001 of the plane, normal down", {{0, 0.0005f, 0}, {1, 0.0009f, 0}, {0, -0.0005f, 1}},
       BoundedPlane(4, 0, 0, 0), FLT_MAX, 1, 0, 0.0009f, 0},
      {"below the plane by less than the right side's allowance", {{0, -0.2f, 0}, {0, 3, 1}, {1, 3, 0}},
       BoundedPlane(4, 0, 0.5f, -0.5f), FLT_MAX, 0, 1, 0, 0.2f},
      {"above the plane by less than the left side's allowance", {{0, 0.3f, 0}, {0, -3, 1}, {1, -3, 0}},
       BoundedPlane(4, 0, 0.5f, -0.5f), FLT_MAX, 1, 0, 0.3f, 0},
      {"past both allowances", {{0, -0.6f, 0}, {0, 3, 1}, {1, 3, 0}}, BoundedPlane(4, 0, 0.5f, -0.5f), FLT_MAX, 1, 1,
       0, 0},
      {"wider across the plane than a sector may be", {{0, -0.2f, 0}, {0, 3, 1}, {1, 3, 0}},
       BoundedPlane(4, 0, 10, -10), 3.0f, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parameter block is shared, so each case sets the extent it needs and the next case
    // overwrites it.
    rtimport_ParametersGet()->maxSectorExtent = c.maxExtent;
    auto s = owned(MakeSector(c.corners, {{{0, 1, 2}}}));
    // Collects one SplitVertex for each vertex the split makes on the plane.
    auto records = owned(balist_Create(sizeof(SplitVertex)));
    BuildSector *left = nullptr, *right = nullptr;
    const int32_t split = nhssplit_SplitBuildSector(s.get(), &c.plane, &left, &right, records.get(), nullptr);
    // Taken into Owned before any assertion, so a failing case still releases both sides.
    Owned<BuildSector> leftOwner(left), rightOwner(right);
    ASSERT_EQ(split, 1);
    EXPECT_EQ(left->numPolygons, c.leftPolygons);
    EXPECT_EQ(right->numPolygons, c.rightPolygons);
    EXPECT_NEAR(left->overlap, c.leftOverlap, 1e-6f);
    EXPECT_NEAR(right->overlap, c.rightOverlap, 1e-6f);
    // With the plane at 0, the left box's top and the right box's bottom sit exactly at the
    // overlap; in the third case the right box starts at y = -0.2.
    EXPECT_EQ(left->boundingBox.sup.y, left->overlap) << "the box reaches past the plane by the overlap";
    EXPECT_EQ(right->boundingBox.inf.y, -right->overlap);
    const bool cut = c.leftPolygons == 1 && c.rightPolygons == 1;
    // A cut triangle has two edges crossing y = 0, each giving one new vertex and one record; a
    // whole one gives none.
    EXPECT_EQ(balist_GetCount(records.get()), cut ? 2 : 0) << "two edges cross the plane";
    if (!cut) {
      EXPECT_EQ(left->numVertices + right->numVertices, 3) << "whole: only its own vertices";
    }
  }
}

// A 4 x 4 grid of quads in y = x * z / 8, two triangles each, sharing their vertices.
BuildSector* SharedGrid() {
  std::vector<V3d> positions;
  for (int z = 0; z <= 4; ++z) {
    for (int x = 0; x <= 4; ++x) {
      // Heights are 0 along x = 0 and z = 0 and rise to 2 at (4, 4), so no y plane lies flat over
      // the grid.
      positions.push_back({static_cast<float>(x), static_cast<float>(x * z) / 8, static_cast<float>(z)});
    }
  }
  std::vector<PolygonSpec> polygons;
  for (int z = 0; z < 4; ++z) {
    for (int x = 0; x < 4; ++x) {
      // a is the quad's corner in a row 5 vertices wide; a + 1, a + 5 and a + 6 are the other
      // corners, and both triangles share the diagonal from a to a + 6.
      const int a = z * 5 + x;
      // The first triangle of each quad alternates between materials 0 and 1 in a checkerboard;
      // the second always uses 0.
      polygons.push_back({{a, a + 1, a + 6}, (x + z) % 2});
      polygons.push_back({{a, a + 6, a + 5}, 0});
    }
  }
  return MakeSector(positions, polygons, 2);
}

// The grid is split along one plane twice, by the owning split and by the sharing split. Each
// sharing side must match its owning counterpart in vertex count, polygons, corners, box and
// overlap; only the vertex array differs.
TEST_F(WorldBuildTest, ASplitSharingItsVerticesGivesTheSidesAnOwningSplitGives) {
  struct Case {
    const char* name;
    Partition plane;
  };
  // The cases are x = 2 on a grid line; z = 1.5 through a row of quads; y = 0.7 with sides
  // reaching up to y = 1.0 and down to y = 0.4; and x = 9, past every vertex, which leaves the
  // right side empty.
  const Case cases[] = {
      {"along a grid line", BoundedPlane(0, 2, 2, 2)},
      {"through the quads, cutting them", BoundedPlane(8, 1.5f, 1.5f, 1.5f)},
      {"across the heights, with allowances", BoundedPlane(4, 0.7f, 1.0f, 0.4f)},
      {"past every vertex", BoundedPlane(0, 9, 9, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = owned(SharedGrid());
    auto records = owned(balist_Create(sizeof(SplitVertex)));
    BuildSector *left = nullptr, *right = nullptr;
    ASSERT_EQ(nhssplit_SplitBuildSector(owner.get(), &c.plane, &left, &right, records.get(), nullptr), 1);
    Owned<BuildSector> leftOwner(left), rightOwner(right);
    // Two zeroed edge caches are handed to the sharing split and released through
    // nhssplit_ReleaseEdgeCaches at the end of each case.
    EdgeCache caches[2] = {};
    BuildSector *sharedLeft = nullptr, *sharedRight = nullptr;
    ASSERT_EQ(nhssplit_SplitSharingVertices(owner.get(), &c.plane, &sharedLeft, &sharedRight, records.get(), nullptr,
                                            caches),
              1);
    for (auto [own, shared] : {std::pair{left, sharedLeft}, std::pair{right, sharedRight}}) {
      // A sharing side has no vertex array of its own, yet its boundary entries still reach
      // vertices, since CornersOf reads positions through them below.
      EXPECT_EQ(shared->vertices, nullptr);
      // numVertices still counts the side's distinct vertices, the same number as the owning
      // side's array holds.
      EXPECT_EQ(shared->numVertices, own->numVertices) << "distinct vertices";
      EXPECT_EQ(shared->numPolygons, own->numPolygons);
      const std::vector<V3d> sharedCorners = CornersOf(shared), ownCorners = CornersOf(own);
      ASSERT_EQ(sharedCorners.size(), ownCorners.size());
      // Compares bytes, so positions must match bit for bit rather than just compare equal.
      auto same = [](const V3d& a, const V3d& b) { return std::memcmp(&a, &b, sizeof(V3d)) == 0; };
      const bool sameCorners = std::equal(ownCorners.begin(), ownCorners.end(), sharedCorners.begin(), same);
      EXPECT_TRUE(sameCorners) << "the same corners in the same order";
      EXPECT_EQ(std::memcmp(&shared->boundingBox, &own->boundingBox, sizeof(BoundingBox)), 0);
      EXPECT_EQ(shared->overlap, own->overlap);
      // Only the empty side of the x = 9 case has no vertices, and there the box of used vertices
      // is marked unknown.
      if (own->numVertices == 0) {
        EXPECT_EQ(shared->usedBoxKnown, 0);
        continue;
      }
      // For a non-empty side, the sharing split must record the same box that
      // nhsutil_BoundingBoxOfVertices computes over the owning side's array.
      BoundingBox used;
      nhsutil_BoundingBoxOfVertices(own, &used);
      EXPECT_EQ(shared->usedBoxKnown, 1);
      EXPECT_EQ(std::memcmp(&shared->usedBox, &used, sizeof(BoundingBox)), 0) << "the box of the side's vertices";
    }
    // The sharing sides are not held by Owned, so each case destroys them by hand and releases the
    // caches after them.
    nhsutil_DestroyBuildSector(sharedLeft, nullptr);
    nhsutil_DestroyBuildSector(sharedRight, nullptr);
    nhssplit_ReleaseEdgeCaches(caches, nullptr);
  }
}

// The triangle's first corner lies on x = 0, so the split gives one triangle per side rather than
// a triangle and a quad. That corner goes to both sides, and only the opposite edge, from (-1, 0,
// 1) to (1, 0, 1), is cut at its middle, (0, 0, 1).
TEST_F(WorldBuildTest, ACutThroughAVertexGivesATriangleOnEachSide) {
  // The first corner lies on x = 0, the others on either side.
  auto s = owned(MakeSector({{0, 0, -1}, {-1, 0, 1}, {1, 0, 1}}, {{{0, 1, 2}}}));
  const Partition plane = Plane(0, 0);
  auto records = owned(balist_Create(sizeof(SplitVertex)));
  BuildSector *left = nullptr, *right = nullptr;
  const int32_t split = nhssplit_SplitBuildSector(s.get(), &plane, &left, &right, records.get(), nullptr);
  Owned<BuildSector> leftOwner(left), rightOwner(right);
  ASSERT_EQ(split, 1);
  for (BuildSector* side : {left, right}) {
    ASSERT_EQ(side->numPolygons, 1);
    EXPECT_EQ(side->numVertices, 3);
    EXPECT_EQ(nhsutil_TriangleCount(side), 1);
    const std::vector<V3d> corners = CornersOf(side);
    EXPECT_TRUE(Holds(corners, {0, 0, -1})) << "the vertex on the plane goes to both";
    EXPECT_TRUE(Holds(corners, {0, 0, 1})) << "and the opposite edge is cut once";
  }
  EXPECT_TRUE(Holds(CornersOf(left), {-1, 0, 1}));
  EXPECT_TRUE(Holds(CornersOf(right), {1, 0, 1}));
  // Only the crossing edge makes a vertex, so there is one record, with the plane's type 0 and
  // value 0 and the new vertex at z = 1.
  ASSERT_EQ(balist_GetCount(records.get()), 1);
  const auto* record = static_cast<const SplitVertex*>(balist_GetEntry(records.get(), 0));
  EXPECT_EQ(record->type, 0);
  EXPECT_EQ(record->value, 0.0f);
  EXPECT_EQ(record->vertex.position.z, 1.0f);
}

// Cutting the edge from x = 0 to x = 4 at x = 1 gives t = 0.25 from a. The normal becomes 0.75 *
// (0, 1, 0) + 0.25 * (1, 0, 0) = (0.25, 0.75, 0), left unnormalised. Red goes from 0 towards 255
// to 63.75, rounded to 64; green to 191.25, giving 191; blue to 10.25, giving 10. Texture set 0
// gives (1, 0.5).
TEST_F(WorldBuildTest, EdgeVerticesInterpolateAndAreMadeOncePerOrderedEdge) {
  // Only this sector's two vertices are used, as the ends of the edge.
  auto s = owned(MakeSector({{0, 0, 0}, {4, 0, 0}}, {}));
  WorldImportVertex& a = s->vertices[0];
  WorldImportVertex& b = s->vertices[1];
  a.normal = {0, 1, 0};
  b.normal = {1, 0, 0};
  a.preLitColor = {0, 255, 10, 255};
  b.preLitColor = {255, 0, 11, 255};
  a.texCoords[0] = {0, 1};
  b.texCoords[0] = {4, -1};
  a.texCoords[1] = b.texCoords[1] = {7, 7};
  // Only texture set 0 is kept, so set 1 stays zero in the new vertex although both ends hold (7,
  // 7).
  rtimport_ParametersGet()->numTexCoordSets = 1;
  const BoundaryEntry entries[2] = {{&a, nullptr, 0, 0}, {&b, nullptr, 0, 0}};
  // The cache is assembled by hand: records come from a free list of EdgeRecord, and the head
  // pointing at itself is an empty circular list.
  EdgeCache cache = {};
  auto records = owned(bamemory_FreeListCreate(sizeof(EdgeRecord), 100, alignof(EdgeRecord)));
  cache.records = records.get();
  cache.head.next = cache.head.prev = &cache.head;
  BoundaryEntry out1, out2;
  // Type 0 at 1.0 is the plane x = 1. Asking for a to b and then b to a must return the same
  // vertex, made only once.
  ASSERT_EQ(nhssplit_EdgePlaneVertex(&cache, &entries[0], &entries[1], 0, 1.0f, &out1, nullptr), 1);
  ASSERT_EQ(nhssplit_EdgePlaneVertex(&cache, &entries[1], &entries[0], 0, 1.0f, &out2, nullptr), 1);
  EXPECT_EQ(out1.vertex, out2.vertex) << "the entries are ordered by their place in the array";
  const WorldImportVertex& v = *out1.vertex;
  EXPECT_FLOAT_EQ(v.position.x, 1.0f);
  EXPECT_FLOAT_EQ(v.normal.x, 0.25f) << "not renormalised";
  EXPECT_FLOAT_EQ(v.normal.y, 0.75f);
  EXPECT_EQ(v.preLitColor.red, 64);   // 63.75 rounds up
  EXPECT_EQ(v.preLitColor.green, 191);
  EXPECT_EQ(v.preLitColor.blue, 10);  // 10.25 rounds down
  EXPECT_FLOAT_EQ(v.texCoords[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v.texCoords[0].y, 0.5f);
  EXPECT_EQ(v.texCoords[1].x, 0.0f) << "sets beyond the kept count stay zero";
}

// The triangle uses vertex 3, then 1, then 3 again. Compaction copies only the vertices in use, in
// order of first use, and points the boundaries at the copies: vertex 3 becomes entry 0, vertex 1
// becomes entry 1, and both uses of vertex 3 share entry 0.
TEST_F(WorldBuildTest, CompactionKeepsTheVerticesInUseInOrderOfFirstUse) {
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{{3, 1, 3}}}));
  // Starts at -5 so the test can see that the call writes the count.
  int32_t count = -5;
  auto compact = ownedBy<bamemory_Free>(nhssplit_CompactVertices(s->boundaries, s->numBoundaries, &count, nullptr));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(compact.get()[0].position.x, 3.0f);
  EXPECT_EQ(compact.get()[1].position.x, 1.0f);
  EXPECT_EQ(s->boundaries[0].vertex, compact.get());
  EXPECT_EQ(s->boundaries[2].vertex, compact.get()) << "a vertex used twice is copied once";
  compact.reset();
  count = -5;
  // With no boundaries, the result is no array and a count of 0.
  EXPECT_EQ(nhssplit_CompactVertices(nullptr, 0, &count, nullptr), nullptr);
  EXPECT_EQ(count, 0);
  // The compacted array was released by reset, so the boundaries are pointed back at the same
  // vertices in the sector's own array before the sector is destroyed.
  s->boundaries[0].vertex = s->vertices + 3;
  s->boundaries[1].vertex = s->vertices + 1;
  s->boundaries[2].vertex = s->vertices + 3;
}

// The first triangle dips to -0.2 from y = 3, within the right side's reach down to -0.25, so it
// goes right whole. The second rises to 0.6 from -1, within the left side's reach up to 1, so it
// goes left. The third lies at y = 4. The plane keeps each side's furthest reach: 0.6 on the left,
// -0.2 on the right.
TEST_F(WorldBuildTest, PlaneValuesReachPastThePlaneByTheSidesOverlaps) {
  rtimport_ParametersGet()->overlapFraction = 0.25f;
  // Box y in [-1, 4]: at y = 0 the left may reach up to 1, the right down to -0.25.
  auto import = owned(ImportOf({{0, -0.2f, 0}, {0, 3, 1}, {1, 3, 0}, {0, -1, 0}, {1, 0.6f, 0}, {0, 0.6f, 1}, {0, 4, 0}, {1, 4, 0}, {0, 4, 1}},
                                 {{0, 1, 2}, {3, 5, 4}, {6, 8, 7}}));
  auto world = owned(BuildWithScript(import.get(), {{1, 4, 0.0f}}));
  ASSERT_NE(world, nullptr);
  // A non-negative type marks the root as a plane sector rather than a leaf.
  ASSERT_GE(world->rootSector->type, 0);
  const auto* root = reinterpret_cast<const PlaneSector*>(world->rootSector);
  EXPECT_EQ(root->type, 4);
  EXPECT_FLOAT_EQ(root->leftValue, 0.6f);
  EXPECT_FLOAT_EQ(root->rightValue, -0.2f);
  EXPECT_EQ(basector_Atomic(root->left)->numTriangles, 1);
  EXPECT_EQ(basector_Atomic(root->right)->numTriangles, 2);
}

// The plane x = 3.5 lies beyond the largest x of 3. With two polygons per sector allowed, the tree
// stops at a depth of 64 and the build succeeds. With one allowed, the two polygons still exceed
// the limit at that depth, and the build fails as too deep.
TEST_F(WorldBuildTest, DepthSixtyFourStopsASectorThatFitsAndSixtyFiveFails) {
  // Every plane lies beyond the polygons: each level hands them all to the left.
  auto import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {3, 0, 0}}, {{0, 1, 2}, {3, 4, 5}}));
  rtimport_ParametersGet()->maxPolygonsPerSector = 2;
  auto world = owned(BuildWithScript(import.get(), {{0, 0, 3.5f}}));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(TreeDepth(world->rootSector), 64);
  world.reset();
  // Takes any error the first build left, so the one read below comes from the second build.
  takeError();

  rtimport_ParametersGet()->maxPolygonsPerSector = 1;
  EXPECT_EQ(BuildWithScript(import.get(), {{0, 0, 3.5f}}), nullptr);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, PLUGIN_ID_WORLDIMPORT);
  EXPECT_EQ(e.errorCode, IMPORTERR_TOODEEP);
}

// The only vertex is one no triangle uses, so the world is one leaf with no triangles or vertices.
// Its box is the user box when the flag is set and all zeros otherwise; the vertex at (9, 9, 9)
// does not count.
TEST_F(WorldBuildTest, AnImportWithoutTrianglesIsOneEmptyLeaf) {
  struct Case {
    const char* name;
    int32_t userBox;
    BoundingBox box;
  };
  const Case cases[] = {{"with a user box", 1, Box({-3, 1, 2}, {5, 6, 7})}, {"without", 0, Box({0, 0, 0}, {0, 0, 0})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto import = owned(ImportOf({{9, 9, 9}}, {}));
    WorldImportParameters* p = rtimport_ParametersGet();
    p->userBBoxFlag = c.userBox;
    // The user box is set in both cases; only the flag decides whether it is used.
    p->userBBox = Box({-3, 1, 2}, {5, 6, 7});
    auto world = owned(rtimport_CreateWorld(import.get(), p));
    ASSERT_NE(world, nullptr);
    const std::vector<WorldSector*> sectors = SectorsOf(world.get());
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors[0]->numTriangles, 0);
    EXPECT_EQ(sectors[0]->numVertices, 0);
    EXPECT_EQ(world->boundingBox.inf.x, c.box.inf.x);
    EXPECT_EQ(world->boundingBox.sup.z, c.box.sup.z);
    EXPECT_EQ(sectors[0]->boundingBox.inf.y, c.box.inf.y);
  }
}

// The triangle's box spans x and z from 0 to 1 at y = 0. Its union with the user box from (-2, -1,
// 0.5) to (0.5, 3, 0.5) is inf (-2, -1, 0) and sup (1, 3, 1).
TEST_F(WorldBuildTest, TheUserBoxWidensTheRootBox) {
  auto import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}}));
  WorldImportParameters* p = rtimport_ParametersGet();
  p->userBBoxFlag = 1;
  p->userBBox = Box({-2, -1, 0.5f}, {0.5f, 3, 0.5f});
  auto root = owned(nhssplit_BuildSectorFromImport(import.get(), &import->matList, nullptr));
  ASSERT_NE(root, nullptr);
  const BoundingBox& b = root->boundingBox;
  EXPECT_EQ(b.inf.x, -2.0f);
  EXPECT_EQ(b.inf.y, -1.0f);
  EXPECT_EQ(b.inf.z, 0.0f);
  EXPECT_EQ(b.sup.x, 1.0f);
  EXPECT_EQ(b.sup.y, 3.0f);
  EXPECT_EQ(b.sup.z, 1.0f);
}

// The root copies all four vertices but boxes only the three in use. Its polygon takes three
// corner entries and a fourth, null-vertex entry that carries the material, the alpha flag and the
// user data.
TEST_F(WorldBuildTest, TheRootSectorTakesTheTrianglesAndTheirData) {
  auto import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {5, 5, 5}}, {{0, 1, 2, 1}}, 2));
  Material* clear = rtimport_GetMaterial(import.get(), 1);
  // The alpha of 200 on material 1 shows up below as hasAlpha 1 on the polygon.
  clear->color.alpha = 200;
  static char data;
  import->triangles[0].userData = &data;
  for (int i = 0; i < 4; ++i) {
    import->vertices[i].preLitColor = {1, 2, 3, 4};
    for (int k = 0; k < 8; ++k) import->vertices[i].texCoords[k] = {1.0f + k, 2.0f};
    import->vertices[i].materialTag = 7;
  }
  WorldImportParameters* p = rtimport_ParametersGet();
  // With two texture sets kept, set 1 keeps x = 2 and set 2 is cleared.
  p->numTexCoordSets = 2;
  p->worldFlags = 0;
  auto root = owned(nhssplit_BuildSectorFromImport(import.get(), &import->matList, nullptr));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->numPolygons, 1);
  EXPECT_EQ(root->numBoundaries, 4);
  EXPECT_EQ(root->numVertices, 4) << "the import's vertices are copied whole";
  EXPECT_EQ(root->maxNumMaterials, 2);
  EXPECT_EQ(root->boundaries[3].materialIndex, 1);
  EXPECT_EQ(root->boundaries[3].hasAlpha, 1);
  EXPECT_EQ(root->boundaries[3].userData, &data);
  EXPECT_EQ(import->triangles[0].userData, nullptr) << "the polygon owns it now";
  EXPECT_EQ(root->boundingBox.sup.x, 1.0f) << "the box of the vertices in use";
  const WorldImportVertex& v = root->vertices[0];
  EXPECT_EQ(v.materialTag, -1);
  EXPECT_EQ(v.texCoords[1].x, 2.0f);
  EXPECT_EQ(v.texCoords[2].x, 0.0f) << "sets beyond the count are cleared";
  EXPECT_EQ(v.preLitColor.red, 0) << "no pre-lit flag: colours cleared";
  // The polygon's user data is the static byte above, so the pointer is cleared before the sector
  // is released, and the release does not act on it.
  root->boundaries[3].userData = nullptr;
}

TEST_F(WorldBuildTest, CalculatedNormalsWeighFacesByTheirAngles) {
  // Two faces of a roof meeting at the ridge x = 0: the ridge vertices point straight up.
  auto import = owned(ImportOf({{-1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {5, 5, 5}},
                               {{0, 2, 1}, {1, 2, 3}}));
  // Stays on for the second import too, since the parameter block is shared.
  rtimport_ParametersGet()->calcNormals = 1;
  auto root = owned(nhssplit_BuildSectorFromImport(import.get(), &import->matList, nullptr));
  ASSERT_NE(root, nullptr);
  // r is 1/√2. The roof faces slope at 45 degrees with normals (-r, r, 0) and (r, r, 0); vertex 1
  // on the ridge sums both and points straight up.
  const float r = 0.70710677f;
  EXPECT_NEAR(root->vertices[0].normal.x, -r, 1e-5f);
  EXPECT_NEAR(root->vertices[0].normal.y, r, 1e-5f);
  EXPECT_NEAR(root->vertices[1].normal.x, 0.0f, 1e-5f);
  EXPECT_NEAR(root->vertices[1].normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(root->vertices[3].normal.x, r, 1e-5f);
  EXPECT_EQ(root->vertices[4].normal.y, 0.0f) << "a vertex no triangle uses has none";
  root.reset();

  // A corner of 90 degrees in a face looking up and of 45 in one looking along z.
  import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 3, 4}}));
  root = owned(nhssplit_BuildSectorFromImport(import.get(), &import->matList, nullptr));
  ASSERT_NE(root, nullptr);
  // The up face's 90-degree corner and the z-facing face's 45-degree corner weigh 2 to 1, which
  // gives (0, 2, 1) normalised: (0, 2/√5, 1/√5).
  EXPECT_NEAR(root->vertices[0].normal.y, 2 / std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(root->vertices[0].normal.z, 1 / std::sqrt(5.0f), 1e-5f);
}

// Triangle A left of x = 1 with an edge along it; B right of it, cut by z = 1 at the
// middle of that shared edge: a T-junction in A's edge.
WorldImport* TJunctionImport() {
  // A uses vertices 0 to 2. B has its own copies of (1, 0, 0) and (1, 0, 2) plus (2, 0, 1), so the
  // triangles share positions along x = 1 but no vertex indices.
  return ImportOf({{0, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {2, 0, 1}}, {{0, 1, 2}, {3, 4, 5}});
}
// Depth 1 splits at x = 1 between A and B. At depth 2, only B's side is cut at z = 1, which gives
// three leaves and a new vertex at (1, 0, 1), the middle of A's edge.
const std::vector<ScriptedPlane> tJunctionScript = {{1, 0, 1.0f}, {2, 8, 1.0f, 0.5f}};

// Without the repair, A keeps three vertices and one triangle. With it, (1, 0, 1) is inserted into
// A's edge along x = 1, and the resulting quadrilateral holds four vertices in two triangles. The
// second leaf holds that vertex either way, since the cut made it.
TEST_F(WorldBuildTest, TheRepairPutsSplitVerticesIntoTheNeighboursEdges) {
  for (int32_t repair : {0, 1}) {
    SCOPED_TRACE(repair);
    auto import = owned(TJunctionImport());
    WorldImportParameters* p = rtimport_ParametersGet();
    p->repairTJunctions = repair;
    // A limit of two per sector holds the repaired A's two triangles.
    p->maxPolygonsPerSector = 2;
    auto world = owned(BuildWithScript(import.get(), tJunctionScript));
    ASSERT_NE(world, nullptr);
    const std::vector<WorldSector*> sectors = SectorsOf(world.get());
    ASSERT_EQ(sectors.size(), 3u);
    WorldSector* a = sectors[0];
    EXPECT_EQ(a->numVertices, repair ? 4 : 3);
    EXPECT_EQ(a->numTriangles, repair ? 2 : 1);
    EXPECT_EQ(HasVertex(a, {1, 0, 1}), repair == 1) << "at exactly the split's position";
    EXPECT_TRUE(HasVertex(sectors[1], {1, 0, 1}));
  }
}

TEST_F(WorldBuildTest, ALeafTheRepairCannotCutStaysAsItIs) {
  // A guide box that every centre plane of the left leaf would cut: once the repair has made
  // that leaf a quadrilateral over the limit of one, nothing can cut it, and the passes end.
  auto guides = owned(rtimport_BoxListCreate());
  rtimport_BoxListGrow(guides.get(), 1);
  guides->boxes[0] = Box({-1, -1, -1}, {0.9f, 1, 3});
  rtimport_SetCurrentBoxList(guides.get());
  auto import = owned(TJunctionImport());
  WorldImportParameters* p = rtimport_ParametersGet();
  p->repairTJunctions = 1;
  // With one polygon per sector, A's repaired two triangles exceed the limit, yet the build must
  // still give three leaves, with A keeping both triangles.
  p->maxPolygonsPerSector = 1;
  auto world = owned(BuildWithScript(import.get(), tJunctionScript));
  ASSERT_NE(world, nullptr);
  const std::vector<WorldSector*> sectors = SectorsOf(world.get());
  ASSERT_EQ(sectors.size(), 3u);
  EXPECT_EQ(sectors[0]->numTriangles, 2);
  EXPECT_TRUE(HasVertex(sectors[0], {1, 0, 1}));
  world.reset();
  import.reset();
  // The current box list is unset before guides is released at the end of the scope, so later
  // builds do not see it.
  rtimport_SetCurrentBoxList(nullptr);
  // Takes any error the build left behind.
  takeError();
}

// A record at the origin on z = 0, between corners at z = -1 and z = 1, is inserted where the cut
// edge is an inner edge, the first edge or the closing edge. The new vertex is appended at index
// 4, and the polygon is expected to start at the corner before the cut edge. The last two quads
// are rotations of one another, so they give the same order.
TEST_F(WorldBuildTest, AVertexIsInsertedWhereTheInsertionRuleSays) {
  struct Case {
    const char* name;
    std::vector<V3d> corners;
    std::vector<float> zAfter;  // the polygon's corners' z after, in order (the new one is 0)
  };
  // The record lies at (0, 0, 0) on the plane z = 0, between corners at z = -1 and z = 1.
  const Case cases[] = {
      {"an inner edge", {{-1, 0, 5}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 6}}, {5, -1, 0, 1, 6}},
      {"the first edge", {{0, 0, -1}, {0, 0, 1}, {-1, 0, 6}, {-1, 0, 7}}, {7, -1, 0, 1, 6}},
      {"the closing edge", {{0, 0, 1}, {-1, 0, 6}, {-1, 0, 7}, {0, 0, -1}}, {7, -1, 0, 1, 6}},
  };
  // Zeroed, so the record's vertex lies at the origin; type 8 is the z axis.
  SplitVertex record = {};
  record.type = 8;
  record.value = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeSector(c.corners, {{{0, 1, 2, 3}}}));
    ASSERT_EQ(nhssplit_InsertVertexOnEdges(&record, s.get(), nullptr), 1);
    EXPECT_EQ(s->numVertices, 5);
    const std::vector<PolygonSpec> polygons = PolygonsOf(s.get());
    ASSERT_EQ(polygons.size(), 1u);
    std::vector<float> z;
    for (int corner : polygons[0].corners) z.push_back(s->vertices[corner].position.z);
    EXPECT_EQ(z, c.zAfter);
    EXPECT_EQ(s->vertices[4].position.x, 0.0f);
    // Inserting again changes nothing: the vertex is a corner now.
    ASSERT_EQ(nhssplit_InsertVertexOnEdges(&record, s.get(), nullptr), 1);
    EXPECT_EQ(s->numVertices, 5);
  }
}

struct Report {
  int32_t message;
  float value;
};
std::vector<Report> reports;
// The 1-based number of the report to answer with 0; -1 answers 1 to every report.
int answerFalseAt = -1;
// Records every call, and returns 0 only when this call's count equals answerFalseAt.
int32_t recordProgress(int32_t message, float value) {
  reports.push_back({message, value});
  return static_cast<int>(reports.size()) == answerFalseAt ? 0 : 1;
}

// The three-leaf build reports 0, then 1 for each leaf, 2, 3, then 4 for each leaf, and finally 5.
// Within each run of 1s and 4s the value reaches 100 at the last report: reports[3] is the last 1
// and reports[8] the last 4.
TEST_F(WorldBuildTest, ProgressRunsThroughTheBuildAndFalseAbortsIt) {
  auto import = owned(TJunctionImport());
  rtimport_ParametersGet()->maxPolygonsPerSector = 2;
  rtimport_SetProgressCallBack(recordProgress);
  reports.clear();
  answerFalseAt = -1;
  auto world = owned(BuildWithScript(import.get(), tJunctionScript));
  ASSERT_NE(world, nullptr);
  world.reset();
  std::vector<int32_t> messages;
  for (const Report& r : reports) messages.push_back(r.message);
  EXPECT_EQ(messages, (std::vector<int32_t>{0, 1, 1, 1, 2, 3, 4, 4, 4, 5}));
  EXPECT_EQ(reports[3].value, 100.0f);
  EXPECT_EQ(reports[8].value, 100.0f);
  EXPECT_LT(reports[1].value, 100.0f);

  // Measured after the first world is released, so each aborted build must leave exactly the
  // blocks there were before it.
  const int64_t before = liveBlocks;
  const int total = static_cast<int>(reports.size());
  // Answers false at each report in turn. The build must return null, report nothing further,
  // release what it made and record no error.
  for (answerFalseAt = 1; answerFalseAt <= total; ++answerFalseAt) {
    SCOPED_TRACE(answerFalseAt);
    reports.clear();
    EXPECT_EQ(BuildWithScript(import.get(), tJunctionScript), nullptr);
    EXPECT_EQ(static_cast<int>(reports.size()), answerFalseAt) << "nothing is reported after the answer";
    EXPECT_EQ(liveBlocks, before) << "everything the build made is released";
    EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
  }
  answerFalseAt = -1;
  rtimport_SetProgressCallBack(nullptr);
}

// Declared here because smallLake calls them before they are defined.
WorldImport* smallLakeImport();
void smallLakeParameters();

// Three by two blocks under the default scheme: the space above them is split into empty leaves.
World* smallLake() {
  WorldImport* import = smallLakeImport();
  smallLakeParameters();
  World* world = rtimport_CreateWorld(import, rtimport_ParametersGet());
  rtimport_Destroy(import);
  return world;
}

// The lake build must give six leaves with triangles, one per block, and at least one empty leaf,
// and end with message 5. The abort loop then answers false at each report in turn.
TEST_F(WorldBuildTest, ALakesEmptyLeavesAreReportedAndStoppedAsEveryLeaf) {
  rtimport_SetProgressCallBack(recordProgress);
  reports.clear();
  answerFalseAt = -1;
  auto world = owned(smallLake());
  ASSERT_NE(world, nullptr);
  const std::vector<WorldSector*> sectors = SectorsOf(world.get());
  const auto empty = std::count_if(sectors.begin(), sectors.end(), [](WorldSector* s) { return s->numTriangles == 0; });
  EXPECT_GT(empty, 0);
  EXPECT_EQ(sectors.size() - static_cast<size_t>(empty), 6u);
  world.reset();
  // Each leaf, empty or not, is reported once when placed and once when converted.
  const auto count = [](int32_t message) {
    return std::count_if(reports.begin(), reports.end(), [message](const Report& r) { return r.message == message; });
  };
  EXPECT_EQ(count(1), static_cast<std::ptrdiff_t>(sectors.size()));
  EXPECT_EQ(count(4), static_cast<std::ptrdiff_t>(sectors.size()));
  EXPECT_EQ(reports.back().message, 5);

  const int64_t before = liveBlocks;
  const int total = static_cast<int>(reports.size());
  for (answerFalseAt = 1; answerFalseAt <= total; ++answerFalseAt) {
    SCOPED_TRACE(answerFalseAt);
    reports.clear();
    EXPECT_EQ(smallLake(), nullptr);
    EXPECT_EQ(static_cast<int>(reports.size()), answerFalseAt) << "nothing is reported after the answer";
    EXPECT_EQ(liveBlocks, before) << "everything the build made is released";
    EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
  }
  answerFalseAt = -1;
  rtimport_SetProgressCallBack(nullptr);
}

// The small lake's import, for building it again and again as the lake scene does.
WorldImport* smallLakeImport() {
  // Each of the t.rows by t.columns blocks gives one triangle with three fresh vertices, so no two
  // triangles share a vertex.
  const SeededTerrain t = MakeSeededTerrain(3, 2, 16, 0, 40, 0, 16, 7);
  std::vector<V3d> positions;
  std::vector<ImportTri> triangles;
  for (int32_t r = 0; r < t.rows; ++r) {
    for (int32_t c = 0; c < t.columns; ++c) {
      V3d corners[3];
      LakeBlockTriangle(t, c, r, corners);
      const int first = static_cast<int>(positions.size());
      positions.insert(positions.end(), corners, corners + 3);
      triangles.push_back({first, first + 1, first + 2});
    }
  }
  return ImportOf(positions, triangles);
}

// The lake settings, applied by smallLake and by the lake allocation test before building.
void smallLakeParameters() {
  WorldImportParameters* p = rtimport_ParametersGet();
  p->maxSectorExtent = 16;
  p->maxPolygonsPerSector = 1;
  p->overlapFraction = 0;
  p->keepCreases = 1;
}

// What failEachAllocation saw: the builds that failed, and whether one reached no failure.
struct FailedBuilds {
  int failures = 0;
  // Set by a build that returned a world without reaching the armed allocation; it ends the loop.
  bool built = false;
};

// Builds with the n-th allocation failing, n = 0, 1, ... up to `most`, until a build reaches
// none: each failed build reports running out of memory and leaves no block behind, and each
// finished one is handed to `check`.
template <typename Build, typename Check>
FailedBuilds failEachAllocation(int most, Build build, Check check) {
  FailedBuilds seen;
  // Stops after most attempts, or once a build runs without reaching the armed allocation, since a
  // larger n would not be reached either.
  for (int n = 0; n < most && !seen.built; ++n) {
    const int64_t before = liveBlocks;
    // Arms the n-th allocation to fail; failIn ends below zero once that allocation has been
    // reached.
    failIn = n;
    auto world = owned(build());
    const bool failed = failIn < 0;  // the n-th allocation was reached
    failIn = -1;
    // A null world must come from the armed failure, carry BAERR_NOMEM and leave liveBlocks where
    // it was.
    if (world == nullptr) {
      ++seen.failures;
      EXPECT_TRUE(failed) << n;
      EXPECT_EQ(takeError().errorCode, BAERR_NOMEM) << n;
      EXPECT_EQ(liveBlocks, before) << "after failing allocation " << n;
      continue;
    }
    // A build can still succeed after reaching the failing allocation; its world is checked, and
    // the loop goes on to the next n.
    check(world.get(), n);
    world.reset();
    takeError();
    seen.built = !failed;
  }
  return seen;
}

// A first build gives the expected sector count, which is more than the six blocks. Each
// allocation is then made to fail in turn for up to 2000 builds, and every build that completes
// must give the same count.
TEST_F(WorldBuildTest, AFailedAllocationAnywhereInALakesBuildReleasesEverything) {
  auto import = owned(smallLakeImport());
  smallLakeParameters();
  auto first = owned(rtimport_CreateWorld(import.get(), rtimport_ParametersGet()));
  ASSERT_NE(first, nullptr);
  const size_t numSectors = SectorsOf(first.get()).size();
  EXPECT_GT(numSectors, 6u) << "empty leaves beside the six blocks";
  EXPECT_EQ(first->privateFlags & WORLD_PLANEMEMORY, WORLD_PLANEMEMORY) << "its plane sectors go with it";
  first.reset();
  const FailedBuilds seen = failEachAllocation(
      2000, [&] { return rtimport_CreateWorld(import.get(), rtimport_ParametersGet()); },
      [&](World* world, int) { EXPECT_EQ(SectorsOf(world).size(), numSectors); });
  EXPECT_GT(seen.failures, 20);
}

// The second triangle's corners, (0, 0, 2), (0, 0, 3) and (0, 0, 4), lie on one line, so it has no
// area. With zero-area culling asked for, conditioning removes it; without conditioning it stays.
// A UV limit of 0 is refused as an invalid parameter and leaves nothing allocated.
TEST_F(WorldBuildTest, TheRootSectorIsConditionedWhenAsked) {
  struct Case {
    const char* name;
    int32_t condition;
    float uvLimit;
    int32_t triangles;  // in the world; -1: no world
  };
  const Case cases[] = {
      {"conditioning off keeps the collinear triangle", 0, 16.0f, 2},
      {"conditioning on culls it", 1, 16.0f, 1},
      {"a UV limit of 0 is refused", 1, 0.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}}, {{0, 1, 2}, {3, 4, 5}}));
    WorldImportParameters* p = rtimport_ParametersGet();
    p->conditionGeometry = c.condition;
    p->cullZeroAreaPolygons = 1;
    p->uvLimit = c.uvLimit;
    const int64_t before = liveBlocks;
    auto world = owned(rtimport_CreateWorld(import.get(), p));
    if (c.triangles < 0) {
      EXPECT_EQ(world, nullptr);
      EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
      EXPECT_EQ(liveBlocks, before);
    } else {
      ASSERT_NE(world, nullptr);
      int32_t triangles = 0;
      for (WorldSector* s : SectorsOf(world.get())) triangles += s->numTriangles;
      EXPECT_EQ(triangles, c.triangles);
    }
  }
}

TEST_F(WorldBuildTest, ImportsWithIndicesOutsideTheirArraysBuildNothing) {
  // Each list holds one bad triangle: material 1 with one material, vertex index 3 with three
  // vertices, vertex index -1, or material -1.
  const std::vector<ImportTri> bad[] = {{{0, 1, 2, 1}}, {{0, 1, 3}}, {{0, -1, 2}}, {{0, 1, 2, -1}}};
  for (const std::vector<ImportTri>& triangles : bad) {
    auto import = owned(ImportOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, triangles));
    const int64_t before = liveBlocks;
    EXPECT_EQ(rtimport_CreateWorld(import.get(), rtimport_ParametersGet()), nullptr);
    EXPECT_EQ(rtimport_CreateGeometry(import.get(), rtimport_ParametersGet()), nullptr);
    // Both entry points must refuse these, return null, record no error and release everything.
    EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "refused without an error";
    EXPECT_EQ(liveBlocks, before);
  }
}

// The T-junction build with repair, normals, pre-lit colours and texture coordinates is run with
// each allocation failing in turn, for up to 400 builds; each build that completes must give three
// leaves.
TEST_F(WorldBuildTest, AFailedAllocationAnywhereFailsTheBuildAndReleasesEverything) {
  auto import = owned(TJunctionImport());
  WorldImportParameters* p = rtimport_ParametersGet();
  p->maxPolygonsPerSector = 2;
  p->repairTJunctions = 1;
  p->worldFlags = WORLD_NORMALS | WORLD_PRELIT | WORLD_TEXTURED;
  // One build first: the engine's free lists keep the blocks they grow.
  owned(BuildWithScript(import.get(), tJunctionScript)).reset();
  const FailedBuilds seen = failEachAllocation(
      400, [&] { return BuildWithScript(import.get(), tJunctionScript); },
      [](World* world, int) { EXPECT_EQ(SectorsOf(world).size(), 3u); });
  EXPECT_GT(seen.failures, 20);
}

// User data that knows how many copies of it are alive.
std::set<int*> liveData;
// Allocates an int holding value and records its pointer as live.
int* newData(int value) {
  int* p = new int(value);
  liveData.insert(p);
  return p;
}
// Fails the test when the pointer is not live, which catches data destroyed twice or not made by
// newData; then frees the int and clears the slot.
void destroyData(void** data) {
  auto* p = static_cast<int*>(*data);
  ASSERT_EQ(liveData.erase(p), 1u) << "destroyed once";
  delete p;
  *data = nullptr;
}
void cloneData(void** dst, void** src) { *dst = newData(*static_cast<int*>(*src)); }
// Ignores the second end and the fraction, so the new data copies the first end's value.
void interpolateData(void** dst, void** a, void**, float) { *dst = newData(*static_cast<int*>(*a)); }
// Each pair of data value and triangle index passed to polygonToSector.
std::vector<std::pair<int, int32_t>> polygonsSeen;
void polygonToSector(void** data, WorldSector*, int32_t index) { polygonsSeen.push_back({*static_cast<int*>(*data), index}); }

// Vertex data is 100 plus the vertex index; triangle data is 1 for A and 2 for B. Without the
// repair, A's triangle gets 1 and B's two halves get 2. With it, A's two triangles get 1 each.
// Afterwards only the six import vertices' data remain, and releasing the world and the import
// leaves none.
TEST_F(WorldBuildTest, UserDataIsHandedOnAndDestroyedOnce) {
  for (int32_t repair : {0, 1}) {
    SCOPED_TRACE(repair);
    auto import = owned(TJunctionImport());
    for (int i = 0; i < import->numVertices; ++i) import->vertices[i].userData = newData(100 + i);
    import->triangles[0].userData = newData(1);
    import->triangles[1].userData = newData(2);
    // The fourth callback is left null here; the default-scheme test fills it with
    // countVertexData.
    rtimport_SetUserDataCallBacks(destroyData, cloneData, interpolateData, nullptr, destroyData, cloneData,
                                  polygonToSector);
    WorldImportParameters* p = rtimport_ParametersGet();
    p->maxPolygonsPerSector = 2;
    p->repairTJunctions = repair;
    polygonsSeen.clear();
    auto world = owned(BuildWithScript(import.get(), tJunctionScript));
    ASSERT_NE(world, nullptr);
    std::vector<int> owners;
    for (const auto& seen : polygonsSeen) owners.push_back(seen.first);
    EXPECT_EQ(owners, repair ? (std::vector<int>{1, 1, 2, 2}) : (std::vector<int>{1, 2, 2}))
        << "each triangle of a world sector gets its polygon's data";
    EXPECT_EQ(liveData.size(), static_cast<size_t>(import->numVertices)) << "only the import's own vertices' data";
    world.reset();
    import.reset();
    EXPECT_TRUE(liveData.empty());
    // Callbacks are reset so that later tests build without them.
    rtimport_SetUserDataCallBacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// Triangles scattered over a box, some large, so that the default scheme cuts some of them
// on its way down: its sectors share their vertices with the sectors they came from.
WorldImport* ScatteredImport(int32_t count, uint32_t seed) {
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<V3d> positions;
  std::vector<ImportTri> triangles;
  for (int32_t i = 0; i < count; ++i) {
    const V3d at = {next() * 20, next() * 4, next() * 20};
    const float size = i % 3 == 0 ? 9.0f : 2.0f;
    for (int32_t k = 0; k < 3; ++k) positions.push_back({at.x + next() * size, at.y + next() * 2, at.z + next() * size});
    triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return ImportOf(positions, triangles);
}

// Null callbacks leave the build to the default scheme, and an extent of 6 against triangles up to
// 9 across leads it to cut some of them.
void UseTheDefaultScheme() {
  rtimport_SetPartitionCallBacks(nullptr, nullptr);
  WorldImportParameters* p = rtimport_ParametersGet();
  p->maxPolygonsPerSector = 2;
  p->maxSectorExtent = 6;
}

int32_t TrianglesOf(World* world) {
  int32_t n = 0;
  for (WorldSector* s : SectorsOf(world)) n += s->numTriangles;
  return n;
}

// A first build gives the triangle count after the cuts. Each allocation then fails in turn, for
// up to 20000 builds; each completed build must give the same count, and the loop must reach a
// build that does not reach its armed allocation.
TEST_F(WorldBuildTest, AFailedAllocationInTheDefaultSchemesBuildReleasesEverything) {
  auto import = owned(ScatteredImport(10, 5));
  UseTheDefaultScheme();
  rtimport_ParametersGet()->repairTJunctions = 1;
  rtimport_ParametersGet()->worldFlags = WORLD_NORMALS | WORLD_PRELIT | WORLD_TEXTURED;
  auto whole = owned(rtimport_CreateWorld(import.get(), rtimport_ParametersGet()));
  ASSERT_NE(whole, nullptr);
  const int32_t triangles = TrianglesOf(whole.get());
  ASSERT_GT(triangles, 10) << "some triangles were cut";
  whole.reset();
  const FailedBuilds seen = failEachAllocation(
      20000, [&] { return rtimport_CreateWorld(import.get(), rtimport_ParametersGet()); },
      [&](World* world, int n) { EXPECT_EQ(TrianglesOf(world), triangles) << n; });
  EXPECT_TRUE(seen.built);
  EXPECT_GT(seen.failures, 100);
}

int vertexDataSet = 0;
// Counts the world vertices that arrive with non-null data.
void countVertexData(void** data, WorldSector*, int32_t) { vertexDataSet += *data != nullptr ? 1 : 0; }

// Every world vertex must receive data, each world triangle must produce one polygonToSector call,
// and after the build only the import vertices' data may remain alive.
TEST_F(WorldBuildTest, TheDefaultSchemeGivesEveryWorldVertexDataAndDestroysEachCopyOnce) {
  auto import = owned(ScatteredImport(12, 8));
  for (int i = 0; i < import->numVertices; ++i) import->vertices[i].userData = newData(100 + i);
  for (int i = 0; i < import->numTriangles; ++i) import->triangles[i].userData = newData(i);
  rtimport_SetUserDataCallBacks(destroyData, cloneData, interpolateData, countVertexData, destroyData, cloneData,
                                polygonToSector);
  UseTheDefaultScheme();
  polygonsSeen.clear();
  vertexDataSet = 0;
  auto world = owned(rtimport_CreateWorld(import.get(), rtimport_ParametersGet()));
  ASSERT_NE(world, nullptr);
  int32_t vertices = 0;
  for (WorldSector* s : SectorsOf(world.get())) vertices += s->numVertices;
  EXPECT_GT(TrianglesOf(world.get()), 12) << "some triangles were cut";
  EXPECT_EQ(vertexDataSet, vertices) << "every world vertex gets data";
  EXPECT_EQ(polygonsSeen.size(), static_cast<size_t>(TrianglesOf(world.get())));
  EXPECT_EQ(liveData.size(), static_cast<size_t>(import->numVertices)) << "only the import's own vertices' data";
  world.reset();
  import.reset();
  EXPECT_TRUE(liveData.empty());
  rtimport_SetUserDataCallBacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The limit check runs on a hand-made sector: 65535 vertices or triangles fit, and 65536 of either
// do not. maxPolygonsPerSector is raised to 100000 so that it does not reject the 65536 polygons.
TEST_F(WorldBuildTest, ASectorPassesTheLimitsWithAtMost65535VerticesAndTriangles) {
  struct Case {
    int32_t vertices;
    int32_t polygons;
    int32_t fits;
  };
  const Case cases[] = {{65535, 1, 1}, {65536, 1, 0}, {3, 65535, 1}, {3, 65536, 0}};
  rtimport_ParametersGet()->maxPolygonsPerSector = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertices);
    SCOPED_TRACE(c.polygons);
    // A stack sector whose arrays are owned by the vectors below, so nothing is released through
    // the sector.
    BuildSector s = {};
    s.type = BUILDSECTOR_TYPE;
    s.numVertices = c.vertices;
    std::vector<WorldImportVertex> v(static_cast<size_t>(c.vertices));
    std::vector<BoundaryEntry> entries;
    for (int32_t i = 0; i < c.polygons; ++i) {
      // Every polygon is a triangle over the first three vertices, closed by a null-vertex entry.
      for (int k = 0; k < 3; ++k) entries.push_back({&v[static_cast<size_t>(k)], nullptr, 0, 0});
      entries.push_back({nullptr, nullptr, 0, 0});
    }
    s.vertices = v.data();
    s.boundaries = entries.data();
    s.numBoundaries = static_cast<int32_t>(entries.size());
    s.numPolygons = c.polygons;
    int32_t depth = 1;
    EXPECT_EQ(nhssplit_SectorWithinLimits(&s, &depth, nullptr), c.fits);
  }
}

}  // namespace

// Leaves of the default scheme's recursion come out of splits that knew their sides' boxes; a
// leaf may be merged or mended later, so none of them still claims one.
TEST_F(WorldBuildTest, NoLeafOfTheDefaultSchemeKeepsItsSplitsBoxOfVertices) {
  auto import = owned(ScatteredImport(40, 9));
  UseTheDefaultScheme();
  rtimport_SetPartitionCallBacks(nhsscheme_DefaultSelector, nhssplit_DefaultTerminator);
  rtimport_SetPartitionCallBackData(nhsscheme_DefaultSelectorData(), nullptr);
  BuildSector* root = nhssplit_BuildSectorFromImport(import.get(), &import->matList, nullptr);
  ASSERT_NE(root, nullptr);
  ListArray* splitVertices = balist_Create(sizeof(SplitVertex));
  ASSERT_NE(splitVertices, nullptr);
  int32_t abortFlag = 0;
  // The root goes in at depth 1, with an empty split-vertex list and a cleared abort flag.
  void* tree = nhssplit_BuildSectorTree(root, 1, splitVertices, &abortFlag, nullptr);
  // The scheme state is released before the result is checked, so a failed assertion does not
  // leave it behind.
  nhssplit_ReleaseSchemeState();
  ASSERT_NE(tree, nullptr);
  int32_t leaves = 0, withVertices = 0;
  std::vector<void*> open = {tree};
  while (!open.empty()) {
    void* node = open.back();
    open.pop_back();
    if (nhs_NodeType(node) == BUILDSECTOR_TYPE) {
      const auto* leaf = static_cast<const BuildSector*>(node);
      ++leaves;
      withVertices += leaf->numVertices > 0 ? 1 : 0;
      EXPECT_EQ(leaf->usedBoxKnown, 0) << "leaf " << leaves;
      continue;
    }
    const auto* plane = static_cast<const BuildPlaneSector*>(node);
    open.push_back(plane->left);
    open.push_back(plane->right);
  }
  EXPECT_GT(leaves, 10);
  EXPECT_GT(withVertices, 10);
  // The tree and the list are released, and the callbacks and their data are reset for later
  // tests.
  nhsutil_DestroyBuildTree(tree, nullptr);
  balist_Destroy(splitVertices);
  rtimport_SetPartitionCallBacks(nullptr, nullptr);
  rtimport_SetPartitionCallBackData(nullptr, nullptr);
}
