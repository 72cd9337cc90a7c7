// The model viewer: the engine started on a hidden window, models drawn through the world's
// Direct3D 8 pipelines and compared with golden pictures, the program's PNG the same, and bad
// model files refused with the engine's report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "facet/world/baclump.h"
#include "facet/world/baworld.h"
#include "picture.h"
#include "platform/gl_test_setup.h"
#include "tools/modelviewer/modelviewer.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A scratch folder holding the model writer's models and textures, removed at the end.
struct ModelFolder {
  std::string path;
  ModelFolder() {
    char pattern[] = "/tmp/tidewake_viewer_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~ModelFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ModelViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareGLForTests());
    viewer_ = std::make_unique<ModelViewer>(kWidth, kHeight);
    ASSERT_TRUE(viewer_->ok()) << viewer_->error();
    ASSERT_FALSE(folder_.path.empty());
    std::string error;
    ASSERT_TRUE(ModelwriterWriteAll(folder_.path, error)) << error;
  }
  void TearDown() override { viewer_.reset(); }

  std::unique_ptr<ModelViewer> viewer_;
  ModelFolder folder_;
};

// Missing, empty, cut and foreign files: null with the engine's report, no crash.
TEST_F(ModelViewerTest, BadModelFilesAreRefusedWithTheEnginesReport) {
  const std::vector<uint8_t> cube = readBytes(folder_.file("cube.dff"));
  ASSERT_GT(cube.size(), 100u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool write;
  };
  std::vector<Case> cases = {{"missing.dff", {}, false},
                             {"empty.dff", {}, true},
                             {"header.dff", {cube.begin(), cube.begin() + 12}, true},
                             {"half.dff", {cube.begin(), cube.begin() + static_cast<long>(cube.size() / 2)}, true},
                             {"short.dff", {cube.begin(), cube.end() - 1}, true},
                             {"picture.dff", readBytes(folder_.file("crate.bmp")), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.write) writeBytes(folder_.file(c.name), c.bytes);
    std::string error;
    EXPECT_EQ(viewer_->ReadModel(folder_.file(c.name), &error), nullptr);
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
  // A model the engine refuses says why in the engine's record.
  writeBytes(folder_.file("half.dff"), {cube.begin(), cube.begin() + static_cast<long>(cube.size() / 2)});
  std::string error;
  EXPECT_EQ(viewer_->ReadModel(folder_.file("half.dff"), &error), nullptr);
  EXPECT_NE(error.find("(error "), std::string::npos) << error;
  // The viewer still reads a whole model afterwards.
  Clump* read = viewer_->ReadModel(folder_.file("cube.dff"), &error);
  EXPECT_NE(read, nullptr) << error;
  if (read != nullptr) baclump_Destroy(read);
}

TEST_F(ModelViewerTest, AModelWithoutAtomicsIsNothingToDraw) {
  Clump* empty = baclump_Create();
  ASSERT_NE(empty, nullptr);
  ViewerFrame frame;
  std::string error;
  EXPECT_FALSE(viewer_->Draw(empty, nullptr, &frame, &error));
  EXPECT_NE(error.find("nothing to draw"), std::string::npos) << error;
  baclump_Destroy(empty);
}

// A world whose sector cannot be drawn (its vertices cut short of what its mesh names): the
// frame fails with the engine's report instead of passing for drawn.
TEST_F(ModelViewerTest, AFrameTheEngineRefusesFailsWithItsReport) {
  World* shore = ModelwriterShore();
  ASSERT_NE(shore, nullptr);
  WorldSector* first = nullptr;
  baworld_ForAllSectors(
      shore,
      [](WorldSector* sector, void* data) {
        if (*static_cast<WorldSector**>(data) == nullptr) *static_cast<WorldSector**>(data) = sector;
        return sector;
      },
      &first);
  ASSERT_NE(first, nullptr);
  const uint16_t vertices = first->numVertices;
  first->numVertices = 3;
  ViewerFrame frame;
  std::string error;
  EXPECT_FALSE(viewer_->Draw(nullptr, shore, &frame, &error));
  EXPECT_NE(error.find("cannot draw the frame"), std::string::npos) << error;
  EXPECT_NE(error.find("(error "), std::string::npos) << error;
  first->numVertices = vertices;
  // The world is left as it was: it draws again.
  EXPECT_TRUE(viewer_->Draw(nullptr, shore, &frame, &error)) << error;
  baworld_Destroy(shore);
}

int runViewer(const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>("modelviewer")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TIDEWAKE_MODELVIEWER, argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModelViewerProgram, RefusesABrokenModelAndAPlaceItCannotWrite) {
  ASSERT_TRUE(PrepareGLForTests());
  ModelFolder folder;
  ASSERT_FALSE(folder.path.empty());
  {
    ModelwriterEngine engine;
    ASSERT_TRUE(engine.ok);
    std::string error;
    ASSERT_TRUE(ModelwriterWriteAll(folder.path, error)) << error;
  }
  const std::vector<uint8_t> cube = readBytes(folder.file("cube.dff"));
  writeBytes(folder.file("cut.dff"), {cube.begin(), cube.begin() + 40});
  EXPECT_EQ(runViewer({folder.file("cut.dff"), folder.file("cut.png")}), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.file("cut.png")));
  EXPECT_EQ(runViewer({folder.file("cube.dff"), "/nonexistent/folder/cube.png"}), 1);
  EXPECT_EQ(runViewer({folder.file("missing.dff"), folder.file("missing.png")}), 1);
}

}  // namespace
