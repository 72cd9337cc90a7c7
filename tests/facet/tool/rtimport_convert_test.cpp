// The build tree into a world's sectors: world-sector set-up and index check, vertex
// numbering by material, packed normals, texture sets, the material window, and the
// geometry build's numbering.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "facet/tool/import_fixture.h"
#include "facet/world/bageomet.h"

namespace {

class WorldConversionTest : public ImportTest {
 protected:
  // The world starts with no flags and no texture sets, so each test holds positions and triangles
  // only until it turns on normals, pre-lit colours or sets itself.
  void SetUp() override {
    ImportTest::SetUp();
    world = baworld_Create(&bounds);
    ASSERT_NE(world, nullptr);
    world->flags = 0;
    world->numTexCoordSets = 0;
    bamatlst_Initialize(&materials);
  }
  void TearDown() override {
    baworld_Destroy(world);
    bamatlst_Deinitialize(&materials);
    ImportTest::TearDown();
  }
  // `n` fresh materials in the import's list.
  void addMaterials(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      auto m = owned(bamateri_Create());
      bamatlst_AppendMaterial(&materials, m.get());
    }
  }
  // The cast holds only for a leaf; given a plane node, the conversion hands back that node, as
  // the bounding-box test below shows.
  WorldSector* convert(BuildSector* leaf, const WorldImportUserDataCallBacks* callbacks = nullptr) {
    return static_cast<WorldSector*>(nhsworld_ConvertBuildTree(leaf, world, &materials, callbacks));
  }

  BoundingBox bounds = Box({-10, -10, -10}, {10, 10, 10});
  World* world = nullptr;
  MaterialList materials;
};

// Each case initialises a 0x5A-filled sector, so a field that came out null or zero was written by
// nhsutil_InitWorldSector and not left over. A sector gets its arrays only when it has both
// polygons and vertices; with no flags and no sets it still gets positions and triangles.
TEST_F(WorldConversionTest, WorldSectorsGetArraysOnlyWhenTheyHoldTriangles) {
  struct Case {
    const char* name;
    int32_t polygons, vertices;
    uint32_t flags;
    int32_t sets;
    bool arrays;
  };
  const Case cases[] = {
      {"no vertices", 4, 0, WORLD_NORMALS | WORLD_PRELIT, 2, false},
      {"no polygons", 0, 5, WORLD_NORMALS | WORLD_PRELIT, 2, false},
      {"positions and triangles", 2, 3, 0, 0, true},
      {"every array", 2, 3, WORLD_NORMALS | WORLD_PRELIT, 2, true},
  };
  const BoundingBox box = Box({1, 2, 3}, {4, 5, 6});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world->flags = c.flags;
    world->numTexCoordSets = c.sets;
    WorldSector sector;
    std::memset(&sector, 0x5A, sizeof(sector));
    ASSERT_EQ(nhsutil_InitWorldSector(&sector, world, &box, c.polygons, c.vertices), &sector);
    EXPECT_EQ(sector.type, SECTOR_ATOMIC);
    EXPECT_EQ(sector.boundingBox.inf.z, 3.0f);
    EXPECT_EQ(sector.tightBoundingBox.sup.x, 4.0f);
    EXPECT_EQ(sector.matListWindowBase, 0);
    EXPECT_EQ(sector.meshHeader, nullptr);
    EXPECT_TRUE(lllist_Empty(&sector.atomicTies));
    EXPECT_EQ(sector.numTriangles, c.arrays ? c.polygons : 0);
    EXPECT_EQ(sector.numVertices, c.arrays ? c.vertices : 0);
    EXPECT_EQ(sector.vertices != nullptr, c.arrays);
    EXPECT_EQ(sector.triangles != nullptr, c.arrays);
    EXPECT_EQ(sector.normals != nullptr, c.arrays && (c.flags & WORLD_NORMALS));
    EXPECT_EQ(sector.preLitColors != nullptr, c.arrays && (c.flags & WORLD_PRELIT));
    // With two sets the second texture array exists, and there is never a third; texCoords[0] is
    // freed below whether or not it was made.
    EXPECT_EQ(sector.texCoords[1] != nullptr, c.arrays && c.sets == 2);
    EXPECT_EQ(sector.texCoords[2], nullptr);
    bamemory_Free(sector.vertices);
    bamemory_Free(sector.triangles);
    bamemory_Free(sector.normals);
    bamemory_Free(sector.preLitColors);
    bamemory_Free(sector.texCoords[0]);
    bamemory_Free(sector.texCoords[1]);
  }
}

