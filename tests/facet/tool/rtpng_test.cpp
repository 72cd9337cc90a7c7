/*
 * Builds PNG files with the fixture's PngFile and checks the image rtpng_ImageRead makes from
 * them. Grey and palette files become 4- or 8-bit palettized images, and colour files become
 * 32-bit. tRNS gives alpha only to palette entries. It also writes 4-, 8- and 32-bit images and
 * reads them back. Truncated, corrupted, overlong and unwritable files must fail with an error,
 * which takeError then reports.
 */
#include "facet/tool/rtpng.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/tool/image_fixture.h"

#include <png.h>
#include <zlib.h>

namespace {

using Colour = std::array<uint8_t, 4>;

// The reader takes a path, so each call writes the bytes to in.png first, overwriting the previous
// file.
class PngTest : public ImageFileTest {
 protected:
  Image* read(const std::vector<uint8_t>& bytes) {
    writeFile(file("in.png"), bytes);
    return rtpng_ImageRead(file("in.png").c_str());
  }
};

TEST_F(PngTest, TwoBitGreyGivesGreyLevelsAndTheGreyRamp) {
  PngFile grey;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.bitDepth = 2;
  grey.width = 4;
  grey.rows = {{0x1B}};  // 0, 1, 2, 3
  grey.transparentGrey = 1;  // a grey file's tRNS is not an alpha channel
  auto image = owned(read(grey.bytes()));
  ASSERT_NE(image, nullptr);
  // 2-bit grey is scaled from 0-3 onto 0-255, so 1 becomes 85 and 2 becomes 170.
  EXPECT_EQ(image->depth, 8);
  EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 4), (std::vector<uint8_t>{0, 85, 170, 255}));
  // The palette is a full grey ramp, entry i = (i, i, i, 255), so entry 100 is checked though no
  // pixel uses it. Alpha stays 255 despite the tRNS.
  for (int i : {0, 85, 100, 255}) {
    EXPECT_EQ((Colour{image->palette[4 * i], image->palette[4 * i + 1], image->palette[4 * i + 2],
                      image->palette[4 * i + 3]}),
              (Colour{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255}));
  }
}

TEST_F(PngTest, FourBitPaletteOfFiveEntries) {
  PngFile pal;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.bitDepth = 4;
  pal.width = 3;
  pal.palette = {{{200, 0, 0}}, {{0, 200, 0}}, {{0, 0, 200}}, {{9, 9, 9}}, {{1, 2, 3}}};
  pal.alphas = {10, 20};
  // Two 4-bit pixels share a byte, high nibble first: 0x42 gives 4 then 2, and 0x00 gives the
  // third pixel 0.
  pal.rows = {{0x42, 0x00}};
  auto image = owned(read(pal.bytes()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->depth, 4);
  EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 3), (std::vector<uint8_t>{4, 2, 0}));
  EXPECT_EQ(pixelColour(image.get(), 0, 0), (Colour{1, 2, 3, 255}));
  EXPECT_EQ(pixelColour(image.get(), 1, 0), (Colour{0, 0, 200, 255}));
  // tRNS sets alpha for the first two entries only (10 and 20); entries 2 and 4 keep 255.
  EXPECT_EQ(pixelColour(image.get(), 2, 0), (Colour{200, 0, 0, 10}));
  EXPECT_EQ(image->palette[4 * 1 + 3], 20);
  // Entries past the five in PLTE are filled from the grey ramp.
  for (uint8_t i = 5; i < 16; ++i) {
    EXPECT_EQ((Colour{image->palette[4 * i], image->palette[4 * i + 1], image->palette[4 * i + 2],
                      image->palette[4 * i + 3]}),
              (Colour{i, i, i, 255}));
  }
}

