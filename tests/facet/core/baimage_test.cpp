/*
 * Tests the image module: gamma tables and correction, pixel and palette layout, resampling,
 * copying, resizing, masks, the file-format registry with its extension matching and search path,
 * and image chunks in memory streams, including refused ones. A made-up 1 x 1 format records the
 * names it is given and tags each image with the reader that made it. Each test gets its own
 * temporary folder with two subfolders, created in SetUp and removed in TearDown. Files are single
 * bytes written through File.
 */
#include "facet/core/baimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// A made-up image format for the registry: the file's first byte becomes the red of a 1 x 1
// image, and the reader remembers which file it was given.
std::vector<std::string> readNames;
// The reader stores this value as the green byte of each image, so a test can tell which reader
// ran. otherRead sets it to 2 for a single read.
int readerTag = 1;

Image* tinyRead(const char* name) {
  readNames.push_back(name);
  std::ifstream in(name, std::ios::binary);
  char first = 0;
  // If the file cannot be opened, get fails and first stays 0.
  in.get(first);
  Image* image = baimage_Create(1, 1, 32);
  // Returns null if the image or its pixels cannot be made.
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) return nullptr;
  const uint8_t pixel[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(readerTag), 0, 255};
  std::memcpy(image->pixels, pixel, 4);
  return image;
}

Image* otherRead(const char* name) {
  readerTag = 2;
  Image* image = tinyRead(name);
  // Put back to 1, so later reads through tinyRead are told apart again.
  readerTag = 1;
  return image;
}

std::vector<std::string> writtenNames;
// Records the name and returns the image, which counts as a successful write.
Image* tinyWrite(Image* image, const char* name) {
  writtenNames.push_back(name);
  return image;
}

// 32-bit image from rows of RGBA quadruples.
Image* Make32(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  Image* image = baimage_Create(width, height, 32);
  EXPECT_NE(baimage_AllocatePixels(image), nullptr);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image->pixels + y * image->stride, rgba.data() + 4 * width * y, 4 * width);
  }
  return image;
}

std::vector<uint8_t> Pixel(const Image* image, int32_t x, int32_t y) {
  // Only meaningful for 32-bit images, since it reads 4 bytes at 4 * x.
  const uint8_t* p = image->pixels + y * image->stride + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

class ImageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    readNames.clear();
    writtenNames.clear();
    // The process id and test name keep runs and tests apart. Any folder left from an earlier run
    // is removed first.
    folder = fs::temp_directory_path() / ("tidewake-image-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "first");
    fs::create_directories(folder / "second");
  }
  void TearDown() override {
    fs::remove_all(folder);
    EngineTest::TearDown();
  }
  // Writes a file holding the single given byte and returns its full path.
  std::string File(const std::string& relative, char firstByte = 'x') {
    const fs::path path = folder / relative;
    std::ofstream(path, std::ios::binary) << firstByte;
    return path.string();
  }
  fs::path folder;
};

// Table 0 should hold x^(1/g) * 255 and table 1 x^g * 255, both to within 1. For g = 2.2 and i =
// 64, x ≈ 0.251, and table 0 gives about 136.
TEST_F(ImageTest, TheGammaSetIsTheGammaReadAndShapesBothTables) {
  EXPECT_EQ(baimage_GetGamma(), 1.0f) << "the recording driver's gamma, set at start";
  for (float gamma : {2.2f, 0.45f, 1.0f}) {
    ASSERT_EQ(baimage_SetGamma(gamma), 1);
    EXPECT_EQ(baimage_GetGamma(), gamma);
    for (int i : {0, 64, 128, 255}) {
      const float x = static_cast<float>(i) / 255.0f;
      EXPECT_NEAR(baimage_GammaTableEntry(i, 0), std::pow(x, 1.0f / gamma) * 255.0f, 1.0f) << gamma << " " << i;
      EXPECT_NEAR(baimage_GammaTableEntry(i, 1), std::pow(x, gamma) * 255.0f, 1.0f) << gamma << " " << i;
    }
  }
}

