// The lake terrain on the running engine: block clumps and their partitions, the switch by the
// camera's side of the water, the second layer, the detail switch, and the builder's lake seen from
// above (goldens in tests/game/golden/).
#include "game/world/laketerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "game/world/camera.h"
#include "game/world/lights.h"
#include "game/world/overlay_fixture.h"
#include "game/world/terrain_fixture.h"
#include "toolbox/files_fixture.h"
#include "toolbox/report_fixture.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// Returns true when any captured report holds `text` anywhere within it, so callers can match a
// fragment of a longer error message. An empty report list gives false.
bool Contains(const std::vector<std::string>& reports, const std::string& text) {
  for (const std::string& r : reports)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// A small texture of one colour, translucent as the water's underwater frames are.
Texture* TranslucentTexture(RGBA colour) {
  Image* image = baimage_Create(8, 8, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) return nullptr;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) std::memcpy(image->pixels + y * image->stride + 4 * x, &colour, 4);
  Raster* raster = baraster_Create(8, 8, 32, RASTER_TEXTURE | RASTER_FORMAT_8888);
  Texture* texture = raster != nullptr && baimras_RasterSetFromImage(raster, image) != nullptr ? batextur_Create(raster) : nullptr;
  baimage_Destroy(image);
  return texture;
}

// Tells whether the atomic's render flag is set, which is how the tests see which partitions the
// terrain switched on or off for the last draw.
bool Renders(const Atomic* atomic) { return (atomic->object.flags & ATOMIC_RENDER) != 0; }

class LakeTerrainTest : public EngineTest {
 protected:
  // The lake folder's name carries the run's random seed, so runs with different seeds build into
  // different folders. `Terrain::textureFolder` points into the member string `textures`, which
  // must therefore outlive any terrain opened here.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartEngine());
    folder = ::testing::TempDir() + "laketerrain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    std::string error;
    ASSERT_TRUE(BuildLakeFolder(folder, params, error)) << error;
    textures = folder + "/TestLake/Textures/Terrain/";
    Terrain::textureFolder = textures.c_str();
    build = BuildLakeTerrain(params);
  }
  void TearDown() override {
    // The terrain is released first, while the texture folder and the engine are still in place.
    // The folder is then reset to "./" before `textures` is destroyed, so the static never points
    // at freed text.
    terrain.reset();
    Terrain::textureFolder = "./";
    EngineTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Opens a terrain written from `build` (the builder's by default).
  LakeTerrain* Open(bool prelit, const LakeTerrainBuild* from = nullptr) {
    const std::string path = folder + "/terrain.trn";
    if (!Terrain::Save(path.c_str(), (from != nullptr ? *from : build).Description())) return nullptr;
    terrain.reset(LakeTerrain::Open(path.c_str(), prelit));
    if (terrain != nullptr) {
      terrain->waterLevel = terrain->fileWaterLevel;
      terrain->SetCacheCapacity(16);
    }
    return terrain.get();
  }
  // The camera at `eye` looking at `target`, every block in view.
  void View(V3d eye, V3d target) {
    LookAt(scene->camera->frame, eye, target);
    bacamera_SetNearClipPlane(scene->camera->camera, 0.5f);
    bacamera_SetFarClipPlane(scene->camera->camera, 1000.0f);
    scene->camera->sectors.Reset();
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx)
        scene->camera->sectors.Append(SectorBox{{bx * 80.0f, 0.0f, bz * 80.0f}, {(bx + 1) * 80.0f, 50.0f, (bz + 1) * 80.0f}});
  }
  void Draw() {
    // Render is only called between a successful BeginUpdate and EndUpdate.
    ASSERT_TRUE(scene->camera->BeginUpdate());
    terrain->Render(scene->camera);
    scene->camera->EndUpdate();
  }
  Picture Shot() {
    RGBA sky{90, 120, 160, 255};
    // The clear colour {90, 120, 160} is what a picture with nothing drawn reads back.
    bacamera_Clear(scene->camera->camera, &sky, 3);
    Draw();
    return DevicePicture();
  }
  LakeTerrainBlock* Block(int32_t bx, int32_t bz) {
    // Blocks are loaded with their clump on first request, so any reports about building a block
    // appear during this call.
    return static_cast<LakeTerrainBlock*>(terrain->FindBlock(bx, bz, TERRAIN_LOAD_CLUMP, false));
  }

  LakeBuildParams params;
  // The builder's terrain for `params`, made in SetUp. Tests copy it and alter the copy to feed
  // Open bad input.
  LakeTerrainBuild build;
  std::string folder;
  std::string textures;
  OwnedLakeTerrain terrain;
};

