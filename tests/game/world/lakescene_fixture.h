// A lake scene test: the engine as the game starts it, the recording doubles of the screens and
// online play, and a run folder of the test's own (the working folder while the test runs) that
// holds the builder's lake "Test" under "Lakes/Test", the sky and water bitmaps under
// "models/textures" and the volumes "Test.tbv" and "Summer.tbv". The trip conditions name "Test".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/world/heightband.h"
#include "game/world/lakescene.h"
#include "game/world/loop_fixture.h"
#include "game/world/overlay_fixture.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/lakebuilder.h"

// Owns a scene: deleted at the end of the test, before the engine stops.
using OwnedScene = std::unique_ptr<LakeScene>;

class LakeSceneTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the lake folder with these parameters (the name stays "Test"); `edit` may change the
  // lake description, which is saved again.
  void BuildLake(const LakeBuildParams& params, const std::function<void(Lake&)>& edit = nullptr);
  // The scene of the trip's lake, made as the loading screen makes it (the small scene goes
  // first, so that it becomes the current scene).
  OwnedScene MakeScene();
  // The noted calls since the last take.
  std::vector<std::string> TakeCalls();
  // The camera at (x, y, z) heading `heading` degrees.
  static void Place(LakeScene& scene, float x, float y, float z, float heading = 0.0f);

  std::string folder;  // the run folder
  std::string lakeFolder;  // "<folder>/Lakes/Test/"

 private:
  std::string previousFolder_;
  TripConditions previousTrip_;
  int32_t previousGraphics_ = 0;
  // Class-wide values a loaded lake sets.
  uint32_t bandTint_ = 0;
  int32_t terrainThreshold_ = 0;
  const char* terrainTextures_ = nullptr;
  HeightBand band_;
  TBRandomAdditive random_;
  ProgramEntries entries_;
};