// Counts must fit sixteen bits: 65536 polygons, or 65536 vertices, makes the set-up fail with
// BAERR_INVALIDPARAM and return null.
TEST_F(WorldConversionTest, ASectorBeyondSixteenBitCountsIsRefused) {
  WorldSector sector;
  const BoundingBox box = Box({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(nhsutil_InitWorldSector(&sector, world, &box, 65536, 3), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(nhsutil_InitWorldSector(&sector, world, &box, 1, 65536), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

TEST_F(WorldConversionTest, TriangleIndicesAreCheckedAgainstTheVertexCount) {
  WorldSector sector;
  const BoundingBox box = Box({0, 0, 0}, {1, 1, 1});
  ASSERT_NE(nhsutil_InitWorldSector(&sector, world, &box, 2, 3), nullptr);
  sector.triangles[0] = {0, {0, 1, 2}};
  sector.triangles[1] = {0, {2, 1, 0}};
  // Every index below the vertex count gives 1; an index of 3 with three vertices is one past the
  // end, so the check returns 0 and records IMPORTERR_BADVERTEXINDEX.
  EXPECT_EQ(nhsutil_CheckWorldSectorIndices(&sector), 1);
  sector.triangles[1].vertIndex[1] = 3;
  EXPECT_EQ(nhsutil_CheckWorldSectorIndices(&sector), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, IMPORTERR_BADVERTEXINDEX);
  bamemory_Free(sector.vertices);
  bamemory_Free(sector.triangles);
}

// With no vertices to measure, the tight box is the leaf's own box, not a degenerate one at the
// origin.
TEST_F(WorldConversionTest, AnEmptyLeafBecomesAnEmptySectorWithTheLeafsBox) {
  addMaterials(1);
  const BoundingBox box = Box({-1, -2, -3}, {4, 5, 6});
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(MakeSector({}, {}, 1, &box)));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, SECTOR_ATOMIC);
  EXPECT_EQ(s->numVertices, 0);
  EXPECT_EQ(s->numTriangles, 0);
  EXPECT_EQ(s->vertices, nullptr);
  EXPECT_EQ(s->tightBoundingBox.inf.y, -2.0f);
  EXPECT_EQ(s->tightBoundingBox.sup.z, 6.0f);
}

// Leaf vertices 3, 4, 5 (material 0) become sector vertices 0, 1, 2 and leaf vertices 0, 1, 2
// (material 1) become 3, 4, 5, while the triangles keep polygon order: triangle 0 is the first
// polygon, now 3, 4, 5.
TEST_F(WorldConversionTest, VerticesAreNumberedByMaterialFirst) {
  addMaterials(2);
  // The first polygon uses material 1, the second material 0: the second's vertices come first.
  BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 5, 6}},
                                 {{{0, 1, 2}, 1}, {{3, 4, 5}, 0}}, 2);
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->numVertices, 6);
  ASSERT_EQ(s->numTriangles, 2);
  EXPECT_EQ(s->vertices[0].x, 5.0f);
  EXPECT_EQ(s->vertices[3].x, 0.0f);
  const SectorTriangle& first = s->triangles[0];
  EXPECT_EQ(first.vertIndex[0], 3);
  EXPECT_EQ(first.vertIndex[1], 4);
  EXPECT_EQ(s->triangles[1].vertIndex[2], 2);
  // The world's list takes the materials in the order the polygons meet them.
  ASSERT_EQ(world->matList.numMaterials, 2);
  EXPECT_EQ(world->matList.materials[first.materialIndex], materials.materials[1]);
  EXPECT_EQ(world->matList.materials[s->triangles[1].materialIndex], materials.materials[0]);
  // Here the tight box comes from the vertices (highest y is 5), unlike the empty leaf above.
  EXPECT_EQ(s->tightBoundingBox.sup.y, 5.0f) << "the box of the vertices";
}