TEST_F(LakeTerrainTest, PartitionGeometriesHaveFourVerticesAQuadAndTheirTriangles) {
  ASSERT_NE(Open(true), nullptr);
  EXPECT_EQ(terrain->MaterialCount(), 3);
  EXPECT_NE(terrain->bandTexture, nullptr);
  const LakeTerrainBlock* b = Block(1, 1);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->clump, nullptr);
  // Partition lists are indexed by block, row by row, four to a row: block (1, 1) is 1 * 4 + 1 =
  // 5.
  const std::vector<TerrainPartition>& parts = build.partitions[5];
  int atomics = 0;
  for (uint32_t id = 0; id < PARTITION_IDS; ++id) {
    ASSERT_FALSE(parts[id].codes.empty()) << "the middle blocks have all three partitions: " << id;
    ASSERT_EQ(b->atomics[id].count, 1) << id;
    const Geometry* g = b->atomics[id].data[0]->geometry;
    // Quads do not share vertices, so a partition with n quads has 4n vertices.
    EXPECT_EQ(g->numVertices, static_cast<int32_t>(4 * parts[id].quadCount)) << id;
    EXPECT_EQ(g->numTriangles, static_cast<int32_t>(parts[id].triangleCount)) << id;
    // Only the above-water partition lacks the second coordinate set that the second layer uses.
    EXPECT_EQ(g->numTexCoordSets, id == PARTITION_ABOVE ? 1 : 2) << id;
    ++atomics;
  }
  EXPECT_EQ(baclump_CountAtomics(b->clump), atomics);
  EXPECT_NE(LakeTerrain::effectPipeline, nullptr);
  // The triangles of all three together cover the block's cells once.
  int32_t triangles = 0;
  for (uint32_t id = 0; id < PARTITION_IDS; ++id) triangles += b->atomics[id].data[0]->geometry->numTriangles;
  // A block is 8 by 8 cells with two triangles each, so 128 triangles. The three partitions split
  // them without overlap or gap.
  EXPECT_EQ(triangles, 2 * 8 * 8);
}

TEST_F(LakeTerrainTest, ThePlainBlockClumpIsTheWholeGridPrelitFromTheSun) {
  const std::string path = folder + "/plain.trn";
  ASSERT_TRUE(Terrain::Save(path.c_str(), build.Description()));
  OwnedTerrain plain(Terrain::Open(path.c_str(), true));
  ASSERT_NE(plain, nullptr);
  TerrainBlock* b = plain->FindBlock(2, 1, TERRAIN_LOAD_CLUMP, false);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->clump, nullptr);
  ASSERT_EQ(baclump_CountAtomics(b->clump), 1);
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(b->clump, [](Atomic* a, void* out) { return *static_cast<Atomic**>(out) = a, a; }, &atomic);
  const Geometry* g = atomic->geometry;
  // The plain terrain's single atomic shares corners over a 9 by 9 grid, giving 81 vertices for
  // the same 128 triangles.
  EXPECT_EQ(g->numVertices, 81);
  EXPECT_EQ(g->numTriangles, 128);
  // Without a sun the light is taken as falling straight down, so faces that look up get
  // nothing: only the ambient light (none here) lights them.
  for (int k : {0, 40, 80}) {
    EXPECT_EQ(g->preLitLum[k].red, 0) << k;
    EXPECT_EQ(g->preLitLum[k].alpha, 255) << k;
    EXPECT_EQ(g->morphTarget[0].verts[k].y, b->heights[k]) << k;
    // u is the column, k % 9, so the texture repeats once a cell. For example, k = 40 gives u = 4.
    EXPECT_EQ(g->texCoords[0][k].u, static_cast<float>(k % 9)) << "once a cell: " << k;
  }
}

