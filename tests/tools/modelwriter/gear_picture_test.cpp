// The data set's models as a player sees them, drawn by the model viewer from their files with
// their drawn textures: a pike in its family's markings, a panfish, a deep-diving crankbait in a
// stock colour, the angler in his skin, the spinning reel and the boat. Compared with golden
// pictures; each shows something besides the background.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "picture.h"
#include "platform/gl_test_setup.h"
#include "tools/modelviewer/modelviewer.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"
#include "temp_folder.h"

namespace {

constexpr int kGearWidth = 160;
constexpr int kGearHeight = 120;

class GearPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareGLForTests());
    folder_ = MakeTempFolder("tidewake_gear");
    ASSERT_FALSE(folder_.empty());
    viewer_ = std::make_unique<ModelViewer>(kGearWidth, kGearHeight);
    ASSERT_TRUE(viewer_->ok()) << viewer_->error();
  }
  void TearDown() override {
    viewer_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // The picture under its file name beside the models, where the viewer finds textures.
  void WriteTexture(Image* image, const std::string& file) {
    ASSERT_NE(image, nullptr);
    const std::string path = folder_ + "/" + file;
    const bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
    const bool written = (png ? rtpng_ImageWrite(image, path.c_str()) : rtbmp_ImageWrite(image, path.c_str())) != nullptr;
    baimage_Destroy(image);
    ASSERT_TRUE(written) << path;
  }
  // Writes the clump as the model file, reads it back with its textures and matches the golden.
  void Shows(Clump* clump, const std::string& golden) {
    std::string error;
    const std::string path = folder_ + "/model.dff";
    ASSERT_TRUE(modelwriter::WriteClumpFile(clump, path, error)) << error;
    Clump* read = viewer_->ReadModel(path, &error);
    ASSERT_NE(read, nullptr) << error;
    ViewerFrame frame;
    const bool drawn = viewer_->Draw(read, nullptr, &frame, &error);
    baclump_Destroy(read);
    ASSERT_TRUE(drawn) << error;
    size_t shown = 0;
    for (uint32_t p : frame.argb) shown += p != VIEWER_BACKGROUND;
    EXPECT_GT(shown, frame.argb.size() / 50) << "hardly anything drawn";
    EXPECT_TRUE(MatchesGolden(PictureFromARGB(frame.argb.data(), frame.width, frame.height),
                              "tools/modelwriter/" + golden, {8, 0.01, false}));
  }

  std::string folder_;
  std::unique_ptr<ModelViewer> viewer_;
};

}  // namespace

TEST_F(GearPictureTest, APikeInItsFamilysMarkings) {
  WriteTexture(ModelwriterFishLookImage({{60, 85, 45, 255}, {225, 225, 180, 255}, {200, 210, 150, 255}, FISH_MARKS_PALE_SPOTS}, 7),
          "nthrnpke.png");
  ASSERT_FALSE(HasFatalFailure());
  Shows(ModelwriterFishOfShape(modelwriterFishShapes[1], "nthrnpke"), "pike.png");
}

TEST_F(GearPictureTest, ABarredPanfish) {
  WriteTexture(ModelwriterFishLookImage({{60, 80, 90, 255}, {230, 170, 70, 255}, {30, 40, 60, 255}, FISH_MARKS_BARS}, 11),
          "bluegill.png");
  ASSERT_FALSE(HasFatalFailure());
  Shows(ModelwriterFishOfShape(modelwriterFishShapes[2], "bluegill"), "panfish.png");
}

TEST_F(GearPictureTest, ADeepDivingCrankbaitInAStockColour) {
  WriteTexture(ModelwriterLureImage({200, 230, 40, 255}, {240, 120, 30, 255}, 3), "crankdd.bmp");
  WriteTexture(ModelwriterLureImage({230, 230, 230, 255}, {200, 200, 200, 255}, 4), "crankddlip.bmp");
  ASSERT_FALSE(HasFatalFailure());
  Shows(ModelwriterLureOf(LURE_KIND_CRANK_DEEP, "crankdd", "crankddlip"), "crankbait.png");
}

TEST_F(GearPictureTest, TheAnglerInHisSkin) {
  WriteTexture(ModelwriterSkinImage(false), "Fisherman.bmp");
  ASSERT_FALSE(HasFatalFailure());
  Shows(ModelwriterFigureShape(false), "fisherman.png");
}

TEST_F(GearPictureTest, TheSpinningReel) {
  WriteTexture(ModelwriterGearSheetImage(GEAR_SHEET_SPIN), "SpinSheet.bmp");
  WriteTexture(ModelwriterGearSheetImage(GEAR_SHEET_POLE_BASE), "PoleBase.bmp");
  ASSERT_FALSE(HasFatalFailure());
  Shows(ModelwriterReelShape(false), "spin_reel.png");
}

TEST_F(GearPictureTest, TheBoat) { Shows(ModelwriterHull(false), "boat.png"); }
