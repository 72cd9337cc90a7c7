/*
 * Tests the palette quantiser's full cycle: images are added with a weight, a palette is built,
 * and pixels are then matched back to palette indices. The fixture initialises one quantiser per
 * test and tears it down before destroying every image kept for the test. Each test checks a part
 * of that cycle: how entries are ordered, mean colours, how many entries are made, palettised
 * input, packed 4-bit output, and colours that were never added.
 */
#include "facet/core/palquant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/engine_fixture.h"

namespace {

// Builds a 32-bit image from tightly packed RGBA bytes. It copies 4 × width bytes per row into the
// image's own stride, so rgba must hold at least 4 × width × height bytes. EXPECT is used rather
// than ASSERT because gtest's ASSERT can only be used in a function that returns void.
Image* QuantSource32(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  Image* image = baimage_Create(width, height, 32);
  EXPECT_NE(baimage_AllocatePixels(image), nullptr);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image->pixels + y * image->stride, rgba.data() + 4 * width * y, 4 * width);
  }
  return image;
}

class PalQuantTest : public EngineTest {
 protected:
  // The quantiser must initialise to 1 before any test body runs. ASSERT stops the test if it does
  // not.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(palquant_Init(&quantiser), 1);
  }
  void TearDown() override {
    // The quantiser is terminated before the images it was fed are destroyed.
    palquant_Term(&quantiser);
    for (Image* image : images) baimage_Destroy(image);
    EngineTest::TearDown();
  }
  // Registers an image so that TearDown destroys it. It returns the same pointer so that creation
  // and registration fit in one expression.
  Image* Keep(Image* image) {
    images.push_back(image);
    return image;
  }
  std::vector<uint8_t> Match(const Image* image) {
    // The 0xEE fill makes any index that palquant_MatchImage leaves unwritten show up in the
    // comparison. The call passes the width as the row stride, 8 bits per index and 0 for the
    // fourth argument.
    std::vector<uint8_t> indices(static_cast<size_t>(image->width) * image->height, 0xEE);
    palquant_MatchImage(indices.data(), image->width, 8, 0, &quantiser, image);
    return indices;
  }
  PalQuantiser quantiser = {};
  std::vector<Image*> images;
  // Room for 256 entries of 4 bytes each.
  uint8_t palette[1024] = {};
};

TEST_F(PalQuantTest, ASingleColourGetsExactlyThatEntry) {
  Image* image = Keep(QuantSource32(2, 2, std::vector<uint8_t>{200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255,
                                                        200, 100, 50, 255}));
  palquant_AddImage(&quantiser, image, 1.0f);
  // Filling with 0x77 first shows that palquant_MakePalette writes zeros over every entry it does
  // not use, instead of leaving them alone.
  std::memset(palette, 0x77, sizeof palette);
  EXPECT_EQ(palquant_MakePalette(palette, 256, &quantiser), 1);
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 4), (std::vector<uint8_t>{200, 100, 50, 255}));
  // Entries 1 to 255 (bytes 4 to 1023) must all be zero.
  for (int i = 4; i < 1024; ++i) ASSERT_EQ(palette[i], 0) << i;
  EXPECT_EQ(Match(image), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(PalQuantTest, ColoursOfOneCellShareTheirWeightedMean) {
  // They differ only in the low three bits of each channel.
  Image* image = Keep(QuantSource32(3, 1, {200, 100, 50, 255, 203, 101, 52, 250, 203, 101, 52, 250}));
  palquant_AddImage(&quantiser, image, 1.0f);
  // Red as a worked example: (200 + 203 + 203) / 3 = 202, and 202 × 255.9999 / 255 ≈ 202.79, which
  // truncates to 202. Alpha: 755 / 3 × 1.0039 ≈ 252.65, which truncates to 252.
  EXPECT_EQ(palquant_MakePalette(palette, 16, &quantiser), 1);
  // trunc(255.9999 / 3 x sum / 255) per channel.
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 4), (std::vector<uint8_t>{202, 101, 51, 252}));
}

