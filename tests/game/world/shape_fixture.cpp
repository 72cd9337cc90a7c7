/*
 * Gives each shape test its own temporary folder as the current directory, fills it with the
 * generated models and chain animations, and resets the world's shared state afterwards. SetUp
 * starts the engine before anything is written. TearDown puts the globals back and returns to the
 * saved directory before it deletes the folder. The byte helpers resolve names inside that folder.
 */
#include "game/world/shape_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "facet/core/baimage.h"
#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace fs = std::filesystem;

void ShapeTest::SetUp() {
  EngineTest::SetUp();
  // A failed assertion in the base SetUp only returns from that function, so this check stops the
  // fixture from going on with a broken engine.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartEngine());
  static int serial = 0;
  // The process id keeps parallel test processes apart, and the static serial keeps successive
  // tests in one process apart, for example "shapes_4121_0" then "shapes_4121_1".
  folder = (fs::temp_directory_path() / ("shapes_" + std::to_string(getpid()) + "_" + std::to_string(serial++))).string();
  // Clears anything left under the same name by an earlier run before the folders are made.
  fs::remove_all(folder);
  fs::create_directories(folder + "/models/textures");
  savedFolder = fs::current_path().string();
  // The previous directory is saved first so TearDown can return to it; the models are then found
  // by their plain relative names.
  fs::current_path(folder);
  std::string error;
  ASSERT_TRUE(ModelwriterWriteAll(folder, error)) << error;
  ASSERT_TRUE(AnimwriterWriteChain(folder, error)) << error;
}

void ShapeTest::TearDown() {
  ObjectHeightBand = HeightBand{};
  TheLake = nullptr;
  FrameObjects.Clear();
  BelowSurfaceDrawList.Clear();
  AboveSurfaceDrawList.Clear();
  LastCameraDistance = 0.0f;
  ShapePatchLevel = 2;
  // The image path is reset only while the engine is still running.
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED) baimage_SetPath("");
  // Leaves the folder before deleting it, so the process is not left inside a removed directory.
  if (!savedFolder.empty()) fs::current_path(savedFolder);
  if (!folder.empty()) fs::remove_all(folder);
  EngineTest::TearDown();
}

void ShapeTest::WriteTurn(const std::string& name, int32_t numNodes, float duration) {
  std::string error;
  ASSERT_TRUE(AnimwriterWriteTurn(folder, name, numNodes, duration, error)) << error;
}

void ShapeTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

std::vector<uint8_t> ShapeTest::ReadBytes(const std::string& name) {
  std::ifstream in(Path(name), std::ios::binary);
  // A missing file reads as an empty vector, which Copy treats as a failure.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ShapeTest::Copy(const std::string& from, const std::string& to) {
  const std::vector<uint8_t> bytes = ReadBytes(from);
  ASSERT_FALSE(bytes.empty()) << from;
  WriteBytes(to, bytes);
}
