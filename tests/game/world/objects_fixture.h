// The lake objects on the running engine: the builder's terrain and object files in a scratch
// folder made the current folder, so that the managers read "./models/" as the game does. The
// lists, the band and the message-box recording are put back after each test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/world/camera.h"
#include "game/world/fixedobjects.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "game/world/overlay_fixture.h"
#include "game/world/randomobjects.h"
#include "game/world/terrain.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/objectbuild.h"

using OwnedFixed = std::unique_ptr<FixedObjectManager>;
using OwnedScatter = std::unique_ptr<RandomObjectManager>;
using OwnedObjectsTerrain = std::unique_ptr<Terrain>;

class LakeObjectsTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lake's files by extension: Base(".fob").
  std::string Base(const std::string& extension) const { return base + extension; }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ReadFile(const std::string& path);
  // A model of that many triangles under the name, in "./models/".
  void WritePanelModel(const std::string& name, int32_t triangles);
  // A scene camera at the position; without `frustum` its engine camera is left out of the tests
  // (the culling has tests of its own).
  Camera* MakeCamera(const Point3F& position, bool frustum = false);
  bool Reported(const std::string& text);

  LakeBuildParams params;
  std::string folder;
  std::string base;
  std::string savedFolder;
  OwnedObjectsTerrain terrain;
  std::unique_ptr<Lake> lake;  // TheLake while the test runs: the objects classify against its water
  std::unique_ptr<Camera> camera;
  RenderCamera* cameraEngine = nullptr;  // put back before the camera goes
  std::vector<std::string> reports;
};