TEST_F(PalQuantTest, FewCellsGetOneEntryEachInTreeOrder) {
  // Cells in tree order: the root's child index puts red's top bit first, then green, blue, alpha.
  Image* image = Keep(QuantSource32(4, 1, {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
  palquant_AddImage(&quantiser, image, 1.0f);
  // Only 3 cells exist, so 3 entries are made even though 8 were allowed. With bits taken in the
  // order red, green, blue, alpha, the children are blue 0011, green 0101 and red 1001, which
  // gives the order blue, green, red.
  EXPECT_EQ(palquant_MakePalette(palette, 8, &quantiser), 3);
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 12),
            (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
  // The pixels are red, blue, green, blue, so they map to entries 2, 0, 1, 0.
  EXPECT_EQ(Match(image), (std::vector<uint8_t>{2, 0, 1, 0}));
  // The unused entries 3 to 7 of the 8 allowed (bytes 12 to 31) stay zero.
  for (int i = 12; i < 32; ++i) EXPECT_EQ(palette[i], 0);
}

TEST_F(PalQuantTest, ManyColoursSplitIntoAsManyBoxesAsEntries) {
  // A grey ramp of 256 values into 16 entries: every pixel lands on a near entry.
  std::vector<uint8_t> rgba;
  for (int v = 0; v < 256; ++v) rgba.insert(rgba.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                                                          static_cast<uint8_t>(v), 255});
  Image* image = Keep(QuantSource32(16, 16, rgba));
  palquant_AddImage(&quantiser, image, 1.0f);
  // The 256 grey levels go in one per pixel across 16 × 16 pixels, and every one of the 16 allowed
  // entries is used.
  EXPECT_EQ(palquant_MakePalette(palette, 16, &quantiser), 16);
  std::set<int> reds;
  for (int i = 0; i < 16; ++i) reds.insert(palette[4 * i]);
  EXPECT_EQ(reds.size(), 16u) << "every entry used";
  const std::vector<uint8_t> indices = Match(image);
  for (int v = 0; v < 256; ++v) {
    ASSERT_LT(indices[v], 16);
    // Each grey level must match an entry whose red is no more than 24 away.
    EXPECT_LE(std::abs(palette[4 * indices[v]] - v), 24) << v;
    EXPECT_EQ(palette[4 * indices[v] + 3], 255);
  }
}

TEST_F(PalQuantTest, TwoClustersBecomeTwoEntriesNearTheirMeans) {
  Image* image = Keep(QuantSource32(4, 1, {10, 10, 200, 255, 14, 20, 210, 255, 240, 30, 0, 128, 250, 40, 8, 128}));
  palquant_AddImage(&quantiser, image, 1.0f);
  // The first two pixels form a blue cluster and the last two a half-transparent red one. With 2
  // entries, each cluster should get one entry.
  EXPECT_EQ(palquant_MakePalette(palette, 2, &quantiser), 2);
  const std::vector<uint8_t> indices = Match(image);
  EXPECT_EQ(indices[0], indices[1]);
  EXPECT_EQ(indices[2], indices[3]);
  EXPECT_NE(indices[0], indices[2]);
  const uint8_t* blue = palette + 4 * indices[0];
  const uint8_t* red = palette + 4 * indices[2];
  // Blue: (200 + 210) / 2 = 205. Red below: (240 + 250) / 2 = 245. Alpha stays at 128.
  EXPECT_NEAR(blue[2], 205, 2);
  EXPECT_NEAR(red[0], 245, 2);
  EXPECT_NEAR(red[3], 128, 1);
}

TEST_F(PalQuantTest, PalettisedImagesAddThroughTheirPaletteAndMatchPacked) {
  Image* indexed = Keep(baimage_Create(3, 1, 4));
  baimage_AllocatePixels(indexed);
  // 64 bytes clears 16 palette entries of 4 bytes, the full palette of a 4-bit image.
  std::memset(indexed->palette, 0, 64);
  const uint8_t green[4] = {0, 255, 0, 255}, white[4] = {255, 255, 255, 255};
  std::memcpy(indexed->palette + 4 * 5, green, 4);
  std::memcpy(indexed->palette + 4 * 9, white, 4);
  indexed->pixels[0] = 5;
  indexed->pixels[1] = 9;
  indexed->pixels[2] = 5;
  // A palettised image is added by looking up the colours of its palette entries. Only entries 5
  // and 9 are used, so only green and white become cells.
  palquant_AddImage(&quantiser, indexed, 1.0f);
  EXPECT_EQ(palquant_MakePalette(palette, 16, &quantiser), 2);
  uint8_t packed[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Writes two 4-bit indices per byte. For x = 0, 1, 2 the indices are green 0, white 1, green 0,
  // so the first byte is 0x10 and the low nibble of the second byte is 0.
  palquant_MatchImage(packed, 4, 4, 1, &quantiser, indexed);
  EXPECT_EQ(packed[0], 0x10) << "green is entry 0, white entry 1; even x in the low nibble";
  EXPECT_EQ(packed[1] & 0x0F, 0x0);

  // A colour never added maps to entry 0 instead of following a missing branch.
  Image* stranger = Keep(QuantSource32(1, 1, {1, 2, 3, 4}));
  // (1, 2, 3, 4) is not in the tree built above, so matching it falls back to entry 0.
  EXPECT_EQ(Match(stranger), (std::vector<uint8_t>{0}));
}

}  // namespace
