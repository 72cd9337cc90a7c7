// The builder's lake with its fixed objects (the dock and the posts) and its scattered weeds and
// grass, drawn in the lake scene's order through the two draw lists, above and below the water;
// goldens in tests/game/golden/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "game/screens/lake_globals_fixture.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/fixedobjects.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/object.h"
#include "game/world/overlay_fixture.h"
#include "game/world/randomobjects.h"
#include "game/world/terrain_fixture.h"
#include "game/world/water.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

namespace fs = std::filesystem;

// Builds the builder's lake in a folder of its own and loads terrain, water and both object
// managers in the lake scene's order. TearDown releases them and puts the globals back.
class LakeObjectsPictureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A lake loaded by an earlier test leaves its tint under the shore band and its detail
    // threshold class-wide: the picture takes the terrain's own, and the test puts back what it found.
    kept.emplace();
    LakeTerrain::bandTint = kTerrainBandTint;
    LakeTerrain::detailThreshold = kTerrainDetailThreshold;
    ASSERT_TRUE(StartEngine());
    // The process id in the name keeps concurrent test processes apart.
    folder = ::testing::TempDir() + "lakeobjectspicture_" + std::to_string(getpid());
    fs::remove_all(folder);
    params.modelTextures = folder + "/models/textures";
    std::string error;
    ASSERT_TRUE(BuildLakeFolder(folder, params, error)) << error;
    savedFolder = fs::current_path().string();
    // From here on the relative paths "TestLake/..." resolve inside the lake folder. TearDown
    // returns to savedFolder.
    fs::current_path(folder);
    terrainTextures = folder + "/TestLake/Textures/Terrain/";
    // Only the member string's buffer is stored, so terrainTextures must stay unchanged while the
    // terrain is open. The same holds for models and the water.
    Terrain::textureFolder = terrainTextures.c_str();
    terrain.reset(LakeTerrain::Open("TestLake/TestLake.trn", true));
    ASSERT_NE(terrain, nullptr);
    // Takes the water level the terrain file carries.
    terrain->waterLevel = terrain->fileWaterLevel;
    terrain->SetCacheCapacity(16);
    // The 4 by 4 blocks loaded here are the grid that Stand's sector boxes cover.
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx) terrain->FindBlock(bx, bz, TERRAIN_LOAD, false);
    lake = std::make_unique<Lake>();
    lake->waterLevel = terrain->waterLevel;
    TheLake = lake.get();
    // A fixed hour keeps the light the same on every run, so the pictures can match their goldens.
    scene->sunLights->SetHour(2.0f);
    Terrain::sunLight = scene->sunLights->directional;
    Terrain::ambientLight = scene->sunLights->ambient;
    water = std::make_unique<Water>(1500.0f, 7, 6, 8, false, false);
    models = params.modelTextures + "/";
    water->textureFolder = models.c_str();
    water->SetLightingSlot(0);
    ASSERT_EQ(water->LoadAnimation(kWaterCalm), 10);
    water->level = terrain->waterLevel;
    // The band under the water, then the managers, as the lake scene loads them.
    SetObjectHeightBand(nullptr, terrain->waterLevel, terrain->waterLevel - params.bandDepth);
    fixed = std::make_unique<FixedObjectManager>(terrain.get(), terrain->waterLevel);
    ASSERT_TRUE(fixed->Load("TestLake/TestLake.fob"));
    // The cache is sized for a view range of 750.
    fixed->SetCacheCapacity(fixed->GetCacheSize(750.0f));
    fixed->SetDetailLevel(9);
    scatter = std::make_unique<RandomObjectManager>(terrain.get(), terrain->waterLevel);
    ASSERT_TRUE(scatter->LoadCompiled("TestLake/TestLake.rob"));
    // Set before CreateObjects, which runs next.
    scatter->nearDensityFactor = 6;
    scatter->CreateObjects();
    scatter->SetDetailLevel(9);
  }
  void TearDown() override {
    // The managers and the water go before the terrain they were built on. TheLake is cleared
    // before the lake it points to is freed.
    scatter.reset();
    fixed.reset();
    water.reset();
    terrain.reset();
    TheLake = nullptr;
    lake.reset();
    // Class-wide lists and lights are emptied so that the next test starts without this lake's
    // objects.
    ObjectHeightBand = HeightBand{};
    FixedObjectManager::VisibleObjects.Clear();
    RandomObjectManager::VisibleInstances.Clear();
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
    Terrain::sunLight = Terrain::ambientLight = nullptr;
    Terrain::textureFolder = "./";
    if (kept) kept->Restore();
    if (!savedFolder.empty()) fs::current_path(savedFolder);
    EngineTest::TearDown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during TearDown.
    fs::remove_all(folder, ignored);
  }

  void Stand(V3d eye, V3d target, float far) {
    Camera* camera = scene->camera;
    LookAt(camera->frame, eye, target);
    camera->position = {eye.x, eye.y, eye.z};
    camera->SetFieldOfView(45.0f);
    // The near clip is 0.5 above the water and 0.05 below it.
    bacamera_SetNearClipPlane(camera->camera, eye.y > terrain->waterLevel ? 0.5f : 0.05f);
    bacamera_SetFarClipPlane(camera->camera, far);
    // Sixteen boxes, each 80 by 80 and 50 high, match the 4 by 4 blocks loaded in SetUp.
    camera->sectors.Reset();
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx)
        camera->sectors.Append(SectorBox{{bx * 80.0f, 0.0f, bz * 80.0f}, {(bx + 1) * 80.0f, 50.0f, (bz + 1) * 80.0f}});
  }

  static void SetState(int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); }

  Picture Shot(bool above, RGBA clear) {
    Camera* camera = scene->camera;
    bacamera_Clear(camera->camera, &clear, 3);
    // Returns an empty Picture if the camera cannot begin its update.
    if (!camera->BeginUpdate()) return {};
    BelowSurfaceDrawList.count = AboveSurfaceDrawList.count = 0;
    scatter->UpdateVisibility(camera);
    scatter->Render(camera);
    fixed->Render(camera);
    // Both lists are sorted after the two managers queue into them. The terrain is drawn first, so
    // the queued objects depth-test against it.
    DrawList::Sort(BelowSurfaceDrawList);
    DrawList::Sort(AboveSurfaceDrawList);
    terrain->Render(camera);
    if (above) {
      // Above the water: the list below the surface is drawn through it, then the water without
      // depth writes, then the list above.
      DrawList::Draw(BelowSurfaceDrawList, camera, DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_THROUGH_SURFACE);
      SetState(ENGINESTATE_ZWRITEENABLE, 0);
      water->Render(camera);
      SetState(ENGINESTATE_ZWRITEENABLE, 1);
      DrawList::Draw(AboveSurfaceDrawList, camera, DRAWPASS_CAMERA_ABOVE_WATER);
    } else {
      // Below the water, the order is mirrored: the list above is seen through the surface, then
      // the water, then the list below with no flags.
      DrawList::Draw(AboveSurfaceDrawList, camera, DRAWPASS_THROUGH_SURFACE);
      SetState(ENGINESTATE_ZWRITEENABLE, 0);
      water->Render(camera);
      SetState(ENGINESTATE_ZWRITEENABLE, 1);
      DrawList::Draw(BelowSurfaceDrawList, camera, 0);
    }
    camera->EndUpdate();
    // The picture is read after EndUpdate.
    return DevicePicture();
  }

  LakeBuildParams params;
  std::string folder, savedFolder, terrainTextures, models;
  OwnedLakeTerrain terrain;
  std::unique_ptr<Lake> lake;
  std::unique_ptr<Water> water;
  std::unique_ptr<FixedObjectManager> fixed;
  std::unique_ptr<RandomObjectManager> scatter;
  std::optional<KeptLakeGlobals> kept;
  static constexpr uint32_t kTerrainBandTint = 0xff000000u;  // the terrain's own: black
  // The detail threshold that SetUp puts in place class-wide.
  static constexpr int32_t kTerrainDetailThreshold = 8;
};