TEST_F(LakeTerrainTest, PrelitColoursTakeTheSunsDirectionAndTheAmbientRed) {
  std::unique_ptr<::Frame, int32_t (*)(::Frame*)> frame(baframe_Create(), baframe_Destroy);
  std::unique_ptr<Light, int32_t (*)(Light*)> sun(balight_Create(1), balight_Destroy);
  std::unique_ptr<Light, int32_t (*)(Light*)> ambient(balight_Create(2), balight_Destroy);
  ASSERT_TRUE(frame && sun && ambient);
  balight_SetFrame(sun.get(), frame.get());
  // Only the red component, 0.25, is expected in the result. The equal red and blue checked below
  // show the prelit colour is a grey built from the ambient's red alone.
  const RGBAReal quarter{0.25f, 0.5f, 0.75f, 1.0f};
  balight_SetColor(ambient.get(), &quarter);
  const std::string path = folder + "/plain.trn";
  ASSERT_TRUE(Terrain::Save(path.c_str(), build.Description()));
  const struct {
    const char* what;
    V3d eye;  // the sun's frame looks from here at the origin
  } cases[] = {{"overhead", {0, 10, 0}}, {"low in the east", {10, 3, 0}}};
  for (const auto& c : cases) {
    // Reopened for each case so that block (1, 2) loads afresh and is prelit under this case's
    // sun. The lights are set after Open but before FindBlock loads the block.
    OwnedTerrain plain(Terrain::Open(path.c_str(), true));
    ASSERT_NE(plain, nullptr);
    LookAt(frame.get(), c.eye, {0, 0, 0});
    Terrain::sunLight = sun.get();
    Terrain::ambientLight = ambient.get();
    TerrainBlock* b = plain->FindBlock(1, 2, TERRAIN_LOAD_CLUMP, false);
    ASSERT_NE(b, nullptr);
    Atomic* atomic = nullptr;
    baclump_ForAllAtomics(b->clump, [](Atomic* a, void* out) { return *static_cast<Atomic**>(out) = a, a; }, &atomic);
    const Geometry* g = atomic->geometry;
    const float length = std::sqrt(c.eye.x * c.eye.x + c.eye.y * c.eye.y + c.eye.z * c.eye.z);
    const V3d toSun{c.eye.x / length, c.eye.y / length, c.eye.z / length};
    // Every eighth vertex is checked. Overhead, toSun is (0, 1, 0), and a flat normal gives 1 +
    // 0.25, clamped to 1, which is 255. Low in the east, toSun is about (0.958, 0.287, 0), and a
    // flat normal gives 0.537, about 137.
    for (int k = 0; k < 81; k += 8) {
      const V3d& n = b->normals[k];
      const float v = std::min(1.0f, std::max(0.0f, n.x * toSun.x + n.y * toSun.y + n.z * toSun.z) + 0.25f);
      EXPECT_NEAR(g->preLitLum[k].red, v * 255.0f, 1.0f) << c.what << ": " << k;
      EXPECT_EQ(g->preLitLum[k].red, g->preLitLum[k].blue) << c.what << ": " << k;
    }
  }
  // The lights are destroyed when this test ends, so the statics are cleared to keep later tests
  // from seeing them.
  Terrain::sunLight = nullptr;
  Terrain::ambientLight = nullptr;
}

