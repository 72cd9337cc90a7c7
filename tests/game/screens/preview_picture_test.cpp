// The 3D pictures of the catch dialog, the livewell and the tacklebox, drawn by the engine as the
// game starts it into 8888 buffers and compared with golden pictures: the model writer's fish as
// the species models, its cube as a lure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "facet/core/baimage.h"
#include "game/screens/livewell.h"
#include "game/screens/modelpreview.h"
#include "game/screens/tacklebox.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "game/world/shape_fixture.h"
#include "picture.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

class PreviewPictureTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    for (int32_t species : {SPECIES_LARGEMOUTH_BASS, SPECIES_NORTHERN_PIKE}) {
      const SpeciesModel* model = GetSpeciesModel(species, 0);
      ASSERT_NE(model, nullptr);
      const char* texture = GetFamilyTextureName(GetSpeciesFamily(species));
      std::string error;
      ASSERT_TRUE(ModelwriterWriteFish(folder + "/models", model->file, texture, error)) << error;
      ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/" + texture + ".png", {60, 110, 50, 255},
                                              {230, 225, 190, 255}));
      if (const char* variant = GetSpeciesTextureVariant(species)) {
        ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/" + variant + ".png", {90, 100, 40, 255},
                                                {240, 240, 210, 255}));
      }
    }
    baimage_SetPath("./models/textures/");
    TakeReports();
  }

  // Draws the shape at the turn and time into a buffer of the size; the picture.
  Picture Draw(Shape* shape, const PreviewPlacement& placement, int width, int height, float angle, float time) {
    TBBuffer buffer(width, height, TBPF_8888, true);
    ModelPreview preview(scene->world);
    preview.angle = angle;
    preview.animationTime = time;
    EXPECT_TRUE(preview.Render(shape, placement, buffer, TBRect{0, 0, width, height}));
    return Shot(buffer);
  }
  static Picture Shot(const TBBuffer& buffer) {
    const int width = buffer.image.width, height = buffer.image.height;
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = buffer.image.pixels + static_cast<size_t>(y) * buffer.image.pitch;
      rows.insert(rows.end(), row, row + 4 * width);
    }
    return PictureFromRGBA(rows.data(), width, height);
  }
};

// The model shows whole: the border is background, the middle is not.
void ExpectFramed(const Picture& shot) {
  auto at = [&](int x, int y) { return &shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4]; };
  int lit = 0;
  for (int x = 0; x < shot.width; ++x)
    for (int y : {0, shot.height - 1}) lit += at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x : {0, shot.width - 1}) lit += at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 0;
  EXPECT_EQ(lit, 0) << "the model reaches the picture's edge";
  const uint8_t* middle = at(shot.width / 2, shot.height / 2);
  EXPECT_GT(middle[0] + middle[1] + middle[2], 0) << "nothing in the middle";
}

const PictureTolerance kPreviewTolerance{8, 0.01, false};

TEST_F(PreviewPictureTest, TheCatchDialogsFishTurnsWholeInItsView) {
  std::unique_ptr<Shape> fish(CreateSpeciesShape(SPECIES_LARGEMOUTH_BASS));
  ASSERT_NE(fish, nullptr);
  ASSERT_NE(fish->clump, nullptr);
  const Picture shot = Draw(fish.get(), SpeciesPreviewPlacement(SPECIES_LARGEMOUTH_BASS), 200, 110, 20.0f, 0.3f);
  ExpectFramed(shot);
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/catch_preview.png", kPreviewTolerance));
}

TEST_F(PreviewPictureTest, TheLivewellsFishTurnsWholeInItsView) {
  std::unique_ptr<Shape> fish(CreateSpeciesShape(SPECIES_NORTHERN_PIKE));
  ASSERT_NE(fish, nullptr);
  const Picture shot = Draw(fish.get(), SpeciesPreviewPlacement(SPECIES_NORTHERN_PIKE), 120, 90, 200.0f, 0.7f);
  ExpectFramed(shot);
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/livewell_preview.png", kPreviewTolerance));
}