TEST_F(WorldConversionTest, NormalsPackToBytes) {
  addMaterials(1);
  world->flags = WORLD_NORMALS;
  struct Case {
    V3d normal;
    int8_t x, y, z;
  };
  // The expected bytes agree with scaling by 128, rounding down and clamping to -128..127: 0.8
  // gives 102.4 and so 102, -0.8 gives -102.4 and so -103, 1 gives 128 and so 127, and the
  // length-3 normal along z still gives 127.
  const Case cases[] = {
      {{1, 0, 0}, 127, 0, 0},        {{-1, 0, 0}, -128, 0, 0},     {{0, 0, 3}, 0, 0, 127},
      {{0.6f, 0.8f, 0}, 76, 102, 0}, {{-0.6f, -0.8f, 0}, -77, -103, 0}, {{0, 0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normal.x);
    BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}}});
    for (int i = 0; i < 3; ++i) leaf->vertices[i].normal = c.normal;
    auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->normals[1].x, c.x);
    EXPECT_EQ(s->normals[1].y, c.y);
    EXPECT_EQ(s->normals[1].z, c.z);
  }
}

// Without sets there is no texture array at all, and without WORLD_PRELIT no colour array; with
// two sets, vertex 2's first-set u, second-set v and red (10 times 2) come through unchanged.
TEST_F(WorldConversionTest, TextureSetsAndColoursFollowTheWorld) {
  addMaterials(1);
  for (int32_t sets : {0, 2}) {
    SCOPED_TRACE(sets);
    world->numTexCoordSets = sets;
    world->flags = sets > 0 ? uint32_t{WORLD_PRELIT} : 0u;
    BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}}});
    for (int i = 0; i < 3; ++i) {
      leaf->vertices[i].texCoords[0] = {static_cast<float>(i), 0.5f};
      leaf->vertices[i].texCoords[1] = {0.25f, static_cast<float>(i)};
      leaf->vertices[i].preLitColor = {static_cast<uint8_t>(10 * i), 1, 2, 3};
    }
    auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf));
    ASSERT_NE(s, nullptr);
    if (sets == 0) {
      EXPECT_EQ(s->texCoords[0], nullptr) << "no texture array without sets";
      EXPECT_EQ(s->preLitColors, nullptr);
    } else {
      ASSERT_NE(s->texCoords[1], nullptr);
      EXPECT_EQ(s->texCoords[0][2].u, 2.0f);
      EXPECT_EQ(s->texCoords[1][2].v, 2.0f);
      EXPECT_EQ(s->preLitColors[2].red, 20);
      EXPECT_EQ(s->texCoords[2], nullptr);
    }
  }
}

// The world list already holds all 300 materials, so a 256-entry window can start no lower than
// 300 minus 256, that is 44. Material 299 lies inside it; material 0 does not, so it is appended
// again at index 300. Each triangle's materialIndex is relative to the window base and stays below
// 256.
TEST_F(WorldConversionTest, TheMaterialWindowCoversTheLast256Entries) {
  addMaterials(300);
  for (int32_t i = 0; i < 300; ++i) bamatlst_AppendMaterial(&world->matList, materials.materials[i]);
  // Material 0 lies below every window now; material 299 inside.
  BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}}, {{{0, 1, 2}, 299}, {{1, 3, 2}, 0}}, 300);
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf));
  ASSERT_NE(s, nullptr);
  EXPECT_GE(s->matListWindowBase, 44);
  ASSERT_EQ(world->matList.numMaterials, 301) << "material 0 appended again";
  EXPECT_EQ(world->matList.materials[300], materials.materials[0]);
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t index = s->matListWindowBase + s->triangles[t].materialIndex;
    EXPECT_LT(s->triangles[t].materialIndex, 256);
    EXPECT_EQ(world->matList.materials[index], materials.materials[t == 0 ? 299 : 0]);
  }
  // The next sector's window starts at least as high.
  auto next =
      ownedBy<nhsutil_FreeWorldSector>(convert(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}, 5}}, 300)));
  ASSERT_NE(next, nullptr);
  EXPECT_GE(next->matListWindowBase, 45);
  EXPECT_EQ(world->matList.materials[next->matListWindowBase + next->triangles[0].materialIndex], materials.materials[5]);
}

