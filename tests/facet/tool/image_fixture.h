// Image files made byte by byte for the BMP and PNG readers, and an engine
// session with a folder for them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "facet/engine_fixture.h"

struct Image;

// A bitmap file as its fields say; what is not set is what a plain 40-byte-header file holds.
struct BmpFile {
  uint32_t infoSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue; stored blue, green, red
  std::vector<uint8_t> pixels;                  // as the file holds them, bottom row first
  int64_t pixelOffset = -1;                     // -1: right after the palette

  std::vector<uint8_t> bytes() const;
};

// A PNG file written by libpng from rows in the library's own layout.
struct PngFile {
  int colourType = 2;
  int bitDepth = 8;
  uint32_t width = 1;
  uint32_t height = 1;
  std::vector<std::vector<uint8_t>> rows;       // top row first, packed as PNG stores them
  std::vector<std::array<uint8_t, 3>> palette;  // PLTE entries
  std::vector<uint8_t> alphas;                  // tRNS of a palette file
  int transparentGrey = -1;                     // tRNS of a grey or RGB file (all channels)
  bool interlaced = false;

  std::vector<uint8_t> bytes() const;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Byte offsets of a PNG chunk's length field, by type ("IHDR", "PLTE" ...); npos when absent.
size_t pngChunkAt(const std::vector<uint8_t>& png, const char* type);

// An engine session with an empty folder for the files of one test.
class ImageFileTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string file(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// RGBA of pixel (x, y) of a 32-bit image, or of its palette entry below 32 bits.
std::array<uint8_t, 4> pixelColour(const Image* image, int32_t x, int32_t y);
