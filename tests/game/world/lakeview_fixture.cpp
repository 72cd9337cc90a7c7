/*
 * Starts the engine for each test, writes the sky and water bitmaps into a temporary folder named
 * after the test, and removes that folder again on teardown. Stand places the scene camera, and
 * Reported searches the reports that TakeReports hands back.
 */
#include "game/world/lakeview_fixture.h"

#include <filesystem>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "game/world/camera.h"
#include "tools/gamedata/skybuild.h"

void LakeViewTest::SetUp() {
  EngineTest::SetUp();
  ASSERT_TRUE(StartEngine());
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The test's own name in the path keeps folders from different tests apart.
  folder = ::testing::TempDir() + "lakeview_" + info->name();
  textures = folder + "/models/textures/";
  std::string error;
  ASSERT_TRUE(WriteSkyAndWaterTextures(textures, error)) << error;
  // Takes the reports made while starting and writing bitmaps, so a later Reported call sees only
  // what the test caused.
  TakeReports();
}

void LakeViewTest::TearDown() {
  EngineTest::TearDown();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void LakeViewTest::Stand(V3d eye, V3d target, float far) {
  LookAt(scene->camera->frame, eye, target);
  bacamera_SetNearClipPlane(scene->camera->camera, 0.5f);
  bacamera_SetFarClipPlane(scene->camera->camera, far);
}

bool LakeViewTest::Reported(const std::string& text) {
  for (const std::string& r : TakeReports())
    if (r.find(text) != std::string::npos) return true;
  return false;
}
