// Picture tests: what a test drew, read back, compared with a golden PNG kept in the repo.
//
//   Picture shot = PictureFromARGB(pixels.data(), width, height);
//   EXPECT_TRUE(MatchesGolden(shot, "facet/golden/first_frame.png"));
//
// Golden names are paths under tests/. On a mismatch the actual picture and a difference picture
// (differing pixels red over a dimmed copy of the golden one) are written under the build's
// "pictures" folder, named after the golden file. With TIDEWAKE_UPDATE_GOLDEN=1 in the environment
// the golden files are rewritten from what the tests draw (then look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Red, green, blue, alpha bytes, rows top first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  uint32_t At(int x, int y) const;  // 0xAARRGGBB
};

// From 32-bit pixels 0xAARRGGBB (A8R8G8B8 as a read-back gives them), rows top first; a pitch of 0
// means rows of width pixels.
Picture PictureFromARGB(const uint32_t* pixels, int width, int height, int pitchInPixels = 0);
// From bytes red, green, blue, alpha.
Picture PictureFromRGBA(const uint8_t* bytes, int width, int height);
// From rows `pitch` bytes apart of pixels `bytesPerPixel` wide whose first three bytes are red,
// green and blue (the Toolbox's 24- and 32-bit images), made opaque.
Picture PictureFromOpaqueRGB(const uint8_t* pixels, int width, int height, int pitch, int bytesPerPixel);

bool ReadPng(const std::string& path, Picture* picture);
bool WritePng(const std::string& path, const Picture& picture);

struct PictureTolerance {
  int channel = 2;              // largest difference of one channel that still counts as equal
  double differingShare = 0.0;  // share of pixels allowed to differ beyond it (0.001 = 0.1 %)
  bool compareAlpha = false;    // read-backs of opaque targets carry no meaningful alpha
};

// Compares with tests/<golden> (or an absolute path); see the top of this file.
::testing::AssertionResult MatchesGolden(const Picture& actual, const std::string& golden,
                                         PictureTolerance tolerance = {});

// Where a test may write pictures to look at (the build's "pictures" folder).
std::string PictureOutputPath(const std::string& name);
// Where the golden file `golden` lies: tests/<golden>, or the path itself when absolute.
std::string GoldenPath(const std::string& golden);
