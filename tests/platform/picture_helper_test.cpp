// The golden-picture helper the picture tests share: PNG round trips and the comparison's rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "picture.h"
#include "temp_folder.h"

namespace {

Picture Gradient(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 37 % 256) << 16 | static_cast<uint32_t>(y * 53 % 256) << 8 |
                       static_cast<uint32_t>((x * y) % 256));
    }
  }
  return PictureFromARGB(pixels.data(), width, height);
}

class PictureHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("tidewake-picture");
    ASSERT_FALSE(folder.empty());
    golden = folder + "/golden.png";
  }
  void TearDown() override {
    std::remove(golden.c_str());
    rmdir(folder.c_str());
  }
  std::string folder, golden;
};

TEST_F(PictureHelper, APngReadsBackEqual) {
  const Picture written = Gradient(13, 7);
  ASSERT_TRUE(WritePng(golden, written));
  Picture read;
  ASSERT_TRUE(ReadPng(golden, &read));
  EXPECT_EQ(read.width, 13);
  EXPECT_EQ(read.height, 7);
  EXPECT_EQ(read.rgba, written.rgba);
  EXPECT_EQ(read.At(12, 6), written.At(12, 6));
}

TEST_F(PictureHelper, ComparesWithinTheTolerance) {
  const Picture base = Gradient(10, 10);
  ASSERT_TRUE(WritePng(golden, base));
  struct Case {
    int change;              // added to the green channel of pixel (3, 4)
    int pixels;              // of that many pixels along row 4
    PictureTolerance tolerance;
    bool matches;
  } cases[] = {
      {0, 1, {}, true},
      {2, 1, {}, true},
      {3, 1, {}, false},
      {3, 1, {3, 0.0, false}, true},
      {40, 1, {2, 0.01, false}, true},   // one pixel of 100 is 1 %
      {40, 2, {2, 0.01, false}, false},  // two are not
  };
  for (const Case& c : cases) {
    Picture changed = base;
    for (int i = 0; i < c.pixels; ++i) {
      uint8_t& green = changed.rgba[(4 * 10 + 3 + i) * 4 + 1];
      green = static_cast<uint8_t>(green < 128 ? green + c.change : green - c.change);
    }
    EXPECT_EQ(static_cast<bool>(MatchesGolden(changed, golden, c.tolerance)), c.matches)
        << "change " << c.change << " on " << c.pixels << " pixels";
  }
}

TEST_F(PictureHelper, ASizeOrAMissingGoldenFails) {
  ASSERT_TRUE(WritePng(golden, Gradient(10, 10)));
  EXPECT_FALSE(MatchesGolden(Gradient(10, 9), golden));
  EXPECT_FALSE(MatchesGolden(Gradient(10, 10), golden + ".missing.png"));
}

TEST_F(PictureHelper, AlphaCountsOnlyWhenAsked) {
  Picture base = Gradient(4, 4);
  ASSERT_TRUE(WritePng(golden, base));
  base.rgba[3] = 0;
  EXPECT_TRUE(MatchesGolden(base, golden));
  EXPECT_FALSE(MatchesGolden(base, golden, {2, 0.0, true}));
}

// A copy of a committed golden with one region changed: the comparison fails, says how much
// differs and where it kept the shot and the difference picture (the build's "pictures" folder);
// the shot is the changed copy, and the difference marks exactly the region red over the dimmed
// golden. A share of differing pixels that covers the region lets it pass, and a passing
// comparison keeps nothing.
TEST_F(PictureHelper, AChangedRegionOfAGoldensCopyFailsAndKeepsTheShotAndTheDifference) {
  Picture original;
  ASSERT_TRUE(ReadPng(GoldenPath("toolbox/golden/text_wrapped_panel.png"), &original));
  ASSERT_EQ(original.width * original.height, 300 * 150);
  ASSERT_TRUE(WritePng(golden, original));
  const int left = 40, top = 30, right = 72, bottom = 50;  // 32 x 20 = 640 pixels, 1.42 %
  const auto inRegion = [&](int x, int y) { return x >= left && x < right && y >= top && y < bottom; };
  Picture changed = original;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      for (int c = 0; c < 3; ++c) changed.rgba[(static_cast<size_t>(y) * changed.width + x) * 4 + c] ^= 0x80;

  const ::testing::AssertionResult result = MatchesGolden(changed, golden);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("640 of 45000 pixels"), std::string::npos) << message;
  const size_t see = message.rfind("; see "), join = message.rfind(" and ");
  ASSERT_TRUE(see != std::string::npos && join != std::string::npos && join > see) << message;
  const std::string shotPath = message.substr(see + 6, join - see - 6), differencePath = message.substr(join + 5);
  for (const std::string& kept : {shotPath, differencePath})
    EXPECT_EQ(kept.rfind(PictureOutputPath(""), 0), 0u) << kept << " is not in the pictures folder";

  Picture shot, difference;
  ASSERT_TRUE(ReadPng(shotPath, &shot)) << shotPath;
  EXPECT_EQ(shot.rgba, changed.rgba) << "the kept shot is not the compared picture";
  ASSERT_TRUE(ReadPng(differencePath, &difference)) << differencePath;
  ASSERT_EQ(difference.width, original.width);
  ASSERT_EQ(difference.height, original.height);
  int wrong = 0;
  for (int y = 0; y < original.height; ++y) {
    for (int x = 0; x < original.width; ++x) {
      const uint32_t was = original.At(x, y);
      const uint32_t dimmed =
          0xFF000000u | ((was >> 16 & 0xFF) / 4) << 16 | ((was >> 8 & 0xFF) / 4) << 8 | (was & 0xFF) / 4;
      wrong += difference.At(x, y) != (inRegion(x, y) ? 0xFFFF0000u : dimmed) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of " << differencePath << " that neither mark the region nor dim the golden";

  std::filesystem::remove(shotPath);
  std::filesystem::remove(differencePath);
  EXPECT_FALSE(MatchesGolden(changed, golden, {2, 0.014, false}));
  std::filesystem::remove(shotPath);
  std::filesystem::remove(differencePath);
  EXPECT_TRUE(MatchesGolden(changed, golden, {2, 0.015, false}));
  EXPECT_FALSE(std::filesystem::exists(shotPath));
  EXPECT_FALSE(std::filesystem::exists(differencePath));
}

}  // namespace