TEST_F(LakeTerrainTest, ABlockWhosePartitionsAllHaveNoCodesDrawsNothing) {
  // Each partition is emptied but keeps its id, so only the codes and counts are missing.
  LakeTerrainBuild empty = build;
  for (auto& list : empty.partitions)
    for (TerrainPartition& p : list) {
      const uint32_t id = p.id;
      p = TerrainPartition{};
      p.id = id;
    }
  ASSERT_NE(Open(true, &empty), nullptr);
  const LakeTerrainBlock* b = Block(1, 1);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->clump, nullptr);
  EXPECT_EQ(baclump_CountAtomics(b->clump), 0);
  View({160.0f, 80.0f, -40.0f}, {160.0f, 0.0f, 160.0f});
  const Picture empty_ = Shot();
  ASSERT_GT(empty_.width, 0);
  // Every third pixel is checked. The low three bytes of the sky {90, 120, 160} read 0x5A78A0, and
  // any drawn triangle would change them.
  for (int y = 0; y < empty_.height; y += 3)
    for (int x = 0; x < empty_.width; x += 3) ASSERT_EQ(empty_.At(x, y) & 0xFFFFFF, 0x5A78A0u) << "only the clear colour";
}

TEST_F(LakeTerrainTest, APartitionIdPastTwoIsReportedAndSkipped) {
  LakeTerrainBuild odd = build;
  // Slot 1 of block (1, 1) now claims id 3, past the three valid ids.
  odd.partitions[5][1].id = 3;
  ASSERT_NE(Open(true, &odd), nullptr);
  // The capture starts before Block, since the error is raised when the block's clump is built on
  // load.
  ReportCapture reports;
  const LakeTerrainBlock* b = Block(1, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(Contains(reports.errors, "LakeTerrainBlock::CreateClump: partition id out of range"));
  EXPECT_EQ(b->atomics[0].count, 1);
  EXPECT_EQ(b->atomics[1].count, 0);
  EXPECT_EQ(b->atomics[2].count, 1);
}

TEST_F(LakeTerrainTest, PartitionsThatDoNotFitTheirCountsBuildNoGeometry) {
  LakeTerrainBuild bad = build;
  // Block (1, 1)'s first partition is one quad short, and block (2, 1), index 6, has its shore
  // partition one cell short. Only those two partitions lose their geometry, while block (1, 1)'s
  // partition 1 still builds.
  bad.partitions[5][0].quadCount -= 1;      // the last quad has no room
  bad.partitions[6][2].triangleCount -= 2;  // the last cell has no room
  ASSERT_NE(Open(true, &bad), nullptr);
  ReportCapture reports;
  const LakeTerrainBlock* b = Block(1, 1);
  const LakeTerrainBlock* c = Block(2, 1);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b->atomics[0].count, 0);
  EXPECT_EQ(b->atomics[1].count, 1);
  EXPECT_EQ(c->atomics[2].count, 0);
  EXPECT_TRUE(Contains(reports.errors, "does not fit its block"));
}

TEST_F(LakeTerrainTest, ACellWhoseMaterialIsPastTheListHasNoMaterial) {
  LakeTerrainBuild odd = build;
  // Cell (0, 0) of block (0, 0) names material 7 of 3.
  odd.samples[4] = 7;
  ASSERT_NE(Open(true, &odd), nullptr);
  const LakeTerrainBlock* b = Block(0, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->atomics[PARTITION_ABOVE].count, 1);
  const Geometry* g = b->atomics[PARTITION_ABOVE].data[0]->geometry;
  // The first cell's two triangles come first.
  EXPECT_EQ(bageomet_GetTriangleMaterial(g, &g->triangles[0]), nullptr);
  EXPECT_EQ(bageomet_GetTriangleMaterial(g, &g->triangles[1]), nullptr);
  // The next cell is unaffected and keeps its own material, here the first.
  EXPECT_EQ(bageomet_GetTriangleMaterial(g, &g->triangles[2]), terrain->materials.data[0]);
}

