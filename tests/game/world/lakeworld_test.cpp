// The lake's world as the lake scene builds it (game/world/lakeworld.h), over seeded terrains.
#include "game/world/lakeworld.h"

#include <gtest/gtest.h>

#include <cstring>

#include "facet/world/baworld.h"
#include "lakeworld_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Two worlds alike: the same planes, and sectors with the same boxes, vertices and triangles.
::testing::AssertionResult SameTree(Sector* a, Sector* b) {
  if (basector_IsAtomic(a) != basector_IsAtomic(b)) return ::testing::AssertionFailure() << "a plane against a sector";
  if (!basector_IsAtomic(a)) {
    const PlaneSector* p = basector_Plane(a);
    const PlaneSector* q = basector_Plane(b);
    if (p->type != q->type || p->value != q->value || p->leftValue != q->leftValue || p->rightValue != q->rightValue)
      return ::testing::AssertionFailure() << "planes differ";
    const ::testing::AssertionResult left = SameTree(p->left, q->left);
    return left ? SameTree(p->right, q->right) : left;
  }
  const WorldSector* s = basector_Atomic(a);
  const WorldSector* t = basector_Atomic(b);
  if (s->numVertices != t->numVertices || s->numTriangles != t->numTriangles ||
      std::memcmp(&s->boundingBox, &t->boundingBox, sizeof s->boundingBox) != 0 ||
      (s->numVertices > 0 &&
       std::memcmp(s->vertices, t->vertices, sizeof(V3d) * static_cast<size_t>(s->numVertices)) != 0) ||
      (s->numTriangles > 0 &&
       std::memcmp(s->triangles, t->triangles, sizeof(SectorTriangle) * static_cast<size_t>(s->numTriangles)) != 0))
    return ::testing::AssertionFailure() << "sectors differ";
  return ::testing::AssertionSuccess();
}

// The toolkit's tests import the lake through a fixture of their own (they cannot reach the game):
// its worlds, whose digests they record, are the scene's, block for block and setting for setting.
TEST(LakeWorldTest, IsTheWorldTheToolkitsTestsImport) {
  ModelwriterEngine engine;
  const struct {
    int32_t columns, rows;
    float blockSize, top, maxSpan;
  } cases[] = {{128, 128, 16, 40, 16}, {48, 20, 32, 20, 20}, {16, 16, 64, 60, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const SeededTerrain terrain = MakeSeededTerrain(c.columns, c.rows, c.blockSize, 0, c.top, 0, c.maxSpan, 2024);
    World* scene = BuildLakeWorld(BlocksOf(terrain));
    World* toolkit = ImportSeededLake(terrain);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(toolkit, nullptr);
    EXPECT_EQ(scene->flags, 0u) << "positions only";
    EXPECT_EQ(scene->flags, toolkit->flags);
    EXPECT_EQ(scene->numTexCoordSets, toolkit->numTexCoordSets);
    EXPECT_TRUE(SameTree(scene->rootSector, toolkit->rootSector));
    baworld_Destroy(scene);
    baworld_Destroy(toolkit);
  }
  rtimport_ResetToolkit();
}

// The parameters: one block a sector, each sector exactly its block.
TEST(LakeWorldTest, ImportsOneBlockASectorWithNothingButPositions) {
  ModelwriterEngine engine;
  const WorldImportParameters* p = LakeWorldParameters(24.0f);
  EXPECT_EQ(p->maxSectorExtent, 24.0f);
  EXPECT_EQ(p->maxPolygonsPerSector, 1);
  EXPECT_EQ(p->overlapFraction, 0.0f);
  EXPECT_EQ(p->calcNormals, 0);
  EXPECT_EQ(p->conditionGeometry, 0);
  EXPECT_EQ(p->keepCreases, 1);
  EXPECT_EQ(p->repairTJunctions, 0);
  EXPECT_EQ(p->mergePolygons, 0);
  EXPECT_EQ(p->worldFlags, 0u);
  rtimport_ResetToolkit();
}

}  // namespace