TEST_F(ImageTest, GammaOneIsTheIdentityInBothTables) {
  ASSERT_EQ(baimage_SetGamma(1.0f), 1);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(baimage_GammaTableEntry(i, 0), i);
    ASSERT_EQ(baimage_GammaTableEntry(i, 1), i);
  }
}

TEST_F(ImageTest, GammaCorrectionMapsColourNeverAlphaAndMarksTheImage) {
  baimage_SetGamma(2.2f);
  // At gamma 2.2, entry 64 of table 0 is about 136, so it must differ from 64.
  const uint8_t g64 = baimage_GammaTableEntry(64, 0);
  ASSERT_NE(g64, 64);
  auto image = owned(Make32(1, 1, {64, 64, 64, 64}));
  ASSERT_EQ(baimage_GammaCorrect(image.get()), image.get());
  EXPECT_EQ(Pixel(image.get(), 0, 0), (std::vector<uint8_t>{g64, g64, g64, 64}));
  EXPECT_TRUE(image->flags & IMAGE_GAMMACORRECTED);
  image.reset();

  auto indexed = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(indexed.get());
  // The palette is 1024 bytes, 256 RGBA entries, and every byte is set to 64.
  std::memset(indexed->palette, 64, 1024);
  ASSERT_EQ(baimage_GammaCorrect(indexed.get()), indexed.get());
  // Entry 255 starts at byte 4 * 255. Its red byte is corrected, and its alpha, 3 bytes on, is
  // kept.
  EXPECT_EQ(indexed->palette[4 * 255], g64);
  EXPECT_EQ(indexed->palette[4 * 255 + 3], 64);
  indexed.reset();

  RGBA colour = {64, 128, 0, 7};
  baimage_GammaCorrectColour(&colour);
  EXPECT_EQ(colour.red, g64);
  EXPECT_EQ(colour.green, baimage_GammaTableEntry(128, 0));
  EXPECT_EQ(colour.alpha, 7);
}

// Depth 16 fails with GAMMADEPTH. An image of depth 32 or 8 with no pixels fails with
// INVALIDPARAM. No failed image is marked corrected.
TEST_F(ImageTest, GammaCorrectionRefusesWhatItCannotMap) {
  struct Case {
    int32_t depth;
    bool allocate;
    int32_t code;
  };
  for (const Case& c : {Case{16, true, BAERR_GAMMADEPTH}, Case{32, false, BAERR_INVALIDPARAM},
                        Case{8, false, BAERR_INVALIDPARAM}}) {
    auto image = owned(baimage_Create(2, 2, c.depth));
    if (c.allocate) baimage_AllocatePixels(image.get());
    EXPECT_EQ(baimage_GammaCorrect(image.get()), nullptr) << c.depth;
    EXPECT_EQ(takeError().errorCode, c.code) << c.depth;
    EXPECT_FALSE(image->flags & IMAGE_GAMMACORRECTED);
  }
}

// Each row is padded to a multiple of 4 bytes: 3 pixels at 32 bits give 12, at 8 bits 3 round to
// 4, at 4 bits 1.5 bytes round to 4, and 5 at 8 bits round to 8. The palette starts right after
// the last row: 1024 bytes for 8 bits, 64 for 4 bits.
TEST_F(ImageTest, PixelsArePaddedRowsWithThePaletteBehind) {
  struct Case {
    int32_t width, depth, stride, paletteBytes;
  };
  for (const Case& c : {Case{3, 32, 12, 0}, Case{3, 8, 4, 1024}, Case{3, 4, 4, 64}, Case{5, 8, 8, 1024}}) {
    auto image = owned(baimage_Create(c.width, 2, c.depth));
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->flags, 0);
    ASSERT_EQ(baimage_AllocatePixels(image.get()), image.get());
    EXPECT_EQ(image->stride, c.stride) << c.width << "x" << c.depth;
    EXPECT_TRUE(image->flags & IMAGE_OWNSPIXELS);
    if (c.paletteBytes == 0) {
      EXPECT_EQ(image->palette, nullptr);
    } else {
      EXPECT_EQ(image->palette, image->pixels + 2 * c.stride);
      std::memset(image->palette, 0xAB, c.paletteBytes);  // the whole palette is ours to write
    }
    baimage_FreePixels(image.get());
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_FALSE(image->flags & IMAGE_OWNSPIXELS);
  }
}