TEST_F(LakeObjectsPictureTest, TheBuildersDockAndPlantsAboveAndBelowTheWaterMatchTheirGoldens) {
  const struct {
    const char* golden;
    bool above;
    V3d eye, target;
    float far;
  } cases[] = {
      {"game/golden/lake_objects_above.png", true, {205.0f, 15.0f, 135.0f}, {240.0f, 12.0f, 162.0f}, 1200.0f},
      {"game/golden/lake_objects_below.png", false, {218.0f, 10.8f, 150.0f}, {240.0f, 11.0f, 162.0f}, 40.0f},
  };
  const RGBA clearAbove{30, 20, 110, 255}, clearBelow{109, 119, 125, 255};
  for (const auto& c : cases) {
    Stand(c.eye, c.target, c.far);
    // The clear colour follows the side of the water the case views from.
    const Picture shot = Shot(c.above, c.above ? clearAbove : clearBelow);
    // Both managers must have found something visible before the golden comparison means anything.
    EXPECT_GT(FixedObjectManager::VisibleObjects.count, 0) << c.golden;
    EXPECT_GT(RandomObjectManager::VisibleInstances.count, 0) << c.golden;
    EXPECT_TRUE(MatchesGolden(shot, c.golden, {8, 0.01, false})) << c.golden;
  }
}

}  // namespace
