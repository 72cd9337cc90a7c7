// The model viewer: the engine started on a hidden window, models drawn through the world's
// Direct3D 8 pipelines and compared with golden pictures, the program's PNG the same, and bad
// model files refused with the engine's report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/owners.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "picture.h"
#include "platform/gl_test_setup.h"
#include "tools/modelviewer/modelviewer.h"
#include "tools/modelwriter/modelwriter.h"
#include "temp_folder.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A scratch folder holding the model writer's models and textures, removed at the end.
struct ModelFolder {
  std::string path = MakeTempFolder("tidewake_viewer");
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
  auto read = owned(viewer_->ReadModel(folder_.file("cube.dff"), &error));
  EXPECT_NE(read, nullptr) << error;
}

TEST_F(ModelViewerTest, AModelWithoutAtomicsIsNothingToDraw) {
  auto empty = owned(baclump_Create());
  ASSERT_NE(empty, nullptr);
  ViewerFrame frame;
  std::string error;
  EXPECT_FALSE(viewer_->Draw(empty.get(), nullptr, &frame, &error));
  EXPECT_NE(error.find("nothing to draw"), std::string::npos) << error;
}

// A world whose sector cannot be drawn (its vertices cut short of what its mesh names): the
// frame fails with the engine's report instead of passing for drawn.
TEST_F(ModelViewerTest, AFrameTheEngineRefusesFailsWithItsReport) {
  auto shore = owned(ModelwriterShore());
  ASSERT_NE(shore, nullptr);
  WorldSector* first = nullptr;
  baworld_ForAllSectors(
      shore.get(),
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
  EXPECT_FALSE(viewer_->Draw(nullptr, shore.get(), &frame, &error));
  EXPECT_NE(error.find("cannot draw the frame"), std::string::npos) << error;
  EXPECT_NE(error.find("(error "), std::string::npos) << error;
  first->numVertices = vertices;
  // The world is left as it was: it draws again.
  EXPECT_TRUE(viewer_->Draw(nullptr, shore.get(), &frame, &error)) << error;
}

// ---------------------------------------------------------------------------------------------
// The viewer's pictures.

Picture pictureOf(const ViewerFrame& frame) { return PictureFromARGB(frame.argb.data(), frame.width, frame.height); }

// Software rasterisers may differ along edges.
const PictureTolerance kEdges = {8, 0.01, false};

struct Colour {
  double r, g, b;
};

Colour colourOf(uint32_t argb) {
  return {static_cast<double>(argb >> 16 & 0xFF), static_cast<double>(argb >> 8 & 0xFF),
          static_cast<double>(argb & 0xFF)};
}
Colour colourOf(const RGBA& c) {
  return {static_cast<double>(c.red), static_cast<double>(c.green), static_cast<double>(c.blue)};
}
Colour mix(const Colour& a, const Colour& b, double t) {
  return {a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t), a.b * t + b.b * (1 - t)};
}

::testing::AssertionResult near(uint32_t argb, const Colour& want, double tolerance) {
  const Colour got = colourOf(argb);
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel " << got.r << ", " << got.g << ", " << got.b << " is not near "
                                       << want.r << ", " << want.g << ", " << want.b;
}

// The share of the colour that a multiple of `material` leaves unexplained: small when the pixel
// is the material lit more or less brightly.
double unlike(const Colour& c, const RGBA& material) {
  const Colour m = colourOf(material);
  const double scale = (c.r * m.r + c.g * m.g + c.b * m.b) / (m.r * m.r + m.g * m.g + m.b * m.b);
  const double dr = c.r - scale * m.r, dg = c.g - scale * m.g, db = c.b - scale * m.b;
  return std::sqrt((dr * dr + dg * dg + db * db) / (c.r * c.r + c.g * c.g + c.b * c.b));
}

class ViewerPictureTest : public ModelViewerTest {
 protected:
  // Draws the clump and keeps what was drawn in frame_ (the clump destroyed).
  void drawClump(Clump* clump) {
    ASSERT_NE(clump, nullptr);
    std::string error;
    const bool drawn = viewer_->Draw(clump, nullptr, &frame_, &error);
    baclump_Destroy(clump);
    ASSERT_TRUE(drawn) << error;
  }
  uint32_t at(int x, int y) const { return frame_.argb[static_cast<size_t>(y) * frame_.width + x] & 0xFFFFFF; }

  ViewerFrame frame_;
};

// The model writer's cube read from its file with its texture: crate faces and a translucent
// top, prelit and lit, from above, in front and to the right.
TEST_F(ViewerPictureTest, TheCubeIsTexturedAndLit) {
  std::string error;
  drawClump(viewer_->ReadModel(folder_.file("cube.dff"), &error));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(MatchesGolden(pictureOf(frame_), "tools/modelviewer/cube.png", kEdges));
}

TEST_F(ViewerPictureTest, AnUnlitAtomicIsDrawnBlack) {
  drawClump(ModelwriterUnlitCube());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(MatchesGolden(pictureOf(frame_), "tools/modelviewer/unlit_cube.png", kEdges));
  // Black where the cube stands, the background around it, nothing between.
  EXPECT_EQ(at(kWidth / 2, kHeight / 2), 0u);
  size_t black = 0, other = 0;
  for (uint32_t p : frame_.argb) {
    if ((p & 0xFFFFFF) == 0) {
      ++black;
    } else if (p != VIEWER_BACKGROUND) {
      ++other;
    }
  }
  EXPECT_GT(black, frame_.argb.size() / 5);
  EXPECT_EQ(other, 0u);
}