// Each destination pixel is the mean of a 2 x 2 block, rounded half up. Red in the top-left block
// is (0 + 10 + 40 + 50) / 4 = 25. The gamma flag is carried over to the destination.
TEST_F(ImageTest, ResamplingFourByFourToTwoByTwoAveragesEachBlockExactly) {
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &rgba[4 * (4 * y + x)];
      p[0] = static_cast<uint8_t>(10 * x + 40 * y);       // blocks of means 5+20, ...
      p[1] = static_cast<uint8_t>(x % 2 == 0 ? 0 : 200);  // mean 100 in every block
      p[2] = static_cast<uint8_t>(y * 60);
      p[3] = static_cast<uint8_t>(255 - x - y);
    }
  }
  auto source = owned(Make32(4, 4, rgba));
  source->flags |= IMAGE_GAMMACORRECTED;
  auto destination = owned(baimage_Create(2, 2, 32));
  baimage_AllocatePixels(destination.get());
  ASSERT_EQ(baresamp_ImageResample(destination.get(), source.get()), destination.get());
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 2; ++bx) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int y = 2 * by; y < 2 * by + 2; ++y) {
          for (int x = 2 * bx; x < 2 * bx + 2; ++x) sum += rgba[4 * (4 * y + x) + c];
        }
        EXPECT_EQ(Pixel(destination.get(), bx, by)[c], static_cast<int>(sum / 4.0 + 0.5)) << bx << by << c;
      }
    }
  }
  EXPECT_TRUE(destination->flags & IMAGE_GAMMACORRECTED);
}

TEST_F(ImageTest, ResamplingWeighsPartlyCoveredColumns) {
  // Three columns into two: each destination pixel takes one whole column and half of the middle.
  auto source = owned(Make32(3, 1, {30, 0, 0, 255, 60, 0, 0, 255, 90, 0, 0, 255}));
  auto destination = owned(baimage_Create(2, 1, 32));
  baimage_AllocatePixels(destination.get());
  baresamp_ImageResample(destination.get(), source.get());
  EXPECT_EQ(Pixel(destination.get(), 0, 0)[0], 40);
  EXPECT_EQ(Pixel(destination.get(), 1, 0)[0], 80);
  // One pixel into three: every one is that pixel.
  auto wide = owned(baimage_Create(3, 2, 32));
  baimage_AllocatePixels(wide.get());
  auto single = owned(Make32(1, 1, {9, 8, 7, 6}));
  baresamp_ImageResample(wide.get(), single.get());
  EXPECT_EQ(Pixel(wide.get(), 2, 1), (std::vector<uint8_t>{9, 8, 7, 6}));
}

