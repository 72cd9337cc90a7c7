// The builder's lake as the player sees it, drawn in the lake scene's order: above the water the
// sky, the terrain, the water, the sky's reflection, the treeline and the rain; below it the
// terrain under the water's translucent frame, the reflection seen from below and the water.
// Sunny and in rain; goldens in tests/game/golden/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "game/world/camera.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/overlay_fixture.h"
#include "game/world/precip.h"
#include "game/world/sky.h"
#include "game/world/terrain_fixture.h"
#include "game/world/treeline.h"
#include "game/world/water.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// What the lake scene holds for one weather, made as its Load makes it (view range 750).
struct LakeView {
  std::unique_ptr<Sky> sky;
  std::unique_ptr<Water> water;
  std::unique_ptr<Precip> rain;  // only in rain
};

class LakePictureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartEngine());
    folder = ::testing::TempDir() + "lakepicture_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    params.modelTextures = folder + "/models/textures";
    std::string error;
    ASSERT_TRUE(BuildLakeFolder(folder, params, error)) << error;
    models = params.modelTextures + "/";
    terrainTextures = folder + "/TestLake/Textures/Terrain/";
    Terrain::textureFolder = terrainTextures.c_str();
    bandTint = LakeTerrain::bandTint;
    LakeTerrain::bandTint = 0xff8aa0a8;  // the height band's grey-green haze on the shore
    terrain.reset(LakeTerrain::Open((folder + "/TestLake/TestLake.trn").c_str(), true));
    ASSERT_NE(terrain, nullptr);
    terrain->waterLevel = terrain->fileWaterLevel;
    terrain->SetCacheCapacity(16);
    // The compiled shore, as the lake scene opens it, at the densest level.
    trees = std::make_unique<TreelineManager>(terrain.get());
    trees->modelFolder = folder + "/models";
    trees->waterLevel = terrain->waterLevel;
    ASSERT_TRUE(trees->OpenBlockFile((folder + "/TestLake/TestLake.tre").c_str()));
    trees->SetCacheCapacity(trees->BlocksForRange(750.0f));
    trees->SetDetailLevel(9);
    scene->sunLights->SetHour(2.0f);
    Terrain::sunLight = scene->sunLights->directional;
    Terrain::ambientLight = scene->sunLights->ambient;
    random = TBSharedRandom;
  }
  void TearDown() override {
    TBSharedRandom = random;
    LakeTerrain::bandTint = bandTint;
    view = LakeView{};
    trees.reset();
    terrain.reset();
    Terrain::sunLight = Terrain::ambientLight = nullptr;
    Terrain::textureFolder = "./";
    EngineTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void Load(Weather weather) {
    constexpr int32_t slot = 0;
    const float range = 750.0f;
    view.sky = std::make_unique<Sky>();
    view.sky->textureFolder = models.c_str();
    view.sky->reflectionGrey = SkyReflectionGrey(weather);
    view.sky->reflectionAlpha = SkyValue(slot);
    view.sky->outerSize = 2.0f * range;
    view.sky->LoadTextures(SkyTextureSet(weather));
    ASSERT_TRUE(view.sky->Build(range * SKY_RADIUS_PER_RANGE, SkyBaseHeight(weather)));
    view.water = std::make_unique<Water>(2.0f * range, 7, 6, 8, false, false);
    view.water->textureFolder = models.c_str();
    view.water->SetLightingSlot(slot);
    ASSERT_EQ(view.water->LoadAnimation(weather == WEATHER_RAIN ? kWaterRain : kWaterCalm), 10);
    view.water->level = terrain->waterLevel;
    view.water->waveSpeed = 0.1f;
    if (weather == WEATHER_RAIN) {
      TBSharedRandom.DefaultSeed();
      TBSharedRandom.Seed(2026);
      view.rain = std::make_unique<Precip>(750, 30.0f);
      view.rain->SetIntensity(1.0f);
      view.rain->SetDirection({0.1f, -1.0f, 0.0f});
    }
  }

  // The camera at `eye` looking at `target`, every terrain block in view.
  void Stand(V3d eye, V3d target, float far) {
    LookAt(scene->camera->frame, eye, target);
    scene->camera->SetFieldOfView(45.0f);
    bacamera_SetNearClipPlane(scene->camera->camera, eye.y > terrain->waterLevel ? 0.5f : 0.05f);
    bacamera_SetFarClipPlane(scene->camera->camera, far);
    scene->camera->sectors.Reset();
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx)
        scene->camera->sectors.Append(SectorBox{{bx * 80.0f, 0.0f, bz * 80.0f}, {(bx + 1) * 80.0f, 50.0f, (bz + 1) * 80.0f}});
  }

  static void SetState(int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); }

  // The treeline's second pass: its compiled blocks (the wall mode's trees go on the draw lists).
  void DrawTreeline() { trees->RenderBlocks(scene->camera); }

  void DrawAboveWater() {
    FacetCamera* camera = scene->camera;
    view.sky->Render(camera);
    terrain->Render(camera);
    SetState(ENGINESTATE_ZWRITEENABLE, 0);
    view.water->Render(camera);
    SetState(ENGINESTATE_ZWRITEENABLE, 1);
    view.sky->RenderReflection(camera, terrain->waterLevel);
    DrawTreeline();
    if (view.rain != nullptr) view.rain->Render(camera);
  }

  void DrawBelowWater() {
    FacetCamera* camera = scene->camera;
    terrain->underwaterTexture = view.water->UnderwaterFrame();
    terrain->Render(camera);
    SetState(ENGINESTATE_ZWRITEENABLE, 0);
    uintptr_t cull = 0;
    baimmedi_RenderStateGet(ENGINESTATE_CULLMODE, &cull);
    SetState(ENGINESTATE_CULLMODE, cull == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW);  // the reflection seen from below
    view.sky->RenderReflection(camera, terrain->waterLevel);
    SetState(ENGINESTATE_CULLMODE, cull);
    SetState(ENGINESTATE_ZWRITEENABLE, 1);
    view.water->Render(camera);
  }

  Picture Shot(bool above, RGBA clear) {
    bacamera_Clear(scene->camera->camera, &clear, 3);
    if (!scene->camera->BeginUpdate()) return {};
    if (above)
      DrawAboveWater();
    else
      DrawBelowWater();
    scene->camera->EndUpdate();
    return DevicePicture();
  }

  LakeBuildParams params;
  std::string folder, models, terrainTextures;
  OwnedLakeTerrain terrain;
  std::unique_ptr<TreelineManager> trees;
  LakeView view;
  TBRandomAdditive random;
  uint32_t bandTint = 0;
};

