/*
 * Tests for the build utilities. nhsutil_TriangulatedCopy splits each polygon into triangles,
 * alternating from both ends of its corners. The user-data callbacks clone, split and destroy data
 * in that copy. Other tests cover trees of plane nodes and where their memory comes from, the box
 * of the referenced vertices, box measures, and the module's thresholds. The callback tests share
 * global counters, which each test zeroes before use.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using BuildUtilitiesTest = ImportTest;

const std::vector<V3d> ring = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {1, 0, 2}, {0, 0, 2}, {-1, 0, 1}};

struct FanCase {
  const char* name;
  std::vector<int> polygon;
  std::vector<std::vector<int>> triangles;
};

// Triangles start at the first corner and the last two, then alternate ends inward: {0,1,2,3,4}
// gives {0,3,4}, {3,0,1}, {1,2,3}.
const FanCase fanCases[] = {
    {"a triangle copies unchanged", {0, 1, 2}, {{0, 1, 2}}},
    {"a quadrilateral", {0, 1, 2, 3}, {{0, 2, 3}, {2, 0, 1}}},
    {"a pentagon", {0, 1, 2, 3, 4}, {{0, 3, 4}, {3, 0, 1}, {1, 2, 3}}},
    {"a hexagon alternates ends", {0, 1, 2, 3, 4, 5}, {{0, 4, 5}, {4, 0, 1}, {1, 3, 4}, {3, 1, 2}}},
    {"a pentagon over other indices", {5, 3, 1, 0, 2}, {{5, 0, 2}, {0, 5, 3}, {3, 1, 0}}},
};

TEST_F(BuildUtilitiesTest, TriangulatedCopyAlternatesFromBothEnds) {
  for (const FanCase& c : fanCases) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeSector(ring, {{c.polygon, 2}}, 3));
    const int32_t n = nhsutil_TriangleCount(s.get());
    // An n-cornered polygon gives n - 2 triangles.
    ASSERT_EQ(n, static_cast<int32_t>(c.polygon.size()) - 2);
    auto copy = owned(nhsutil_TriangulatedCopy(s.get(), n, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->vertices, s->vertices);
    EXPECT_EQ(copy->numVertices, s->numVertices);
    EXPECT_EQ(copy->numPolygons, n);
    // The copy holds four boundary entries per triangle, e.g. 12 for a pentagon's three.
    EXPECT_EQ(copy->numBoundaries, 4 * n);
    const std::vector<PolygonSpec> got = PolygonsOf(copy.get());
    ASSERT_EQ(got.size(), c.triangles.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].corners, c.triangles[i]) << "triangle " << i;
      EXPECT_EQ(got[i].material, 2);
    }
  }
}

// Call counters shared by the callback tests; each test zeroes the ones it checks.
int clones = 0, splits = 0, vertexDestroys = 0, polygonDestroys = 0;
void cloneVertex(void** dst, void** src) {
  ++clones;
  *dst = *src;
}
void splitPolygon(void** dst, void** src) {
  ++splits;
  *dst = static_cast<char*>(*src) + splits;
}
void destroyVertex(void**) { ++vertexDestroys; }
void destroyPolygon(void**) { ++polygonDestroys; }

TEST_F(BuildUtilitiesTest, TriangulatedCopyGivesEachTriangleItsOwnUserDataThroughTheCallbacks) {
  static char polygonData[8];
  static char vertexData;
  clones = splits = vertexDestroys = polygonDestroys = 0;
  auto s = owned(MakeSector(ring, {{{0, 1, 2, 3, 4}, 0, polygonData}, {{0, 1, 5}, 0, nullptr}}));
  s->vertices[2].userData = &vertexData;
  // Fills slots 0, 1, 3 and 4 with destroyVertex, cloneVertex, destroyPolygon and splitPolygon;
  // the rest are null.
  const WorldImportUserDataCallBacks callbacks = {destroyVertex, cloneVertex, nullptr, destroyPolygon,
                                                   splitPolygon,  nullptr,     nullptr};
  auto withCallbacks = [&callbacks](BuildSector* sector) { nhsutil_DestroyBuildSector(sector, &callbacks); };
  std::unique_ptr<BuildSector, decltype(withCallbacks)> copy(
      nhsutil_TriangulatedCopy(s.get(), nhsutil_TriangleCount(s.get()), &callbacks), withCallbacks);
  ASSERT_NE(copy, nullptr);
  // The clone callback runs for all six vertices, but the destroy callback later runs only for the
  // one with non-null data.
  EXPECT_EQ(clones, 6) << "every vertex's data is cloned";
  EXPECT_EQ(copy->vertices[2].userData, &vertexData);
  // The pentagon with data gives three triangles, each split once; the second polygon's null data
  // is not split.
  EXPECT_EQ(splits, 3) << "only the polygon that has data is split";
  const std::vector<PolygonSpec> got = PolygonsOf(copy.get());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].userData, polygonData + 1);
  EXPECT_EQ(got[2].userData, polygonData + 3);
  EXPECT_EQ(got[3].userData, nullptr);
  copy.reset();
  EXPECT_EQ(vertexDestroys, 1);
  EXPECT_EQ(polygonDestroys, 3);

  // Without a split callback the triangles share the polygon's pointer.
  auto shared = owned(nhsutil_TriangulatedCopy(s.get(), nhsutil_TriangleCount(s.get()), nullptr));
  const std::vector<PolygonSpec> sharedGot = PolygonsOf(shared.get());
  EXPECT_EQ(sharedGot[0].userData, polygonData);
  EXPECT_EQ(sharedGot[2].userData, polygonData);
  shared.reset();
  // Restores the null data MakeSector gave the vertex.
  s->vertices[2].userData = nullptr;
}

using BuildUtilitiesMemoryTest = OutOfMemoryImportTest;

TEST_F(BuildUtilitiesMemoryTest, TriangulatedCopyWithoutMemoryRecordsItAndReleasesTheClones) {
  static char vertexData;
  clones = vertexDestroys = 0;
  auto s = owned(MakeSector(ring, {{{0, 1, 2, 3}}}));
  s->vertices[0].userData = &vertexData;
  const WorldImportUserDataCallBacks callbacks = {destroyVertex, cloneVertex, nullptr, nullptr, nullptr, nullptr, nullptr};
  FailAllocationAfter(2);  // the sector and its vertices; not the entries
  // Asks for 2 triangles, the count of the one quadrilateral.
  EXPECT_EQ(nhsutil_TriangulatedCopy(s.get(), 2, &callbacks), nullptr);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, static_cast<int32_t>(0x80000013));
  EXPECT_EQ(vertexDestroys, 1) << "the clone of the one vertex with data is destroyed again";
  s->vertices[0].userData = nullptr;
}

TEST_F(BuildUtilitiesTest, DestroyBuildTreeTakesPlaneNodesAndTheirSectors) {
  polygonDestroys = 0;
  static char data;
  // A fresh node has null children and zero side values.
  BuildPlaneSector* root = nhsutil_CreatePlaneNode(4, 2.5f);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, 4);
  EXPECT_EQ(root->value, 2.5f);
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->leftValue, 0.0f);
  BuildPlaneSector* inner = nhsutil_CreatePlaneNode(0, 1.0f);
  root->left = nhs_AsSector(inner);
  inner->left = nhs_AsSector(MakeSector(ring, {{{0, 1, 2}, 0, &data}}));
  inner->right = nhs_AsSector(MakeSector(ring, {{{0, 1, 2}, 0, &data}, {{3, 4, 5}, 0, &data}}));
  root->right = nhs_AsSector(MakeSector(ring, {{{0, 1, 2}, 0, &data}}));
  const WorldImportUserDataCallBacks callbacks = {nullptr, nullptr, nullptr, destroyPolygon, nullptr, nullptr, nullptr};
  // Frees both plane nodes and the three sectors, destroying the data of each of their four
  // polygons once; a null root is accepted.
  nhsutil_DestroyBuildTree(root, &callbacks);
  EXPECT_EQ(polygonDestroys, 4);
  nhsutil_DestroyBuildTree(nullptr, &callbacks);
}

TEST_F(BuildUtilitiesTest, PlaneNodesComeFromAWorldsSectorMemoryWhileOneIsSetAndGoWithIt) {
  const BoundingBox box = Box({0, 0, 0}, {8, 8, 8});
  World* world = baworld_Create(&box);
  ASSERT_NE(world, nullptr);
  // With a world set, a hundred nodes are carved from its blocks: none is freed by itself, and
  // they all go with the world (the sanitizer build tells a node freed or left behind).
  nhs_Toolkit().planeMemory = world;
  std::vector<BuildPlaneSector*> nodes;
  for (int32_t i = 0; i < 100; ++i) {
    BuildPlaneSector* node = nhsutil_CreatePlaneNode(4 * (i % 3), static_cast<float>(i) + 0.5f);
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->type, 4 * (i % 3));
    EXPECT_EQ(node->value, static_cast<float>(i) + 0.5f);
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    EXPECT_EQ(node->leftValue, 0.0f);
    EXPECT_EQ(node->rightValue, 0.0f);
    for (const BuildPlaneSector* other : nodes) {
      // Two node ranges must not intersect, so no carved node shares memory with another.
      EXPECT_TRUE(node + 1 <= other || other + 1 <= node) << "nodes " << i << " overlap";
    }
    nodes.push_back(node);
  }
  EXPECT_NE(world->sectorMemory, nullptr);
  // Freeing a node carved from the world still reports 1.
  for (BuildPlaneSector* node : nodes) EXPECT_EQ(nhsutil_FreePlaneNode(node), 1);
  // Cleared before the world is destroyed so later nodes are allocated on their own.
  nhs_Toolkit().planeMemory = nullptr;
  baworld_Destroy(world);
  // Without one, a node is a block of its own and freed by itself.
  BuildPlaneSector* own = nhsutil_CreatePlaneNode(8, -1.0f);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->value, -1.0f);
  EXPECT_EQ(nhsutil_FreePlaneNode(own), 1);
}

TEST_F(BuildUtilitiesTest, BoxOfVerticesFollowsTheEntriesAndFallsBackToTheSectorsBox) {
  const BoundingBox own = Box({-9, -9, -9}, {9, 9, 9});
  auto s = owned(MakeSector(ring, {{{1, 2, 3}}}, 1, &own));
  BoundingBox box;
  // Only vertices 1, 2 and 3, which the polygon uses, count, giving x 1..2 and z 0..2.
  nhsutil_BoundingBoxOfVertices(s.get(), &box);
  EXPECT_EQ(box.inf.x, 1.0f);
  EXPECT_EQ(box.sup.x, 2.0f);
  EXPECT_EQ(box.inf.z, 0.0f);
  EXPECT_EQ(box.sup.z, 2.0f);
  s.reset();
  auto empty = owned(MakeSector({}, {}, 1, &own));
  // With no vertices the result is the sector's own box, ±9.
  nhsutil_BoundingBoxOfVertices(empty.get(), &box);
  EXPECT_EQ(box.sup.y, 9.0f);
  EXPECT_EQ(box.inf.y, -9.0f);
}

TEST_F(BuildUtilitiesTest, BoxMeasures) {
  // Face areas by type: 0 is y×z = 18, 4 is x×z = 12, 8 is x×y = 6. The longest axis, z, gives 6,
  // and the diagonal is √(4+9+36) = 7.
  const BoundingBox b = Box({0, 1, 2}, {2, 4, 8});  // extents 2, 3, 6
  EXPECT_EQ(nhsutil_AxisFaceArea(&b, 0), 18.0f);
  EXPECT_EQ(nhsutil_AxisFaceArea(&b, 4), 12.0f);
  EXPECT_EQ(nhsutil_AxisFaceArea(&b, 8), 6.0f);
  EXPECT_EQ(nhsutil_LongestAxisFaceArea(&b), 6.0f);
  const BoundingBox tall = Box({0, 0, 0}, {2, 5, 3});
  EXPECT_EQ(nhsutil_LongestAxisFaceArea(&tall), 6.0f);
  // On a tie the earlier axis wins: x, so y×z = 4.
  const BoundingBox tie = Box({0, 0, 0}, {4, 4, 1});  // x and y tie: x
  EXPECT_EQ(nhsutil_LongestAxisFaceArea(&tie), 4.0f);
  EXPECT_FLOAT_EQ(nhsutil_BoxDiagonal(&b), 7.0f);
  EXPECT_EQ(nhsutil_BoxVolume(&b), 36.0f);
}

TEST_F(BuildUtilitiesTest, ThresholdsReadBackAsStored) {
  // Defaults read before any set; the test then changes them.
  EXPECT_EQ(nhsutil_GetWeldThreshold(), 0.00390625f);
  EXPECT_EQ(nhsutil_GetAngularThreshold(), 0.8660254f);
  nhsutil_SetWeldThreshold(0.125f);
  nhsutil_SetAngularThreshold(-0.3f);
  EXPECT_EQ(nhsutil_GetWeldThreshold(), 0.125f);
  EXPECT_EQ(nhsutil_GetAngularThreshold(), -0.3f);
  const auto* data = static_cast<const DefaultSelectorData*>(nhsscheme_DefaultSelectorData());
  EXPECT_EQ(data->numBuckets, 20.0f);
  // The selector data reads the same weld threshold as the getter, so a set shows through both.
  EXPECT_EQ(data->weldThreshold, 0.125f) << "one module record";
}

}  // namespace