// The world list holds materials 0..255. The leaf also needs the new material 256, so the window
// must reach index 256 and material 0 falls out of it. Material 0 is then appended at 256 and
// material 256 at 257, 258 entries in all, and the window base is 258 minus 256, that is 2.
TEST_F(WorldConversionTest, AMaterialInUseThatLeavesTheWindowIsAppendedAgain) {
  addMaterials(257);
  for (int32_t i = 0; i < 256; ++i) bamatlst_AppendMaterial(&world->matList, materials.materials[i]);
  // Material 0 opens the window; the new material 256 pushes it out of it.
  BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}, 0}, {{0, 2, 1}, 256}}, 257);
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->matListWindowBase, 2);
  ASSERT_EQ(world->matList.numMaterials, 258);
  EXPECT_EQ(world->matList.materials[256], materials.materials[0]);
  EXPECT_EQ(world->matList.materials[257], materials.materials[256]);
  EXPECT_EQ(world->matList.materials[2 + s->triangles[0].materialIndex], materials.materials[0]);
  EXPECT_EQ(world->matList.materials[2 + s->triangles[1].materialIndex], materials.materials[256]);
}

// One window holds at most 256 materials: 257 distinct ones in a single leaf are refused with
// BAERR_INVALIDPARAM, while dropping the last polygon, leaving 256, converts.
TEST_F(WorldConversionTest, ALeafOfMoreThan256MaterialsIsRefused) {
  addMaterials(257);
  std::vector<V3d> positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  std::vector<PolygonSpec> polygons;
  for (int m = 0; m < 257; ++m) polygons.push_back({{0, 1, 2}, m});
  EXPECT_EQ(convert(MakeSector(positions, polygons, 257)), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  polygons.pop_back();
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(MakeSector(positions, polygons, 257)));
  ASSERT_NE(s, nullptr) << "256 fit";
  EXPECT_EQ(s->numTriangles, 256);
}

// Shared with the callback below, so the test clears it before converting.
std::vector<std::pair<int, int32_t>> verticesSeen;
void vertexToSector(void** data, WorldSector*, int32_t index) {
  // The user data holds a plain integer, the leaf vertex's number plus one, and not a pointer.
  verticesSeen.push_back({static_cast<int>(reinterpret_cast<intptr_t>(*data)), index});
}

TEST_F(WorldConversionTest, EachVertexIsToldItsNumberInTheSector) {
  addMaterials(2);
  BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 5, 6}},
                                 {{{0, 1, 2}, 1}, {{3, 4, 5}, 0}}, 2);
  for (int i = 0; i < 6; ++i) leaf->vertices[i].userData = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
  WorldImportUserDataCallBacks callbacks = {};
  callbacks.sectorSetVertexUserData = vertexToSector;
  verticesSeen.clear();
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf, &callbacks));
  ASSERT_NE(s, nullptr);
  // Pairs are (leaf vertex + 1, sector number) in leaf order: leaf vertex 0 is numbered 3 because
  // material 0's three vertices come first, and leaf vertex 3 is numbered 0.
  const std::vector<std::pair<int, int32_t>> want = {{1, 3}, {2, 4}, {3, 5}, {4, 0}, {5, 1}, {6, 2}};
  EXPECT_EQ(verticesSeen, want);
}

std::vector<void*> handedVertexData;
void recordHandedVertexData(void** data, WorldSector*, int32_t) { handedVertexData.push_back(*data); }