// A copy from 8 to 32 bits looks each index up: index 3 is at palette byte 12 and index 200 at
// byte 800. A copy from 8 to 8 bits copies the indices and the palette. A copy from 32 to 8 bits
// fails with BADDEPTH, and a width mismatch fails with SIZEMISMATCH.
TEST_F(ImageTest, CopyLooksIndicesUpOrCopiesThemAndRefusesNarrowing) {
  auto indexed = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(indexed.get());
  indexed->pixels[0] = 3;
  indexed->pixels[1] = 200;
  std::memset(indexed->palette, 0, 1024);
  const uint8_t three[4] = {1, 2, 3, 4}, twoHundred[4] = {50, 60, 70, 80};
  std::memcpy(indexed->palette + 12, three, 4);
  std::memcpy(indexed->palette + 800, twoHundred, 4);
  indexed->flags |= IMAGE_GAMMACORRECTED;

  auto wide = owned(baimage_Create(2, 1, 32));
  baimage_AllocatePixels(wide.get());
  ASSERT_EQ(baimage_Copy(wide.get(), indexed.get()), wide.get());
  EXPECT_EQ(Pixel(wide.get(), 0, 0), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Pixel(wide.get(), 1, 0), (std::vector<uint8_t>{50, 60, 70, 80}));
  EXPECT_TRUE(wide->flags & IMAGE_GAMMACORRECTED);

  auto same = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(same.get());
  ASSERT_EQ(baimage_Copy(same.get(), indexed.get()), same.get());
  EXPECT_EQ(same->pixels[1], 200);
  EXPECT_EQ(std::memcmp(same->palette, indexed->palette, 1024), 0);

  auto narrow = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(narrow.get());
  EXPECT_EQ(baimage_Copy(narrow.get(), wide.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_BADDEPTH);
  auto other = owned(baimage_Create(3, 1, 32));
  baimage_AllocatePixels(other.get());
  EXPECT_EQ(baimage_Copy(other.get(), wide.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_SIZEMISMATCH);
}

// Resizing 2 x 2 to 3 x 1 gives a new stride of 12 and keeps the first row's two pixels at the
// same places. An image without pixels has only its header changed.
TEST_F(ImageTest, ResizeKeepsWhatStillFits) {
  auto image = owned(Make32(2, 2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
  ASSERT_EQ(baimage_Resize(image.get(), 3, 1), image.get());
  EXPECT_EQ(image->stride, 12);
  EXPECT_EQ(Pixel(image.get(), 0, 0), (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(Pixel(image.get(), 1, 0), (std::vector<uint8_t>{2, 2, 2, 2}));
  image.reset();

  auto header = owned(baimage_Create(4, 4, 8));
  ASSERT_EQ(baimage_Resize(header.get(), 7, 9), header.get());
  EXPECT_EQ(header->width, 7);
  EXPECT_EQ(header->pixels, nullptr);
}

// In both pixels the mask alpha equals the largest colour byte: 200 for (10, 200, 30) and 90 for
// (90, 80, 70). Applying the mask turns the 8-bit image into 32 bits through its palette, so index
// 1 becomes (77, 0, 0), and takes the mask's alpha.
TEST_F(ImageTest, AMaskGivesItsIntensityAsAlpha) {
  auto mask = owned(Make32(2, 1, {10, 200, 30, 0, 90, 80, 70, 0}));
  ASSERT_EQ(baimage_MakeMask(mask.get()), mask.get());
  EXPECT_EQ(Pixel(mask.get(), 0, 0)[3], 200);
  EXPECT_EQ(Pixel(mask.get(), 1, 0)[3], 90);

  auto indexed = owned(baimage_Create(2, 1, 8));
  baimage_AllocatePixels(indexed.get());
  std::memset(indexed->palette, 0, 1024);
  indexed->pixels[0] = 1;
  indexed->pixels[1] = 1;
  indexed->palette[4] = 77;
  ASSERT_EQ(baimage_ApplyMask(indexed.get(), mask.get()), indexed.get());
  EXPECT_EQ(indexed->depth, 32) << "a palettised image becomes 32-bit";
  EXPECT_EQ(Pixel(indexed.get(), 0, 0), (std::vector<uint8_t>{77, 0, 0, 200}));
  EXPECT_EQ(Pixel(indexed.get(), 1, 0), (std::vector<uint8_t>{77, 0, 0, 90}));

  auto small = owned(Make32(1, 1, {0, 0, 0, 0}));
  EXPECT_EQ(baimage_ApplyMask(indexed.get(), small.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_SIZEMISMATCH);
}

// Only the registered text or its all-upper-case form matches, so "Bmp" and "png" give no reader.
// A dot in a folder name does not count as an extension.
TEST_F(ImageTest, FormatsAreFoundByTheExactLowerOrUpperCaseExtension) {
  ASSERT_EQ(baimage_RegisterImageFormat("bmp", tinyRead, tinyWrite), 1);
  const std::string prefix = folder.string() + "/";
  struct Case {
    const char* file;
    bool read;
  };
  for (const Case& c : {Case{"a.BMP", true}, Case{"a.bmp", true}, Case{"a.Bmp", false}, Case{"a.png", false}}) {
    const std::string name = File(c.file, 'q');
    auto image = owned(baimage_Read(name.c_str()));
    EXPECT_EQ(image != nullptr, c.read) << c.file;
    if (image != nullptr) {
      EXPECT_EQ(image->pixels[0], 'q');
    }
  }
  // A dot in a folder name is no extension.
  fs::create_directories(folder / "dir.bmp");
  File("dir.bmp/plain");
  EXPECT_EQ(baimage_Read((prefix + "dir.bmp/plain").c_str()), nullptr);
  EXPECT_EQ(baimage_Read((prefix + "missing.bmp").c_str()), nullptr);
  // Reading a missing file returns null and records no error.
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "a missing file is no error";
}

// Registering "BMP" after "bmp" replaces both functions, so the second reader runs and a writer
// now exists. ".tga" has no format, so writing it fails.
TEST_F(ImageTest, RegisteringAnExtensionAgainReplacesItsFunctions) {
  baimage_RegisterImageFormat("bmp", tinyRead, nullptr);
  baimage_RegisterImageFormat("BMP", otherRead, tinyWrite);
  const std::string name = File("b.bmp");
  auto image = owned(baimage_Read(name.c_str()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixels[1], 2) << "the second reader";
  EXPECT_EQ(baimage_Write(image.get(), (folder / "out.bmp").c_str()), image.get());
  EXPECT_EQ(writtenNames.size(), 1u);
  EXPECT_EQ(baimage_Write(image.get(), (folder / "out.tga").c_str()), nullptr);
}

TEST_F(ImageTest, TheSearchPathIsTriedInOrderAndFindsTheExtension) {
  baimage_RegisterImageFormat("bmp", tinyRead, nullptr);
  File("second/stone.BMP", 's');
  File("first/stone.BMP", 'f');
  File("second/reed.bmp", 'r');
  const std::string path = (folder / "first").string() + "/;" + (folder / "second").string() + "/";
  ASSERT_NE(baimage_SetPath(path.c_str()), nullptr);
  EXPECT_STREQ(baimage_GetPath(), path.c_str());

  auto stone = owned(baimage_Read("stone.BMP"));
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(stone->pixels[0], 'f');
  auto reed = owned(baimage_Read("reed.bmp"));
  ASSERT_NE(reed, nullptr);
  EXPECT_EQ(reed->pixels[0], 'r');
  EXPECT_STREQ(baimage_FindFileName("stone"), ".BMP");
  EXPECT_STREQ(baimage_FindFileName("reed"), ".bmp");
  EXPECT_EQ(baimage_FindFileName("lily"), nullptr);
  stone.reset();
  reed.reset();

  // A long path grows the buffer.
  const std::string longPath = std::string(600, 'z') + "/;" + path;
  ASSERT_NE(baimage_SetPath(longPath.c_str()), nullptr);
  auto again = owned(baimage_Read("reed.bmp"));
  ASSERT_NE(again, nullptr);
}

// tinyRead makes the mask file's image (120, 1, 0, 255), and its alpha becomes 120, the largest
// colour byte. A missing mask fails the whole read, and an empty mask name reads the image alone
// with its alpha 255.
TEST_F(ImageTest, AMaskedReadTakesTheMaskFilesIntensity) {
  baimage_RegisterImageFormat("bmp", tinyRead, nullptr);
  const std::string name = File("pike.bmp", 10);
  const std::string mask = File("pikemask.bmp", 120);
  auto image = owned(baimage_ReadMasked(name.c_str(), mask.c_str()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Pixel(image.get(), 0, 0), (std::vector<uint8_t>{10, 1, 0, 120}));
  image.reset();
  EXPECT_EQ(baimage_ReadMasked(name.c_str(), (folder / "none.bmp").c_str()), nullptr);
  auto plain = owned(baimage_ReadMasked(name.c_str(), ""));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Pixel(plain.get(), 0, 0)[3], 255);
}

// Takes the bytes by value, so they outlive the stream. Returns null when no image chunk is found.
Image* ReadChunk(std::vector<uint8_t> bytes) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  Image* image = nullptr;
  if (babinary_FindChunk(in.get(), CHUNK_IMAGE, nullptr, nullptr)) image = baimage_StreamRead(in.get());
  in.reset();
  return image;
}

TEST_F(ImageTest, AnImageChunkRoundTrips) {
  auto image = owned(baimage_Create(3, 2, 8));
  baimage_AllocatePixels(image.get());
  for (int i = 0; i < 8; ++i) image->pixels[i] = static_cast<uint8_t>(i * 31 + 5);
  for (int i = 0; i < 1024; ++i) image->palette[i] = static_cast<uint8_t>(i * 7);
  // 3 bytes per row pad to a stride of 4, and two rows give 8 pixel bytes. Adding 28 (a 12-byte
  // struct header and 16 bytes of struct) and the 1024-byte palette gives 1060.
  EXPECT_EQ(baimage_StreamGetSize(image.get()), 4u * 2 + 28 + 1024);
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_EQ(baimage_StreamWrite(image.get(), out.get()), image.get());
  const std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  // The written bytes are the image chunk's 12-byte header plus the reported size.
  ASSERT_EQ(bytes.size(), 12u + baimage_StreamGetSize(image.get()));

  auto back = owned(ReadChunk(bytes));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->depth, 8);
  EXPECT_EQ(std::memcmp(back->pixels, image->pixels, 8), 0);
  EXPECT_EQ(std::memcmp(back->palette, image->palette, 1024), 0);
}

TEST_F(ImageTest, AStoredStrideOfAnotherWidthKeepsEachRowsPixels) {
  std::vector<uint8_t> bytes;
  // The chunk holds the 12-byte struct header, 16 bytes of struct and two stored rows of 8 bytes
  // each.
  putChunkHeader(bytes, CHUNK_IMAGE, 28 + 16);
  putChunkHeader(bytes, CHUNK_STRUCT, 16);
  for (uint32_t v : {1u, 2u, 32u, 8u}) putU32(bytes, v);  // stride 8 where ours is 4
  for (uint8_t v : {1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8, 9, 9, 9, 9}) bytes.push_back(v);
  auto image = owned(ReadChunk(bytes));
  ASSERT_NE(image, nullptr);
  // The image keeps its own stride of 4. Each stored row gives its first 4 bytes and the 9s after
  // them are skipped, so row 1 is (5, 6, 7, 8).
  EXPECT_EQ(image->stride, 4);
  EXPECT_EQ(Pixel(image.get(), 0, 1), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST_F(ImageTest, HostileImageChunksAreRefused) {
  struct Case {
    const char* what;
    int32_t width, height, depth, stride;
    uint32_t pixelBytes;  // bytes that follow the struct
  };
  // Each case fails for one field. Depths 1, 2 and 16 are refused. Width 0, height -1 and stride
  // -4 are refused. 60000 x 60000 at 4 bytes needs about 14.4 GB, and 4 x 4 at 32 bits needs 64
  // bytes where 20 follow. A 1 x 1 8-bit image needs a 1024-byte palette where only 100 bytes
  // follow the 4-byte row.
  const Case cases[] = {
      {"depth 1 with a palette", 8, 1, 1, 4, 4 + 8},
      {"depth 2 with a palette", 4, 1, 2, 4, 4 + 16},
      {"depth 16", 2, 1, 16, 4, 4},
      {"no width", 0, 1, 32, 4, 4},
      {"negative height", 1, -1, 32, 4, 4},
      {"huge", 60000, 60000, 32, 240000, 16},
      {"negative stride", 1, 1, 32, -4, 16},
      {"truncated pixels", 4, 4, 32, 16, 20},
      {"truncated palette", 1, 1, 8, 4, 4 + 100},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    putChunkHeader(bytes, CHUNK_IMAGE, 28 + c.pixelBytes);
    putChunkHeader(bytes, CHUNK_STRUCT, 16);
    for (int32_t v : {c.width, c.height, c.depth, c.stride}) putU32(bytes, static_cast<uint32_t>(v));
    bytes.resize(bytes.size() + c.pixelBytes, 0x5A);
    EXPECT_EQ(ReadChunk(bytes), nullptr) << c.what;
    // Clears the error each refusal records, so every case starts with none pending.
    takeError();
  }
}

}  // namespace