TEST_F(LakeTerrainTest, TheCameraAtTheWaterLevelDrawsThePartitionBelowWithTheUnderwaterTexture) {
  ASSERT_NE(Open(true), nullptr);
  // The third loaded texture stands in for the underwater one, so the test can tell it apart from
  // the band texture.
  Texture* underwater = terrain->textures.data[2];
  terrain->underwaterTexture = underwater;
  const struct {
    const char* what;
    float height;
    bool above;
  } cases[] = {{"above", 30.0f, true}, {"exactly at the level", 12.0f, false}, {"below", 5.0f, false}, {"above again", 12.01f, true}};
  for (const auto& c : cases) {
    View({160.0f, c.height, -40.0f}, {160.0f, c.height - 10.0f, 160.0f});
    Draw();
    EXPECT_EQ(terrain->cameraAboveWater, c.above) << c.what;
    const LakeTerrainBlock* b = Block(1, 1);
    EXPECT_EQ(Renders(b->atomics[PARTITION_ABOVE].data[0]), c.above) << c.what;
    EXPECT_EQ(Renders(b->atomics[PARTITION_BELOW].data[0]), !c.above) << c.what;
    EXPECT_TRUE(Renders(b->atomics[PARTITION_SHORE].data[0])) << c.what;
    // The switch also swaps each material's dual texture: the band texture above the water and the
    // underwater one below it.
    for (int32_t m = 0; m < terrain->materials.count; ++m)
      EXPECT_EQ(rpmatfx_MaterialGetDualTexture(terrain->materials.data[m]), c.above ? terrain->bandTexture : underwater)
          << c.what << ": material " << m;
  }
  // This flag hides both surface partitions whichever side the camera is on, while the shore
  // partition stays drawn.
  terrain->skipSurfacePartitions = true;
  Draw();
  const LakeTerrainBlock* b = Block(1, 1);
  EXPECT_FALSE(Renders(b->atomics[PARTITION_ABOVE].data[0]));
  EXPECT_FALSE(Renders(b->atomics[PARTITION_BELOW].data[0]));
}

TEST_F(LakeTerrainTest, CrossingTheLevelFlagsEveryCachedBlockOnceAndNewBlocksStartFlagged) {
  ASSERT_NE(Open(true), nullptr);
  LakeTerrainBlock* a = Block(0, 0);
  LakeTerrainBlock* b = Block(1, 0);
  // A block starts flagged, since its second layer has not yet been fitted to either side of the
  // water.
  EXPECT_EQ(a->flags & LAKEBLOCK_REFRESH_LAYER, LAKEBLOCK_REFRESH_LAYER) << "a new block";
  View({160.0f, 30.0f, -40.0f}, {160.0f, 0.0f, 160.0f});
  // With no sector in view no block is drawn, so any flags set come only from crossing the level,
  // not from refreshing. The first draw moves from the starting side, below, to above.
  scene->camera->sectors.Reset();  // nothing in view: the flags stay
  Draw();                          // below -> above: both flagged
  a->flags = b->flags = 0;
  Draw();  // still above: nothing
  EXPECT_EQ(a->flags, 0u);
  EXPECT_EQ(b->flags, 0u);
  View({160.0f, 2.0f, -40.0f}, {160.0f, 0.0f, 160.0f});
  scene->camera->sectors.Reset();
  Draw();  // above -> below
  EXPECT_EQ(a->flags, LAKEBLOCK_REFRESH_LAYER);
  EXPECT_EQ(b->flags, LAKEBLOCK_REFRESH_LAYER);
  // Block (3, 3) is first loaded after the crossing and starts flagged like any new block.
  EXPECT_EQ(Block(3, 3)->flags, LAKEBLOCK_REFRESH_LAYER) << "loaded afterwards";
}

