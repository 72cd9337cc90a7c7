// The golden-picture helper the picture tests share: PNG round trips and the comparison's rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "picture.h"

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
  void SetUp() override { golden = "/tmp/tidewake-picture-" + std::to_string(getpid()) + "-golden.png"; }
  void TearDown() override { std::remove(golden.c_str()); }
  std::string golden;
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

}  // namespace