TEST_F(LakePictureTest, TheBuildersLakeAboveAndBelowTheWaterMatchesItsGoldensSunnyAndInRain) {
  const struct {
    const char* golden;
    Weather weather;
    bool above;
    float far;
  } cases[] = {
      {"game/golden/lake_sunny_above.png", WEATHER_SUNNY, true, 1200.0f * 1.3f},
      {"game/golden/lake_sunny_below.png", WEATHER_SUNNY, false, 40.0f},
      {"game/golden/lake_rain_above.png", WEATHER_RAIN, true, 800.0f * 1.3f},
      {"game/golden/lake_rain_below.png", WEATHER_RAIN, false, 40.0f},
  };
  const RGBA clearAbove{30, 20, 110, 255}, clearBelow{109, 119, 125, 255};  // lighting slot 0
  for (const auto& c : cases) {
    Load(c.weather);
    if (c.above)
      Stand({160.0f, 17.0f, 40.0f}, {175.0f, 13.0f, 250.0f}, c.far);  // from a boat near the shore
    else
      Stand({160.0f, 8.0f, 140.0f}, {160.0f, 10.0f, 300.0f}, c.far);
    const Picture shot = Shot(c.above, c.above ? clearAbove : clearBelow);
    // The rain's thin streaks may differ along their edges between rasterisers.
    EXPECT_TRUE(MatchesGolden(shot, c.golden, {8, 0.01, false})) << c.golden;
  }
}

}  // namespace
