// The movie generator's JPEG writer: the bytes it writes for a drawn picture.
#include "tools/avigen/jpeg.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "toolbox/tbdetmath.h"

namespace {

// A 48 x 24 picture as the data set draws them: a sky graded downwards (blocks whose rows are
// each one colour, in all three planes), a sun's rim and swells across the lower half (blocks
// that change along their rows), a block of one colour and one graded across, whose rows change
// at every pixel.
std::vector<uint8_t> DrawnPicture() {
  constexpr int kWidth = 48, kHeight = 24;
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(y * kWidth + x) * 3];
      const bool sun = (x - 36) * (x - 36) + (y - 6) * (y - 6) < 25;
      const bool swell = y >= 12 && (x + 2 * y) % 7 < 2;
      const bool still = x < 8 && y >= 16;
      const bool across = x >= 40 && y >= 16;
      p[0] = static_cast<uint8_t>(across ? 60 + 9 * (x - 40) : still ? 40 : sun ? 242 : swell ? 180 : 120 + 4 * y);
      p[1] = static_cast<uint8_t>(still ? 90 : sun ? 193 : swell ? 200 : 176 + 2 * y);
      p[2] = static_cast<uint8_t>(still ? 60 : sun ? 78 : swell ? 230 : 214 + y);
    }
  return rgb;
}

// The digest of the bytes the full transform of every block gave, before blocks of flat rows took
// their shorter road: that road must write the same file.
TEST(AvigenJpeg, ADrawnPictureEncodesToTheBytesOfTheFullTransform) {
  const struct {
    int quality;
    uint32_t digest;
  } cases[] = {{80, 1517751442u}, {30, 518547693u}, {100, 557260585u}};
  for (const auto& c : cases) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(AvigenEncodeJpeg(DrawnPicture(), 48, 24, c.quality, jpeg));
    const uint32_t digest = detmath::NameHash32(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
    EXPECT_EQ(digest, c.digest) << "quality " << c.quality << ", " << jpeg.size() << " bytes";
  }
}

}  // namespace