TEST_F(LakeTerrainTest, TheSecondLayerRunsUpTheBandAboveAndLiesInPlanBelow) {
  ASSERT_NE(Open(true), nullptr);
  View({160.0f, 30.0f, -40.0f}, {160.0f, 0.0f, 160.0f});
  Draw();
  const LakeTerrainBlock* b = Block(1, 1);
  const Geometry* g = b->atomics[PARTITION_SHORE].data[0]->geometry;
  // Drawing a flagged block rebuilds its layer and clears the flag.
  EXPECT_EQ(b->flags & LAKEBLOCK_REFRESH_LAYER, 0u) << "refreshed when drawn";
  for (int32_t k = 0; k < g->numVertices; k += 7) {
    const float y = g->morphTarget[0].verts[k].y;
    EXPECT_EQ(g->texCoords[1][k].u, 0.25f) << k;
    // Above the water, v climbs from 0 at the level 12 to 1 at 15, a band 3 units high. For
    // example, y = 13.5 gives v = 0.5, while u stays 0.25.
    EXPECT_NEAR(g->texCoords[1][k].v, (y - 12.0f) / 3.0f, 1e-5f) << "0 at the water, 1 at the band top: " << k;
  }
  View({160.0f, 5.0f, -40.0f}, {160.0f, 0.0f, 160.0f});
  Draw();
  for (int32_t k = 0; k < g->numVertices; k += 7) {
    // Below the water, the layer is laid in plan at one repeat per 10 units. For example, x = 95
    // gives u = 9.5.
    EXPECT_EQ(g->texCoords[1][k].u, g->morphTarget[0].verts[k].x / 10.0f) << k;
    EXPECT_EQ(g->texCoords[1][k].v, g->morphTarget[0].verts[k].z / 10.0f) << k;
  }
  // Partition 2 is in plan and white; partition 1 white below the water.
  const Geometry* deep = b->atomics[PARTITION_BELOW].data[0]->geometry;
  for (int32_t k = 0; k < deep->numVertices; k += 5) {
    EXPECT_EQ(deep->texCoords[1][k].u, deep->morphTarget[0].verts[k].x / 10.0f) << k;
    EXPECT_EQ(deep->preLitLum[k].red, 255) << k;
  }
  // Shore vertices under the water level are given full green, as the partition below is given
  // full red.
  for (int32_t k = 0; k < g->numVertices; ++k)
    if (g->morphTarget[0].verts[k].y < 12.0f) {
      EXPECT_EQ(g->preLitLum[k].green, 255) << k;
    }
}

TEST_F(LakeTerrainTest, TheDetailSwitchGivesTheShorePartitionItsEffectPipelineOnlyAtTheThreshold) {
  ASSERT_NE(Open(true), nullptr);
  const LakeTerrainBlock* b = Block(1, 1);
  Atomic* shore = b->atomics[PARTITION_SHORE].data[0];
  ASSERT_NE(LakeTerrain::effectPipeline, nullptr);
  EXPECT_EQ(shore->pipeline, LakeTerrain::effectPipeline) << "detail starts on";
  const struct {
    int32_t level;
    bool on;
  } cases[] = {{7, false}, {8, true}, {9, true}, {0, false}};
  for (const auto& c : cases) {
    terrain->SetDetailLevel(c.level);
    EXPECT_EQ(terrain->detailOn, c.on) << c.level;
    EXPECT_EQ(shore->pipeline, c.on ? LakeTerrain::effectPipeline : nullptr) << c.level;
  }
  // Block (2, 2) is first loaded after level 0, so it is built without the effect pipeline.
  EXPECT_EQ(Block(2, 2)->atomics[PARTITION_SHORE].data[0]->pipeline, nullptr) << "built while off";
}