// With a clone callback, the sector is handed clones, never the leaf's own pointers. The
// LiveUserData count comes back to its starting value once the conversion and the sector are gone,
// so nothing made along the way outlives them.
TEST_F(WorldConversionTest, CallbacksThatCloneUserDataAreHandedTheClonesAndEveryPieceIsFreedOnce) {
  addMaterials(1);
  BuildSector* leaf = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}, 0}}, 1);
  const int liveBefore = LiveUserData;
  std::vector<void*> own;
  for (int i = 0; i < 3; ++i) own.push_back(leaf->vertices[i].userData = NewUserData(i + 1));
  WorldImportUserDataCallBacks callbacks = {};
  callbacks.destroyVertexUserData = DestroyUserData;
  callbacks.cloneVertexUserData = CloneUserData;
  callbacks.sectorSetVertexUserData = recordHandedVertexData;
  handedVertexData.clear();
  auto s = ownedBy<nhsutil_FreeWorldSector>(convert(leaf, &callbacks));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(handedVertexData.size(), 3u);
  for (void* handed : handedVertexData) {
    EXPECT_NE(handed, nullptr);
    EXPECT_EQ(std::find(own.begin(), own.end(), handed), own.end()) << "the leaf's own user data was handed out";
  }
  EXPECT_EQ(LiveUserData, liveBefore) << "the leaf's data and its clones are all freed with the conversion";
}

// Import triangle 0 uses material 1 on corners 0, 1, 2 and triangle 1 uses material 0 on corners
// 2, 3, 0. Vertices are renumbered with material 0's corners first, so old 2, 3, 0 become 0, 1, 2
// and old 1 becomes 3. Triangle order is kept, so triangle 0's old corners 0 and 1 read as 2 and
// 3.
TEST_F(WorldConversionTest, TheGeometryBuildNumbersVerticesByMaterialAndTakesItsFormat) {
  auto import = owned(rtimport_Create());
  rtimport_AddVertices(import.get(), 4);
  rtimport_AddTriangles(import.get(), 2);
  for (int i = 0; i < 4; ++i) import->vertices[i].position = {static_cast<float>(i), 0, static_cast<float>(i % 2)};
  import->triangles[0] = {1, {0, 1, 2}, nullptr};
  import->triangles[1] = {0, {2, 3, 0}, nullptr};
  for (int m = 0; m < 2; ++m) {
    auto material = owned(bamateri_Create());
    rtimport_AddMaterial(import.get(), material.get());
  }
  WorldImportParameters* p = rtimport_ParametersInit();
  p->conditionGeometry = 0;
  p->worldFlags = 0x3C;
  auto g = owned(rtimport_CreateGeometry(import.get(), p));
  ASSERT_NE(g, nullptr);
  // 0x3E & 0x7B is 0x3A. The check leaves bit 0x04 unchecked and needs bit 0x02, which 0x3C does
  // not hold, to be set on the geometry.
  EXPECT_EQ(g->flags & 0x7B, 0x3Eu & 0x7B) << "textured, pre-lit, normals and lit";
  ASSERT_EQ(g->numVertices, 4);
  const V3d* v = g->morphTarget[0].verts;
  EXPECT_EQ(v[0].x, 2.0f) << "material 0's triangle first: its corners 2, 3, 0";
  EXPECT_EQ(v[1].x, 3.0f);
  EXPECT_EQ(v[2].x, 0.0f);
  EXPECT_EQ(v[3].x, 1.0f);
  EXPECT_EQ(g->triangles[0].vertIndex[0], 2);
  EXPECT_EQ(g->triangles[0].vertIndex[1], 3);
}

}  // namespace

