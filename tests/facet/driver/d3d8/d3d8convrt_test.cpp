// Images into rasters and back on the Direct3D 8 driver: the format an image asks for on 16- and
// 32-bit displays, conversions through every pixel format, palettising, and refused pairs.
#include <cstring>
#include <ostream>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/engine_fixture.h"

namespace d3d8drivertest {
namespace {

// rgba must hold width x height pixels of 4 bytes each, packed row after row. Each row is copied
// to its place at the image's stride.
Image* Image32(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  Image* image = baimage_Create(width, height, 32);
  baimage_AllocatePixels(image);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image->pixels + y * image->stride, rgba.data() + 4 * width * y, 4 * static_cast<size_t>(width));
  }
  return image;
}

// Packs the rows back together without stride padding, so the result compares equal to the vector
// given to Image32.
std::vector<uint8_t> Rows(const Image* image) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < image->height; ++y) {
    out.insert(out.end(), image->pixels + y * image->stride, image->pixels + y * image->stride + 4 * image->width);
  }
  return out;
}

class ConvertTest : public DriverTest {
 protected:
  void StartOn(D3DFORMAT display, bool with8888 = true) {
    D3D8Adapter adapter = BaseAdapter();
    adapter.desktop.Format = display;
    if (!with8888) {
      // Without A8R8G8B8 the adapter offers no 8888 texture format.
      std::erase(adapter.textureFormats, D3DFMT_A8R8G8B8);
    }
    Script({adapter});
    ASSERT_TRUE(Start());
    // Drops any error left over from starting, so later takeError calls see only the test's own
    // errors.
    takeError();
  }
};

struct FormatCase {
  const char* what;
  D3DFORMAT display;
  bool with8888;
  std::vector<uint8_t> alphas;
  // The pixel format that both lookups must pick.
  uint32_t format;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.what; }

class FindFormatTest : public ConvertTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FindFormatTest, ThirtyTwoBitImagesAskForAFormatByTheirAlphasAndTheDisplay) {
  const FormatCase& c = GetParam();
  StartOn(c.display, c.with8888);
  std::vector<uint8_t> rgba;
  // One row with one pixel per alpha, in the same colour throughout.
  for (uint8_t a : c.alphas) rgba.insert(rgba.end(), {10, 20, 30, a});
  auto image = owned(Image32(static_cast<int32_t>(c.alphas.size()), 1, rgba));
  EXPECT_EQ(d3d8convrt_ImageFindFormat(image.get()), c.format);
  int32_t width = 0, height = 0, depth = 0;
  uint32_t format = 0;
  ASSERT_NE(baimras_FindRasterFormat(image.get(), RASTER_TEXTURE | RASTER_MIPMAP, &width, &height, &depth, &format),
            nullptr);
  EXPECT_EQ(format & RASTER_PIXELFORMATMASK, c.format);
  // The type and mipmap bits asked for come back unchanged, and the width stays the image's.
  EXPECT_EQ(format & (RASTER_TYPEMASK | RASTER_MIPMAP), RASTER_TEXTURE | RASTER_MIPMAP);
  EXPECT_EQ(width, image->width);
}

// All-255 alphas are opaque. Alphas of 0 and 15 count as cut-out, giving 1555 on a 16-bit display
// and 8888 on a 32-bit one. Alphas of 16 and 128 are translucent, giving 8888 when offered and
// 4444 on 16 bits or without it.
INSTANTIATE_TEST_SUITE_P(
    Alphas, FindFormatTest,
    ::testing::Values(FormatCase{"cut-out on 16 bits", D3DFMT_R5G6B5, true, {0, 255, 255}, RASTER_FORMAT_1555},
                      FormatCase{"cut-out on 32 bits", D3DFMT_X8R8G8B8, true, {0, 255, 255}, RASTER_FORMAT_8888},
                      FormatCase{"low alphas count as cut-out", D3DFMT_R5G6B5, true, {15, 255}, RASTER_FORMAT_1555},
                      FormatCase{"translucent on 32 bits", D3DFMT_X8R8G8B8, true, {255, 128}, RASTER_FORMAT_8888},
                      FormatCase{"translucent without 8888", D3DFMT_X8R8G8B8, false, {255, 128}, RASTER_FORMAT_4444},
                      FormatCase{"translucent on 16 bits", D3DFMT_R5G6B5, true, {255, 16}, RASTER_FORMAT_4444},
                      FormatCase{"opaque on 16 bits", D3DFMT_R5G6B5, true, {255, 255}, RASTER_FORMAT_565},
                      FormatCase{"opaque on 32 bits", D3DFMT_X8R8G8B8, true, {255, 255}, RASTER_FORMAT_888}));

TEST_F(ConvertTest, PalettisedImagesCountOnlyTheEntriesTheirPixelsUse) {
  StartOn(D3DFMT_X8R8G8B8);
  auto image = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(image.get());
  // Entry i has red i and alpha 255, except entry 7, which has alpha 100.
  for (int i = 0; i < 256; ++i) {
    const uint8_t entry[4] = {static_cast<uint8_t>(i), 0, 0, static_cast<uint8_t>(i == 7 ? 100 : 255)};
    std::memcpy(image->palette + 4 * i, entry, 4);
  }
  image->pixels[0] = 1;
  image->pixels[1] = 2;
  EXPECT_EQ(d3d8convrt_ImageFindFormat(image.get()), RASTER_PAL8 | RASTER_FORMAT_888) << "entry 7 is not used";
  // Once a pixel uses entry 7, its alpha calls for an 8888 palette.
  image->pixels[1] = 7;
  EXPECT_EQ(d3d8convrt_ImageFindFormat(image.get()), RASTER_PAL8 | RASTER_FORMAT_8888);
}