TEST_F(LakeTerrainTest, TheCompiledExportHoldsEachBlocksHeightsMaterialsAndClumpAndIsNotOpened) {
  ASSERT_NE(Open(true), nullptr);
  const std::string path = folder + "/compiled.trn";
  ASSERT_TRUE(terrain->Export(path.c_str()));
  std::vector<uint8_t> bytes;
  {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int c;
    while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
  }
  // Reads a little-endian 32-bit word at `at`. The top byte is widened before the shift so that it
  // fits.
  const auto u32 = [&bytes](size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  ASSERT_GT(bytes.size(), TERRAIN_HEADER_BYTES + 64u);
  // The compiled file starts with version 7, which the plain Open below refuses.
  EXPECT_EQ(u32(0), 7u);
  EXPECT_EQ(u32(4), 4u);
  EXPECT_EQ(u32(12), 8u);
  EXPECT_EQ(u32(0x18), build.header.lowestStep);
  EXPECT_EQ(u32(0x1C), build.header.highestStep);
  const LakeTerrainBlock* b = Block(1, 1);
  // After the header, a table of 4-byte offsets indexed by block. Entry 5 gives the start of block
  // (1, 1)'s record.
  const size_t at = u32(TERRAIN_HEADER_BYTES + 4 * 5);
  ASSERT_GT(at, 0u);
  // The record starts with 81 height floats, 324 bytes, read back from their raw bits.
  for (int k = 0; k < 81; ++k) EXPECT_EQ(std::bit_cast<float>(u32(at + 4 * k)), b->heights[k]) << k;
  // Then one byte per cell for each of two material grids: 64 bytes from 324 to 388 and 64 more
  // from 388 to 452.
  EXPECT_EQ(0, std::memcmp(&bytes[at + 324], b->materialA.data(), 64));
  EXPECT_EQ(0, std::memcmp(&bytes[at + 388], b->materialB.data(), 64));
  // The block's clump is streamed from byte 452 of the record onward, up to the end of the file.
  MemoryRecord memory{&bytes[at + 452], static_cast<uint32_t>(bytes.size() - at - 452)};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &memory);
  ASSERT_NE(stream, nullptr);
  uint32_t type = 0, length = 0, version = 0, buildNum = 0;
  EXPECT_TRUE(babinary_ReadChunkHeader(stream, &type, &length, &version, &buildNum));
  EXPECT_EQ(type, CHUNK_CLUMP);
  Clump* clump = baclump_StreamRead(stream);
  bastream_Close(stream, nullptr);
  ASSERT_NE(clump, nullptr);
  // The clump holds one atomic for each of the three partitions.
  EXPECT_EQ(baclump_CountAtomics(clump), 3);
  baclump_Destroy(clump);
  ReportCapture reports;
  // A plain terrain cannot open the compiled file and reports its version instead.
  EXPECT_EQ(OwnedTerrain(Terrain::Open(path.c_str(), false)), nullptr);
  EXPECT_TRUE(Contains(reports.errors, "version 7"));
}

TEST_F(LakeTerrainTest, TheBuildersLakeSeenFromAboveMatchesItsGoldens) {
  const struct {
    const char* golden;
    bool prelit;
    float height;
  } cases[] = {
      {"game/golden/terrain_prelit.png", true, 140.0f},
      {"game/golden/terrain_lit.png", false, 140.0f},
      {"game/golden/terrain_underwater.png", true, 8.0f},
  };
  // A colour with alpha 110 makes a translucent murk, so the terrain below shows through it.
  std::unique_ptr<Texture, int32_t (*)(Texture*)> murk(TranslucentTexture({40, 90, 80, 110}), batextur_Destroy);
  ASSERT_NE(murk, nullptr);
  scene->sunLights->SetHour(1.5f);  // a low morning sun, so that the slopes show
  // `bandTint` is a static, saved here and restored at the end so that other tests keep its usual
  // value.
  const uint32_t tint = LakeTerrain::bandTint;
  LakeTerrain::bandTint = 0xff8aa0a8;  // a grey-green haze
  for (const auto& c : cases) {
    ASSERT_NE(Open(c.prelit), nullptr) << c.golden;
    // The lights are set after each Open and before Shot loads the blocks, so they are used when
    // each block is lit as it loads.
    Terrain::sunLight = scene->sunLights->directional;
    Terrain::ambientLight = scene->sunLights->ambient;
    terrain->underwaterTexture = murk.get();
    // Above the water the camera stands south of the grid and looks into it. Below the water it
    // stands inside the grid at z = 140 and looks ahead and slightly up, toward a target at height
    // 10 and z = 300.
    if (c.height > 12.0f)
      View({160.0f, c.height, -60.0f}, {160.0f, 0.0f, 150.0f});
    else
      View({160.0f, c.height, 140.0f}, {160.0f, 10.0f, 300.0f});
    const Picture shot = Shot();
    EXPECT_TRUE(MatchesGolden(shot, c.golden));
  }
  LakeTerrain::bandTint = tint;
}

}  // namespace
