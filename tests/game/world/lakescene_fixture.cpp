/*
 * Sets up and tears down the lake scene tests. SetUp starts the engine, makes a temporary run
 * folder and saves the working folder, the trip conditions, the graphics setting and the
 * class-wide values a loaded lake changes. It then switches into the run folder, installs the
 * recording entries and writes two volumes; TearDown unmounts the volumes and puts every saved
 * value back before removing the folder. BuildLake writes the lake and can rewrite its
 * description, MakeScene builds a LakeScene, TakeCalls drains the call log and Place moves a
 * scene's camera. All of them use folder and lakeFolder, so SetUp must run first.
 */
#include "game/world/lakescene_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbvolume.h"
#include "tools/volpack/volpack.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A volume holding one small member, so that a test can see it mounted.
void WriteVolume(const std::string& folder, const std::string& name, const std::string& member) {
  // The member is written into a scratch folder, packed into folder/name and the scratch removed.
  // The ASSERT returns only from this helper.
  const std::string scratch = folder + "/" + name + ".scratch";
  fs::create_directories(scratch);
  std::ofstream(scratch + "/" + member) << "mark";
  std::string error;
  ASSERT_TRUE(VolpackFolder(scratch, folder + "/" + name, error)) << error;
  fs::remove_all(scratch);
}

}  // namespace

void LakeSceneTest::SetUp() {
  EngineTest::SetUp();
  ASSERT_TRUE(StartEngine());
  folder = MakeTempFolder("tidewake-lakescene");
  ASSERT_FALSE(folder.empty());
  lakeFolder = folder + "/Lakes/Test/";
  // Everything TearDown restores is saved before any of it changes.
  previousFolder_ = fs::current_path().string();
  previousTrip_ = TheTripConditions;
  previousGraphics_ = ThePlayer.graphicSetting;
  bandTint_ = LakeTerrain::bandTint;
  terrainThreshold_ = LakeTerrain::detailThreshold;
  terrainTextures_ = Terrain::textureFolder;
  band_ = ObjectHeightBand;
  random_ = TBSharedRandom;
  fs::current_path(folder);
  entries_.Install(TheApplication, TBTheApp, RecordingScreens(), RecordingOnline());
  FrontEnd = FrontEndDouble{};
  TheTripConditions.SetLake("Test", "Test");
  TheTripConditions.season = SEASON_SUMMER;
  TheTripConditions.weather = WEATHER_SUNNY;
  TheTripConditions.lightingSlot = 0;
  ThePlayer.graphicSetting = 9;
  // Written after the switch into the run folder, beside "Lakes".
  WriteVolume(folder, "Test.tbv", "lakemark.txt");
  WriteVolume(folder, "Summer.tbv", "seasonmark.txt");
}

void LakeSceneTest::TearDown() {
  // Sounds are reset and both volume groups unmounted before the saved globals are restored.
  GameSounds.Reset();
  TBUnmountVolumes(LAKE_VOLUME_GROUP);
  TBUnmountVolumes(SEASON_VOLUME_GROUP);
  entries_.Restore();
  ThePlayer.graphicSetting = previousGraphics_;
  LakeTerrain::bandTint = bandTint_;
  LakeTerrain::detailThreshold = terrainThreshold_;
  Terrain::textureFolder = terrainTextures_;
  ObjectHeightBand = band_;
  TBSharedRandom = random_;
  TheTripConditions = previousTrip_;
  fs::current_path(previousFolder_);
  EngineTest::TearDown();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(folder, ignored);
}

void LakeSceneTest::BuildLake(const LakeBuildParams& given, const std::function<void(Lake&)>& edit) {
  LakeBuildParams params = given;
  params.name = "Test";
  params.modelTextures = folder + "/models/textures";
  params.modelFolder = folder + "/models";
  std::string error;
  ASSERT_TRUE(BuildLakeFolder(folder + "/Lakes", params, error)) << error;
  // Without an edit, the folder stays as the builder wrote it. With one, Test.lke is loaded,
  // edited and saved back in place.
  if (!edit) return;
  Lake lake;
  ASSERT_TRUE(lake.Load((lakeFolder + "Test.lke").c_str()));
  edit(lake);
  ASSERT_TRUE(lake.Save((lakeFolder + "Test.lke").c_str()));
}

OwnedScene LakeSceneTest::MakeScene() {
  // The fixture's current scene is deleted and its pointer cleared before the LakeScene is
  // constructed.
  delete scene;
  scene = nullptr;
  return OwnedScene(new LakeScene(false));
}

std::vector<std::string> LakeSceneTest::TakeCalls() {
  std::vector<std::string> calls;
  // Swapping leaves the log empty, so the next take sees only the calls made after this one.
  calls.swap(CallLog.calls);
  return calls;
}

void LakeSceneTest::Place(LakeScene& scene, float x, float y, float z, float heading) {
  scene.camera->position = {x, y, z};
  scene.camera->rotation = {0.0f, heading, 0.0f};
  // Both changed flags are raised, so the scene takes up the new position and heading.
  scene.camera->positionChanged = scene.camera->rotationChanged = true;
}