TEST_F(ConvertTest, ImagesRoundTripThroughEveryTrueColourFormat) {
  StartOn(D3DFMT_X8R8G8B8);
  // Channel values whose bits every format keeps.
  const std::vector<uint8_t> rgba = {0x80, 0x40, 0x20, 0xFF, 0x08, 0xF0, 0x88, 0xFF,
                                     0xF8, 0x00, 0x40, 0xFF, 0x10, 0x20, 0xC0, 0xFF};
  for (uint32_t format : {RASTER_FORMAT_8888, RASTER_FORMAT_888, RASTER_FORMAT_565, RASTER_FORMAT_1555}) {
    auto raster = owned(baraster_Create(2, 2, 0, RASTER_TEXTURE | format));
    ASSERT_NE(raster, nullptr) << std::hex << format;
    auto image = owned(Image32(2, 2, rgba));
    // The gamma-corrected flag moves into the raster's private flags and comes back on the read
    // image.
    image->flags |= IMAGE_GAMMACORRECTED;
    ASSERT_NE(baimras_RasterSetFromImage(raster.get(), image.get()), nullptr) << std::hex << format;
    EXPECT_TRUE(raster->privateFlags & RASTER_GAMMACORRECTED);
    auto back = owned(baimage_Create(2, 2, 32));
    baimage_AllocatePixels(back.get());
    ASSERT_NE(baimras_ImageSetFromRaster(back.get(), raster.get()), nullptr);
    EXPECT_TRUE(back->flags & IMAGE_GAMMACORRECTED);
    EXPECT_EQ(Rows(back.get()), rgba) << std::hex << format;
  }
}

TEST_F(ConvertTest, AnImageOfAnotherSizeIsResampledToTheRaster) {
  StartOn(D3DFMT_X8R8G8B8);
  auto raster = owned(baraster_Create(2, 1, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  auto image = owned(Image32(4, 2, std::vector<uint8_t>(4 * 8, 0)));
  // In both rows, columns 0 and 1 have red 40 and columns 2 and 3 have red 200; each half shrinks
  // to one raster pixel of its value.
  for (int i = 0; i < 8; ++i) image->pixels[4 * i] = static_cast<uint8_t>(i % 4 < 2 ? 40 : 200);
  ASSERT_NE(baimras_RasterSetFromImage(raster.get(), image.get()), nullptr);
  uint8_t colour[4] = {};
  ASSERT_NE(baimras_RasterGetPixelRGBA(colour, raster.get(), 1, 0), nullptr);
  EXPECT_EQ(colour[0], 200);
  ASSERT_NE(baimras_RasterGetPixelRGBA(colour, raster.get(), 0, 0), nullptr);
  EXPECT_EQ(colour[0], 40);
}

TEST_F(ConvertTest, APalettisedRasterTakesATrueColourImageThroughTheQuantiser) {
  StartOn(D3DFMT_X8R8G8B8);
  auto raster = owned(baraster_Create(2, 2, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_8888));
  ASSERT_NE(raster, nullptr);
  // Three pixels share one colour and one differs; all four are opaque.
  auto image = owned(Image32(2, 2, {200, 100, 50, 255, 200, 100, 50, 255, 10, 20, 30, 255, 200, 100, 50, 255}));
  ASSERT_NE(baimras_RasterSetFromImage(raster.get(), image.get()), nullptr);
  auto back = owned(baimage_Create(2, 2, 32));
  baimage_AllocatePixels(back.get());
  ASSERT_NE(baimras_ImageSetFromRaster(back.get(), raster.get()), nullptr);
  EXPECT_EQ(Rows(back.get()), Rows(image.get())) << "two colours keep their exact entries";
  // The format field is checked with the pixel-format mask and value both shifted down by 8, as
  // written here.
  EXPECT_EQ(raster->format & (RASTER_PIXELFORMATMASK >> 8), RASTER_FORMAT_888 >> 8) << "opaque entries need no alpha";
  EXPECT_FALSE(d3d8raster_RasterHasAlpha(raster.get()));
}

TEST_F(ConvertTest, ARefusedConversionReportsItsRefusal) {
  StartOn(D3DFMT_X8R8G8B8);
  auto raster = owned(baraster_Create(2, 2, 0, RASTER_TEXTURE | RASTER_FORMAT_565));
  auto indexed = owned(baimage_Create(2, 2, 8));
  baimage_AllocatePixels(indexed.get());
  // The bytes are filled so the test can show that the refusal leaves them unchanged.
  std::memset(indexed->pixels, 0x5A, 8);
  EXPECT_EQ(baimras_ImageSetFromRaster(indexed.get(), raster.get()), nullptr);
  // Both the 8-bit image and the 4-bit one below are refused from a 565 raster, with the same
  // error code.
  EXPECT_EQ(takeError().errorCode, 2);
  EXPECT_EQ(indexed->pixels[0], 0x5A) << "the image is untouched";
  auto nibbles = owned(baimage_Create(2, 2, 4));
  baimage_AllocatePixels(nibbles.get());
  EXPECT_EQ(baimras_ImageSetFromRaster(nibbles.get(), raster.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, 2);
  // The raster's pixels are null after the refusals, so it was not left locked.
  EXPECT_EQ(raster->pixels, nullptr) << "nothing left locked";
}

}  // namespace
}  // namespace d3d8drivertest