// A saved game is loaded from the trip screen before any lake has pointed the engine's image path
// at the texture folder; the livewell's fish read from it still wear their species' picture.
TEST_F(PreviewPictureTest, ASavedGamesLivewellFishIsDressedBeforeALakeIsLoaded) {
  const int32_t striper = 8;  // hybrid striper: no variant, its model's own picture
  const SpeciesModel* model = GetSpeciesModel(striper, 0);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(GetSpeciesTextureVariant(striper), nullptr);
  const char* texture = GetFamilyTextureName(GetSpeciesFamily(striper));
  std::string error;
  ASSERT_TRUE(ModelwriterWriteFish(folder + "/models", model->file, texture, error)) << error;
  ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/" + texture + ".png", {50, 90, 120, 255},
                                          {235, 230, 200, 255}));
  const PreviewPlacement placement = SpeciesPreviewPlacement(striper);

  baimage_SetPath("");  // the program's path before a lake
  CatchRecord record{};
  record.Assign(Point3F{12.5f, -3.0f, 40.25f}, 1.8125f, striper);
  RefillLivewell({record});
  EXPECT_STREQ(baimage_GetPath(), "");  // put back for whoever reads next
  const LivewellFish* kept = GetLivewellFish(0);
  ASSERT_NE(kept, nullptr);
  const Picture loaded = Draw(kept->model, placement, 120, 90, 200.0f, 0.7f);
  ClearLivewell();
  WritePng(PictureOutputPath("livewell_loaded_fish.png"), loaded);
  // The fish as caught on the lake, where the image path is the texture folder.
  baimage_SetPath("./models/textures/");
  std::unique_ptr<Shape> caught(CreateSpeciesShape(striper));
  ASSERT_NE(caught, nullptr);
  const Picture atTheLake = Draw(caught.get(), placement, 120, 90, 200.0f, 0.7f);
  WritePng(PictureOutputPath("livewell_caught_fish.png"), atTheLake);

  ExpectFramed(loaded);
  // The picture's blue back shows; a fish without its texture is one flat white.
  int blue = 0;
  for (size_t i = 0; i + 3 < loaded.rgba.size(); i += 4)
    blue += loaded.rgba[i + 2] > loaded.rgba[i] + 30;
  EXPECT_GT(blue, 50) << "the kept fish shows no texture";
  // And it is drawn as the fish caught on the lake.
  ASSERT_EQ(loaded.rgba.size(), atTheLake.rgba.size());
  int differing = 0;
  for (size_t i = 0; i < loaded.rgba.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(loaded.rgba[i + c] - atTheLake.rgba[i + c]) > kPreviewTolerance.channel) {
        ++differing;
        break;
      }
  EXPECT_EQ(differing, 0) << "the kept fish differs from the caught one";
}

TEST_F(PreviewPictureTest, TheTackleboxsLureTurnsWholeInItsView) {
  auto lure = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(lure->clump, nullptr);
  const Picture shot = Draw(lure.get(), TackleboxPreviewPlacement(), 110, 85, 35.0f, 0.0f);
  ExpectFramed(shot);
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/tacklebox_preview.png", kPreviewTolerance));
}