namespace {

TEST_F(WorldConversionTest, TheConversionGrowsTheBoxTheWorldsWalkWouldGive) {
  addMaterials(1);
  // Three leaves in walk order: triangles from x = -0, an empty leaf from +0 with its own box,
  // triangles reaching furthest. The union starts at the first sector, so -0 stays.
  const BoundingBox emptyBox = Box({0, -7, 0}, {3, 1, 2});
  BuildSector* first = MakeSector({{-0.0f, 1, 2}, {4, 1, 2}, {-0.0f, 3, 5}}, {{{0, 1, 2}, 0}});
  BuildSector* empty = MakeSector({}, {}, 1, &emptyBox);
  BuildSector* last = MakeSector({{1, 0, 9}, {8, 2, 9}, {1, 2, -4}}, {{{0, 1, 2}, 0}});
  BuildPlaneSector* inner = nhsutil_CreatePlaneNode(8, 2.0f);
  inner->left = nhs_AsSector(empty);
  inner->right = nhs_AsSector(last);
  BuildPlaneSector* root = nhsutil_CreatePlaneNode(0, 0.0f);
  root->left = nhs_AsSector(first);
  root->right = nhs_AsSector(inner);

  BoundingBox grown = Box({99, 99, 99}, {99, 99, 99});
  void* tree = nhsworld_ConvertBuildTree(root, world, &materials, nullptr, &grown);
  ASSERT_EQ(tree, root);
  // The world's own root is put back before the tree is destroyed, so the converted tree is freed
  // only by nhsworld_DestroyTree and the world still holds its own root when TearDown destroys it.
  Sector* own = world->rootSector;
  world->rootSector = nhs_AsSector(tree);
  BoundingBox walked;
  baworld_ComputeBoundingBox(world, &walked);
  world->rootSector = own;
  nhsworld_DestroyTree(tree, nullptr);

  // A byte compare also tells -0 from +0, so the grown box must match the walk exactly. inf.y of
  // -7 comes from the empty leaf's box, and inf.z of -4 and sup.z of 9 come from the last leaf.
  EXPECT_EQ(std::memcmp(&grown, &walked, sizeof(BoundingBox)), 0);
  EXPECT_TRUE(std::signbit(grown.inf.x));
  EXPECT_EQ(grown.inf.y, -7.0f);
  EXPECT_EQ(grown.inf.z, -4.0f);
  EXPECT_EQ(grown.sup.x, 8.0f);
  EXPECT_EQ(grown.sup.z, 9.0f);
}

// The refused leaf must leave the caller's box byte for byte as it was, not partly grown.
TEST_F(WorldConversionTest, AFailedConversionLeavesTheBoxAsItWas) {
  addMaterials(257);
  std::vector<PolygonSpec> polygons;
  for (int m = 0; m < 257; ++m) polygons.push_back({{0, 1, 2}, m});
  const BoundingBox before = Box({1, 2, 3}, {4, 5, 6});
  BoundingBox box = before;
  // A leaf of more materials than its window holds is refused before its sector exists.
  EXPECT_EQ(nhsworld_ConvertBuildTree(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, polygons, 257), world, &materials,
                                      nullptr, &box),
            nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(std::memcmp(&box, &before, sizeof(BoundingBox)), 0);
}

// The even triangles use material 1 and the odd ones material 0. The odd ones take numbers from 0
// in polygon order, and the even ones start after all of them at 3 times the count of odd
// triangles.
TEST_F(WorldConversionTest, LeavesOfFewAndOfManyVerticesAreNumberedAlike) {
  addMaterials(2);
  // Triangles alternately of materials 1 and 0, a few or many (past what needs no block).
  for (int32_t triangles : {2, 21, 22, 40}) {
    SCOPED_TRACE(triangles);
    std::vector<V3d> positions;
    std::vector<PolygonSpec> polygons;
    for (int32_t t = 0; t < triangles; ++t) {
      const float at = static_cast<float>(t);
      positions.insert(positions.end(), {{at, 0, 0}, {at, 1, 0}, {at, 0, 1}});
      polygons.push_back({{3 * t, 3 * t + 1, 3 * t + 2}, 1 - t % 2});
    }
    auto s = ownedBy<nhsutil_FreeWorldSector>(convert(MakeSector(positions, polygons, 2)));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->numVertices, 3 * triangles);
    // Material 0's triangles (the odd ones) take the first numbers, in polygon order.
    const int32_t firstOfMaterial1 = 3 * (triangles / 2);
    for (int32_t t = 0; t < triangles; ++t) {
      // For 21 triangles there are 10 odd ones, so material 1 starts at 30; triangle 4 (material
      // 1) expects 30 + 3·2 = 36, and triangle 5 (material 0) expects 3·2 = 6.
      const int32_t expected = t % 2 == 1 ? 3 * (t / 2) : firstOfMaterial1 + 3 * (t / 2);
      for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(s->triangles[t].vertIndex[k], expected + k) << t;
      EXPECT_EQ(s->vertices[expected].x, static_cast<float>(t));
      EXPECT_EQ(s->vertices[expected + 2].z, 1.0f);
    }
  }
}

}  // namespace
