// The data set's pictures of the bars and overlays (tools/gamedata/controlsart.h): written as
// ".tbb" tables and read back through the Toolbox's bitmap tables; the lake map's mask agrees
// with the lake map's own transform over the builder's ground; the compass strip and a lake's map
// against golden pictures.
#include "tools/gamedata/controlsart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolbox/files_fixture.h"
#include "game/screens/lakemap.h"
#include "picture.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"

namespace {

// A lake of the map's size: water in an ellipse off the centre, 8 units deep at its middle.
LakeBuildParams ArtMapLake() {
  LakeBuildParams p;
  p.name = "ArtMap";
  p.blocksAcross = 16;
  p.blocksDown = 12;
  p.cells = 16;
  p.cellSize = 65.0f;
  p.height = [](float x, float z) {
    const float dx = (x - 6000.0f) / 5000.0f, dz = (z - 5000.0f) / 3500.0f;
    return 4.0f + 12.0f * std::sqrt(dx * dx + dz * dz);
  };
  return p;
}

Picture ArtPicture(const TBImageRecord& im) {
  return PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 3);
}

class ControlsArtTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    TBInstallBitmapLoaders();
  }
  // Writes the frames and opens the table read back; null (and a failure) when it cannot.
  TBBitmapTable* WriteAndOpen(const std::string& name, const std::vector<ArtFrame>& frames) {
    std::string error;
    EXPECT_TRUE(WriteArtTable(Posix(name), frames, error)) << error;
    TBBitmapTable* table = TBBitmapTable::Open(name.c_str(), TBTABLE_LOAD_ALL);
    EXPECT_NE(table, nullptr) << name;
    return table;
  }
};

TEST_F(ControlsArtTest, EachTableReadsBackWithItsFramesSizesAndPixels) {
  const struct {
    const char* name;
    std::vector<ArtFrame> frames;
  } tables[] = {{"SimControlSub1.tbb", CompassStripFrames(200, 24)},
                {"DSFish.tbb", SounderFishFrames()},
                {"DSRedDot.tbb", SounderLampFrames()}};
  for (const auto& t : tables) {
    ASSERT_FALSE(t.frames.empty()) << t.name;
    TBBitmapTable* table = WriteAndOpen(t.name, t.frames);
    if (table == nullptr) continue;
    ASSERT_EQ(table->GetFrameCount(), t.frames.size()) << t.name;
    for (uint32_t n = 0; n < t.frames.size(); ++n) {
      const ArtFrame& f = t.frames[n];
      const TBImageRecord* im = table->LoadImages(static_cast<int32_t>(n));
      ASSERT_NE(im, nullptr) << t.name << " frame " << n;
      ASSERT_EQ(im->width, f.width);
      ASSERT_EQ(im->height, f.height);
      // The middle pixel, red first in the Toolbox's 888 as in the frame.
      const size_t at = (static_cast<size_t>(f.height / 2) * f.width + f.width / 2) * 3;
      const uint8_t* p = im->pixels + static_cast<size_t>(f.height / 2) * im->pitch + static_cast<size_t>(f.width / 2) * 3;
      EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(&f.rgb[at], &f.rgb[at] + 3)) << t.name << " " << n;
      WritePng(PictureOutputPath(std::string("controlsart_") + t.name + std::to_string(n) + ".png"), ArtPicture(*im));
    }
    table->Remove();
  }
}

TEST_F(ControlsArtTest, TheLampIsRedWhenLitAndDarkOtherwiseAndFishSizesShrinkBySize) {
  const std::vector<ArtFrame> lamp = SounderLampFrames();
  ASSERT_EQ(lamp.size(), 2u);
  const size_t middle = (7 * 14 + 7) * 3;
  EXPECT_GT(lamp[0].rgb[middle], 200);
  EXPECT_LT(lamp[1].rgb[middle], 120);
  const std::vector<ArtFrame> fish = SounderFishFrames();
  ASSERT_EQ(fish.size(), 6u);
  for (int kind = 0; kind < 2; ++kind) {
    EXPECT_GT(fish[kind * 3].width, fish[kind * 3 + 1].width);
    EXPECT_GT(fish[kind * 3 + 1].width, fish[kind * 3 + 2].width);
  }
}

TEST_F(ControlsArtTest, TheMaskMarksWaterWhereTheMapsTransformMeetsTheLakesWater) {
  const LakeBuildParams lake = ArtMapLake();
  TBBitmapTable* mask = WriteAndOpen("LakeMask.tbb", {LakeMaskFrame(lake)});
  ASSERT_NE(mask, nullptr);
  const TBImageRecord* im = mask->LoadImages(0);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->width, 640);
  EXPECT_EQ(im->height, 480);
  int water = 0, land = 0;
  for (int32_t v = 0; v < 480; v += 7)
    for (int32_t u = 0; u < 640; u += 7) {
      float x = 0.0f, z = 0.0f;
      const bool inside = LakeMapToWorld(0, 0, u, v, &x, &z);
      const bool wet = inside && x <= 16 * 16 * 65.0f && z <= 12 * 16 * 65.0f && LakeGroundHeight(lake, x, z) < lake.waterLevel;
      EXPECT_EQ(LakeMapIsWater(im, u, v), wet) << "at " << u << ", " << v;
      (wet ? water : land)++;
    }
  EXPECT_GT(water, 500);
  EXPECT_GT(land, 500);
  // The lake's middle, through the other transform, lies on water.
  int32_t u = 0, v = 0;
  LakeMapFromWorld(6000.0f, 5000.0f, &u, &v);
  EXPECT_TRUE(LakeMapIsWater(im, u, v));
  mask->Remove();
}

TEST_F(ControlsArtTest, TheCompassStripAndALakesMapMatchTheirGoldens) {
  TBBitmapTable* strip = WriteAndOpen("SimControlSub1.tbb", CompassStripFrames(200, 24));
  TBBitmapTable* map = WriteAndOpen("LakeMap.tbb", {LakeMapFrame(ArtMapLake())});
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(MatchesGolden(ArtPicture(*strip->LoadImages(0)), "game/screens/golden/compass_strip.png"));
  EXPECT_TRUE(MatchesGolden(ArtPicture(*strip->LoadImages(2)), "game/screens/golden/compass_strip_lit.png"));
  EXPECT_TRUE(MatchesGolden(ArtPicture(*map->LoadImages(0)), "game/screens/golden/lake_map.png"));
  strip->Remove();
  map->Remove();
}

TEST_F(ControlsArtTest, AFrameOfTheWrongSizeIsRefused) {
  ArtFrame bad;
  bad.width = 4;
  bad.height = 4;
  bad.rgb.resize(10);
  std::string error;
  EXPECT_FALSE(WriteArtTable(Posix("bad.tbb"), {bad}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