// The whole tacklebox preview: the data set's backdrop, the angler's rod lying still across it and
// the lure turning in front.
TEST_F(PreviewPictureTest, TheTackleboxShowsTheRodAndTheLureOverItsBackdrop) {
  std::string error;
  ASSERT_TRUE(ModelwriterWriteModel(folder, modelwriterAnglerModels[4], error)) << error;
  ASSERT_STREQ(modelwriterAnglerModels[4].file, "FishingPole.dff");
  ASSERT_TRUE(WriteCatchMember("Tacklebox.tbb", Path("Tacklebox.tbb"), error)) << error;
  auto rod = std::make_unique<Shape>("FishingPole.dff");
  auto lure = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(rod->clump, nullptr);
  ASSERT_NE(lure->clump, nullptr);
  TBBitmapTable* art = TBBitmapTable::Open("Tacklebox.tbb", TBTABLE_LOAD_ALL);
  ASSERT_NE(art, nullptr);
  const int w = kTackleboxBackdropWidth, h = kTackleboxBackdropHeight;
  auto paint = [&](Shape* withRod, Shape* withLure, TBBitmapTable* backdrop) {
    TBBuffer buffer(w, h, TBPF_8888, true);
    ModelPreview preview(scene->world);
    preview.angle = 35.0f;
    PaintTackleboxPreview(preview, backdrop, withRod, withLure, buffer);
    return Shot(buffer);
  };
  const Picture shot = paint(rod.get(), lure.get(), art);
  const Picture lureOnly = paint(nullptr, lure.get(), art);
  const Picture bare = paint(nullptr, nullptr, nullptr);
  art->Remove();
  auto at = [](const Picture& p, int x, int y) { return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]; };
  // Where no model covers it the backdrop shows as written.
  const std::vector<uint8_t> backdrop = TackleboxBackdropPixels();
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{w - 3, h - 3}, std::pair{w / 2, h - 2}})
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(at(shot, x, y)[c], backdrop[(static_cast<size_t>(y) * w + x) * 3 + c], 2) << x << "," << y;
  // The lure in the middle, smaller than the view.
  const uint8_t* middle = at(shot, w / 2, h / 2);
  EXPECT_GT(middle[0], 120) << "no lure in the middle";
  int lurePixels = 0;
  for (size_t i = 0; i < lureOnly.rgba.size(); i += 4) lurePixels += lureOnly.rgba[i] > 120 && lureOnly.rgba[i + 2] > 120;
  EXPECT_GT(lurePixels, w * h / 20);
  EXPECT_LT(lurePixels, w * h / 2) << "the lure fills the view";
  // The rod lies under the lure.
  for (int y = h / 2 - 5; y < h / 2 + 5; ++y)
    for (int x = w / 2 - 5; x < w / 2 + 5; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(at(shot, x, y)[c], at(lureOnly, x, y)[c]);
  // The rod shows around the lure, lit (not black) and rising to the right: its pixels left of the
  // middle lie lower than those right of it.
  int rodLeft = 0, rodRight = 0;
  int64_t leftRows = 0, rightRows = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = at(shot, x, y);
      const uint8_t* q = at(lureOnly, x, y);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
      EXPECT_GT(p[0] + p[1] + p[2], 30) << "a black rod pixel at " << x << "," << y;
      if (x < w / 2) {
        ++rodLeft;
        leftRows += y;
      } else {
        ++rodRight;
        rightRows += y;
      }
    }
  ASSERT_GT(rodLeft, w / 8) << "no rod left of the lure";
  ASSERT_GT(rodRight, w / 8) << "no rod right of the lure";
  EXPECT_GT(leftRows / rodLeft, rightRows / rodRight) << "the rod does not rise to the right";
  // Without art or models the picture is black.
  for (size_t i = 0; i < bare.rgba.size(); i += 4) ASSERT_EQ(bare.rgba[i] + bare.rgba[i + 1] + bare.rgba[i + 2], 0);
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/tacklebox_whole_preview.png", kPreviewTolerance));
}

TEST_F(PreviewPictureTest, NothingIsDrawnOutsideTheBufferOrWithoutAModel) {
  auto lure = std::make_unique<Shape>("cube.dff");
  TBBuffer buffer(64, 64, TBPF_8888, true);
  for (int y = 0; y < 64; ++y) std::memset(buffer.image.pixels + static_cast<size_t>(y) * buffer.image.pitch, 0x11, 256);
  ModelPreview preview(scene->world);
  EXPECT_FALSE(preview.Render(nullptr, TackleboxPreviewPlacement(), buffer, TBRect{0, 0, 64, 64}));
  EXPECT_FALSE(preview.Render(lure.get(), TackleboxPreviewPlacement(), buffer, TBRect{10, 10, 64, 64}));
  EXPECT_FALSE(preview.Render(lure.get(), TackleboxPreviewPlacement(), buffer, TBRect{-1, 0, 8, 8}));
  EXPECT_TRUE(preview.Render(lure.get(), TackleboxPreviewPlacement(), buffer, TBRect{16, 16, 32, 32}));
  // Outside the area the buffer is untouched.
  EXPECT_EQ(buffer.image.pixels[0], 0x11);
  EXPECT_EQ(buffer.image.pixels[15 * buffer.image.pitch + 15 * 4 + 3], 0x11);
  EXPECT_EQ(buffer.image.pixels[16 * buffer.image.pitch + 16 * 4 + 3], 255);
}

}  // namespace

