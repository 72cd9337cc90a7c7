/*
 * Prepares each lake-objects test and takes it down again. SetUp starts the engine through
 * EngineTest, builds the lake terrain and object files into a scratch folder that is unique to the
 * process and the test, makes that folder current, opens the terrain and installs a Lake as
 * TheLake. TearDown undoes this in reverse: it gives back any detached engine camera, empties the
 * global visible and draw lists, resets the height band, releases the terrain and lake, and
 * restores and deletes the folder. The helpers write and read files, write panel models, make
 * cameras and search collected reports.
 */
#include "game/world/objects_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "facet/core/baframe.h"
#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/object.h"
#include "platform/messagebox.h"
#include "tools/modelwriter/modelwriter.h"

namespace fs = std::filesystem;

void LakeObjectsTest::SetUp() {
  EngineTest::SetUp();
  // A fatal failure inside the base SetUp returns only from that function, so the check stops this
  // SetUp too.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartEngine());
  // The process id and a running serial keep the folders apart, both across tests in one process
  // and across processes run at once. For example, lakeobjects_4321_0, then lakeobjects_4321_1.
  static int serial = 0;
  folder = (fs::temp_directory_path() / ("lakeobjects_" + std::to_string(getpid()) + "_" + std::to_string(serial++))).string();
  fs::remove_all(folder);
  fs::create_directories(folder + "/" + params.name);
  // The base is folder/name/name, so Base(".trn") is folder/name/name.trn.
  base = folder + "/" + params.name + "/" + params.name;
  const LakeTerrainBuild build = BuildLakeTerrain(params);
  ASSERT_TRUE(Terrain::Save((base + ".trn").c_str(), build.Description()));
  std::string error;
  ASSERT_TRUE(BuildLakeObjects(folder, params, error)) << error;
  // The current folder is saved only once the files exist. TearDown changes back only when this is
  // non-empty, so a SetUp that failed earlier changes no folder.
  savedFolder = fs::current_path().string();
  fs::current_path(folder);
  terrain.reset(Terrain::Open((base + ".trn").c_str(), false));
  ASSERT_NE(terrain, nullptr);
  terrain->SetCacheCapacity(64);
  lake = std::make_unique<Lake>();
  lake->waterLevel = params.waterLevel;
  // TheLake points into the fixture's own Lake. TearDown clears it before the Lake is destroyed.
  TheLake = lake.get();
  // This discards the reports made while setting up, so that a test sees only its own.
  TakeReports();
}

void LakeObjectsTest::TearDown() {
  // The engine camera that MakeCamera detached is put back before the Camera is destroyed with it.
  if (camera != nullptr && cameraEngine != nullptr) camera->camera = cameraEngine;
  camera.reset();
  FixedObjectManager::VisibleObjects.Clear();
  RandomObjectManager::VisibleInstances.Clear();
  BelowSurfaceDrawList.Clear();
  AboveSurfaceDrawList.Clear();
  FrameObjects.Clear();
  ObjectHeightBand = HeightBand{};
  terrain.reset();
  TheLake = nullptr;
  lake.reset();
  PlatformShowRealMessageBoxes();
  // The folder is left before it is removed, since the current folder lies inside it.
  if (!savedFolder.empty()) fs::current_path(savedFolder);
  std::error_code ignored;
  // The error_code overload keeps a failed delete from throwing during teardown.
  if (!folder.empty()) fs::remove_all(folder, ignored);
  EngineTest::TearDown();
}

void LakeObjectsTest::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // An ASSERT here returns only from WriteFile; the calling test goes on.
  ASSERT_TRUE(WriteBytesFile(path, bytes)) << path;
}

std::vector<uint8_t> LakeObjectsTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that does not open gives an empty vector, since the stream buffer at once reads as its
  // end.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
// The model writer calls a function with no arguments, so the triangle count reaches the panel
// through this global, which is set just before the write.
int32_t gPanelTriangles = 1;
Clump* PanelOfTheCount() { return ModelwriterPanel(gPanelTriangles, 2.0f, 1.0f, 0.0f, RGBA{200, 200, 200, 255}); }
}  // namespace

void LakeObjectsTest::WritePanelModel(const std::string& name, int32_t triangles) {
  gPanelTriangles = triangles;
  std::string error;
  const ModelwriterModel model{name.c_str(), PanelOfTheCount};
  ASSERT_TRUE(ModelwriterWriteModel(folder + "/models", model, error)) << error;
}

Camera* LakeObjectsTest::MakeCamera(const Point3F& position, bool frustum) {
  camera = std::make_unique<Camera>(0, 64, 64, true);
  camera->position = position;
  camera->WriteFrame();
  // Without a frustum, the engine camera is moved into cameraEngine and the Camera's pointer is
  // nulled. TearDown puts it back.
  if (!frustum) {
    cameraEngine = camera->camera;
    camera->camera = nullptr;
  }
  return camera.get();
}

bool LakeObjectsTest::Reported(const std::string& text) {
  // Taken reports are kept in reports, so a text found once is still found on later calls.
  // Matching is by substring.
  const std::vector<std::string> taken = TakeReports();
  reports.insert(reports.end(), taken.begin(), taken.end());
  for (const std::string& r : reports)
    if (r.find(text) != std::string::npos) return true;
  return false;
}