// The board and the pane take the directional light by their turned normal and the ambient light,
// times their material colours; the pane (alpha 200) lets a fixed share of what lies behind it
// through, the board where it covers it and the background past its edge.
TEST_F(ViewerPictureTest, TheTranslucentPaneShowsTheBoardAndTheBackgroundThrough) {
  Clump* clump = ModelwriterPane();
  ASSERT_NE(clump, nullptr);
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(clump, [](Atomic* a, void* data) { *static_cast<Atomic**>(data) = a; return a; }, &atomic);
  ASSERT_NE(atomic, nullptr);
  const Geometry* geometry = atomic->geometry;
  ASSERT_EQ(geometry->matList.numMaterials, 2);
  RGBA board = geometry->matList.materials[0]->color;
  RGBA pane = geometry->matList.materials[1]->color;
  ASSERT_EQ(pane.alpha, 200);
  ASSERT_EQ(board.alpha, 255);
  // Both face the same way: the board's normal in the world.
  const V3d n = geometry->morphTarget[0].normals[0];
  const Matrix* m = baframe_GetLTM(atomic->object.frame);
  const V3d normal = {n.x * m->right.x + n.y * m->up.x + n.z * m->at.x,
                      n.x * m->right.y + n.y * m->up.y + n.z * m->at.y,
                      n.x * m->right.z + n.y * m->up.z + n.z * m->at.z};
  drawClump(clump);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(MatchesGolden(pictureOf(frame_), "tools/modelviewer/pane.png", kEdges));

  const V3d d = VIEWER_LIGHT_DIRECTION;
  const double length = std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
  const double facing = -(normal.x * d.x + normal.y * d.y + normal.z * d.z) / length;
  ASSERT_GT(facing, 0.2) << "the board faces the light";
  const RGBAReal& sun = VIEWER_DIRECTIONAL_COLOUR;
  const RGBAReal& sky = VIEWER_AMBIENT_COLOUR;
  const auto lit = [&](const RGBA& material) {
    return Colour{material.red * (sky.red + facing * sun.red), material.green * (sky.green + facing * sun.green),
                  material.blue * (sky.blue + facing * sun.blue)};
  };
  const Colour litBoard = lit(board);
  const Colour litPane = lit(pane);
  const Colour background = colourOf(VIEWER_BACKGROUND);
  const double alpha = pane.alpha / 255.0;
  struct Spot {
    const char* what;
    int x, y;
    Colour want;
  };
  const Spot spots[] = {
      {"background", 5, 5, background},
      {"board", 55, 55, litBoard},
      {"pane over the board", 80, 56, mix(litPane, litBoard, alpha)},
      {"pane over the background", 95, 56, mix(litPane, background, alpha)},
  };
  for (const Spot& s : spots) EXPECT_TRUE(near(at(s.x, s.y), s.want, 3)) << s.what;
}

TEST_F(ViewerPictureTest, TheShoresFourSectorsAreDrawnInTheirMaterials) {
  auto shore = owned(ModelwriterShore());
  ASSERT_NE(shore, nullptr);
  ASSERT_EQ(shore->matList.numMaterials, 4);
  RGBA materials[4];
  for (int i = 0; i < 4; ++i) materials[i] = shore->matList.materials[i]->color;
  std::string error;
  const bool drawn = viewer_->Draw(nullptr, shore.get(), &frame_, &error);
  shore.reset();
  ASSERT_TRUE(drawn) << error;
  EXPECT_TRUE(MatchesGolden(pictureOf(frame_), "tools/modelviewer/shore.png", kEdges));
  // A point inside each quadrant as the camera sees them: grass (-x, -z) near on the right, sand
  // (-x, +z) far on the right, reeds (+x, -z) near on the left, mud (+x, +z) far on the left.
  struct Spot {
    const char* what;
    int x, y;
    int material;
  };
  const Spot spots[] = {{"grass", 110, 68, 0}, {"sand", 86, 50, 1}, {"reeds", 66, 80, 2}, {"mud", 42, 58, 3}};
  for (const Spot& s : spots) {
    const Colour c = colourOf(at(s.x, s.y));
    for (int i = 0; i < 4; ++i) {
      if (i == s.material) {
        EXPECT_LT(unlike(c, materials[i]), 0.05) << s.what;
      } else {
        EXPECT_GT(unlike(c, materials[i]), 0.07) << s.what << " looks like material " << i;
      }
    }
  }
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

// The program as shipped, run on the model writer's models in a folder of their own.
class ModelViewerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareGLForTests());
    ASSERT_FALSE(folder.path.empty());
    ModelwriterEngine engine;
    ASSERT_TRUE(engine.ok);
    std::string error;
    ASSERT_TRUE(ModelwriterWriteAll(folder.path, error)) << error;
  }

  ModelFolder folder;
};

// The program draws the cube the library draws.
TEST_F(ModelViewerProgram, WritesTheCubesGoldenPicture) {
  ASSERT_EQ(runViewer({folder.file("cube.dff"), folder.file("cube.png"), std::to_string(kWidth),
                       std::to_string(kHeight)}),
            0);
  Picture picture;
  ASSERT_TRUE(ReadPng(folder.file("cube.png"), &picture));
  EXPECT_TRUE(MatchesGolden(picture, "tools/modelviewer/cube.png", kEdges));
}

TEST_F(ModelViewerProgram, RefusesABrokenModelAndAPlaceItCannotWrite) {
  const std::vector<uint8_t> cube = readBytes(folder.file("cube.dff"));
  writeBytes(folder.file("cut.dff"), {cube.begin(), cube.begin() + 40});
  EXPECT_EQ(runViewer({folder.file("cut.dff"), folder.file("cut.png")}), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.file("cut.png")));
  EXPECT_EQ(runViewer({folder.file("cube.dff"), "/nonexistent/folder/cube.png"}), 1);
  EXPECT_EQ(runViewer({folder.file("missing.dff"), folder.file("missing.png")}), 1);
}

}  // namespace