TEST_F(PngTest, ColourFilesGiveThirtyTwoBits) {
  struct Case {
    const char* name;
    PngFile file;
    std::vector<Colour> expected;
  };
  PngFile rgb16;
  rgb16.colourType = PNG_COLOR_TYPE_RGB;
  rgb16.bitDepth = 16;
  rgb16.width = 2;
  // 16-bit samples keep only their high byte: 0x1234 reads as 0x12, 0x0001 as 0x00, and 0x8000 as
  // 0x80.
  rgb16.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00}};
  // Copies colour type and width, changing only depth, rows, and the transparent value, which
  // matches the first pixel's samples.
  PngFile rgbTrns = rgb16;  // tRNS on a colour file is not an alpha channel
  rgbTrns.bitDepth = 8;
  rgbTrns.rows = {{5, 5, 5, 6, 7, 8}};
  rgbTrns.transparentGrey = 5;
  PngFile greyAlpha;
  greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha.width = 2;
  greyAlpha.rows = {{100, 50, 200, 255}};
  PngFile rgba;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.width = 1;
  rgba.height = 2;
  rgba.rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  PngFile interlaced;
  interlaced.colourType = PNG_COLOR_TYPE_RGB;
  interlaced.width = 3;
  interlaced.height = 3;
  interlaced.interlaced = true;
  // A 3 x 3 grid of v = 10 * (3y + x): pixel (2, 1) is 50, 51, 52. The interlaced file must come
  // back in raster order.
  std::vector<Colour> ramp;
  for (uint32_t y = 0; y < 3; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < 3; ++x) {
      const uint8_t v = static_cast<uint8_t>(10 * (3 * y + x));
      row.insert(row.end(), {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2)});
      ramp.push_back({v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2), 255});
    }
    interlaced.rows.push_back(row);
  }
  const Case cases[] = {
      {"16-bit RGB", rgb16, {{0x12, 0x56, 0x9A, 255}, {0xFF, 0x00, 0x80, 255}}},
      {"RGB with tRNS", rgbTrns, {{5, 5, 5, 255}, {6, 7, 8, 255}}},
      {"grey and alpha", greyAlpha, {{100, 100, 100, 50}, {200, 200, 200, 255}}},
      {"RGBA", rgba, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"interlaced", interlaced, ramp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = owned(read(c.file.bytes()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    // Checked before indexing, so a wrongly sized image ends the case instead of reading past
    // expected.
    ASSERT_EQ(static_cast<size_t>(image->width) * image->height, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Pixel i sits at x = i % width and y = i / width, the order expected lists them in.
      EXPECT_EQ(pixelColour(image.get(), static_cast<int32_t>(i) % image->width, static_cast<int32_t>(i) / image->width),
                c.expected[i]);
    }
  }
}

TEST_F(PngTest, GreyFileWithTransparencyKeepsItsPaletteOpaque) {
  PngFile grey;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.width = 2;
  grey.rows = {{7, 9}};
  grey.transparentGrey = 7;
  auto image = owned(read(grey.bytes()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->depth, 8);
  // Pixel 7 is the transparent grey, yet it keeps its value and palette entry 7 stays opaque.
  EXPECT_EQ(image->pixels[0], 7);
  EXPECT_EQ(image->palette[4 * 7 + 3], 255);
}

// Uses EXPECT because ASSERT cannot sit in a function that returns a value; a failed allocation is
// still reported.
Image* makeImage(int32_t width, int32_t height, int32_t depth) {
  Image* image = baimage_Create(width, height, depth);
  EXPECT_NE(baimage_AllocatePixels(image), nullptr);
  return image;
}

TEST_F(PngTest, WrittenImagesReadBack) {
  for (int32_t depth : {4, 8, 32}) {
    SCOPED_TRACE(depth);
    auto image = owned(makeImage(5, 3, depth));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        uint8_t* p = image->pixels + y * image->stride;
        if (depth == 32) {
          const uint8_t c[4] = {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 7,
                                static_cast<uint8_t>(255 - x - y)};
          std::memcpy(p + 4 * x, c, 4);
        } else {
          // Indices wrap to the depth: at depth 4, pixel (4, 2) gives 26 % 16 = 10.
          p[x] = static_cast<uint8_t>((x * 5 + y * 3) % (1 << depth));
        }
      }
    }
    if (depth != 32) {
      // Each of the 2^depth entries, used or not, gets a distinct alpha of 255 - i.
      for (int i = 0; i < (1 << depth); ++i) {
        const uint8_t e[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i), 99, static_cast<uint8_t>(255 - i)};
        std::memcpy(image->palette + 4 * i, e, 4);
      }
    }
    ASSERT_EQ(rtpng_ImageWrite(image.get(), file("out.png").c_str()), image.get());
    const std::vector<uint8_t> png = readFile(file("out.png"));
    if (depth != 32) {
      // Every palette entry and every alpha, also the unused ones.
      const size_t plte = pngChunkAt(png, "PLTE");
      const size_t trns = pngChunkAt(png, "tRNS");
      ASSERT_NE(plte, std::string::npos);
      ASSERT_NE(trns, std::string::npos);
      // The chunk length is big-endian at the chunk's start, and its low two bytes suffice here.
      // PLTE holds 3 bytes per entry (48 at depth 4, 768 at depth 8); tRNS holds 1.
      EXPECT_EQ((png[plte + 2] << 8) | png[plte + 3], 3 << depth);
      EXPECT_EQ((png[trns + 2] << 8) | png[trns + 3], 1 << depth);
    }
    auto back = owned(rtpng_ImageRead(file("out.png").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->depth, depth);
    for (int y = 0; y < 3; ++y) {
      // Compared as colours through each palette, so both the indices and the palette must survive
      // the round trip.
      for (int x = 0; x < 5; ++x) EXPECT_EQ(pixelColour(back.get(), x, y), pixelColour(image.get(), x, y)) << x << ", " << y;
    }
  }
}

TEST_F(PngTest, BadFilesAreRefused) {
  PngFile pal;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.bitDepth = 8;
  pal.width = 6;
  pal.height = 4;
  pal.palette.resize(20, {{1, 2, 3}});
  for (int y = 0; y < 4; ++y) pal.rows.push_back({0, 1, 2, 3, 4, 5});
  const std::vector<uint8_t> whole = pal.bytes();
  auto image = owned(read(whole));
  ASSERT_NE(image, nullptr);
  image.reset();
  // Every proper prefix, down to the empty file, must be refused and leave an error.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
  for (const char* chunk : {"IHDR", "PLTE", "IDAT"}) {
    SCOPED_TRACE(chunk);
    std::vector<uint8_t> damaged = whole;
    // Chunk data starts 8 bytes in, after the 4-byte length and the 4-byte type.
    damaged[pngChunkAt(damaged, chunk) + 8] ^= 0x01;  // first data byte: the CRC no longer matches
    EXPECT_EQ(read(damaged), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
  // A null path and a missing file report different codes.
  EXPECT_EQ(rtpng_ImageRead(nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rtpng_ImageRead(file("missing.png").c_str()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_FILENOTOPEN);
}

// A PLTE longer than the bit depth allows, or a tRNS longer than the PLTE, never reaches
// past the image's own palette.
TEST_F(PngTest, OverlongPaletteChunksStayInsideThePalette) {
  PngFile pal;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.bitDepth = 2;
  pal.width = 2;
  pal.rows = {{0x1B}};
  for (int i = 0; i < 4; ++i) pal.palette.push_back({{static_cast<uint8_t>(100 + i), 0, 0}});
  pal.alphas = {1, 2, 3, 4};
  std::vector<uint8_t> bytes = pal.bytes();
  // Grow PLTE to 40 entries and tRNS to 30 by hand (libpng would not write them), CRCs mended.
  auto grow = [&](const char* type, size_t entries, size_t entrySize) {
    // Rebuilds the chunk with its data padded with 0x55 to entries * entrySize, then adds a new
    // big-endian length, the type, the data and a fresh CRC. It then replaces the old chunk's 12 +
    // oldLength bytes (length, type, data, CRC).
    const size_t at = pngChunkAt(bytes, type);
    const size_t oldLength = (bytes[at + 2] << 8) | bytes[at + 3];
    std::vector<uint8_t> data(bytes.begin() + at + 8, bytes.begin() + at + 8 + oldLength);
    data.resize(entries * entrySize, 0x55);
    std::vector<uint8_t> chunk;
    const auto length = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<uint8_t>(length >> s));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // crc32(0, nullptr, 0) gives zlib's starting value. The CRC covers the type and data, from
    // chunk offset 4 for length + 4 bytes.
    const uint32_t crc = static_cast<uint32_t>(::crc32(::crc32(0, nullptr, 0), chunk.data() + 4, length + 4));
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<uint8_t>(crc >> s));
    bytes.erase(bytes.begin() + at, bytes.begin() + at + 12 + oldLength);
    bytes.insert(bytes.begin() + at, chunk.begin(), chunk.end());
  };
  grow("PLTE", 40, 3);
  // tRNS grows to 30 entries, longer than the 4 PLTE entries the reader keeps.
  grow("tRNS", 30, 1);
  // libpng takes the first 2^2 PLTE entries and drops a tRNS longer than them, with a warning.
  auto image = owned(read(bytes));
  ASSERT_NE(image, nullptr);
  // A 2-bit palette file is read as a 4-bit image.
  EXPECT_EQ(image->depth, 4);
  EXPECT_EQ(pixelColour(image.get(), 0, 0), (Colour{100, 0, 0, 255}));
  // Entry 3 keeps its PLTE colour but has alpha 255, because the tRNS was dropped.
  EXPECT_EQ((Colour{image->palette[12], image->palette[13], image->palette[14], image->palette[15]}),
            (Colour{103, 0, 0, 255}));
  EXPECT_EQ((Colour{image->palette[16], image->palette[17], image->palette[18], image->palette[19]}),
            (Colour{4, 4, 4, 255}))
      << "entry 4 stays grey";
  image.reset();

  // Grows the already grown 40-entry PLTE from the first pass.
  grow("PLTE", 300, 3);  // more than any palette holds
  EXPECT_EQ(read(bytes), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

TEST_F(PngTest, FailedWritesAreReported) {
  auto image = owned(makeImage(4, 4, 32));
  std::memset(image->pixels, 0x40, static_cast<size_t>(image->stride) * 4);
  EXPECT_EQ(rtpng_ImageWrite(image.get(), file("no/such/folder.png").c_str()), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  // /dev/full opens but fails every write, so this failure comes from writing, not opening.
  EXPECT_EQ(rtpng_ImageWrite(image.get(), "/dev/full"), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(rtpng_ImageWrite(image.get(), nullptr), nullptr);
  EXPECT_EQ(rtpng_ImageWrite(nullptr, file("x.png").c_str()), nullptr);
  // Discards whatever the null-argument calls left, so the next checks see only their own writes.
  takeError();
  image.reset();

  // The PNG library takes sides of up to 1,000,000 pixels, reading as writing: a picture one
  // pixel longer (a BMP can hold it) is refused and reported.
  for (int32_t side : {1000000, 1000001}) {
    SCOPED_TRACE(side);
    auto line = owned(makeImage(side, 1, 8));
    // An 8-bit row of side pixels is side bytes long.
    std::memset(line->pixels, 3, static_cast<size_t>(side));
    const bool fits = side <= 1000000;
    EXPECT_EQ(rtpng_ImageWrite(line.get(), file("line.png").c_str()) != nullptr, fits);
    // A successful write leaves no error behind; the refused one reports BAERR_WRITE.
    EXPECT_EQ(takeError().errorCode, fits ? BAERR_NOERROR : BAERR_WRITE);
    if (fits) {
      auto back = owned(rtpng_ImageRead(file("line.png").c_str()));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->width, side);
      EXPECT_EQ(back->pixels[side - 1], 3);
    }
  }
}

}  // namespace
