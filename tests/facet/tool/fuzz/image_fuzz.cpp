// Fuzz targets over the BMP and PNG readers: the input is written to a file of
// the scratch folder and read by name. An image that reads is written back with
// both writers (with the PNG one when its sides fit PNG's limit). Seeds: files our
// own writers make.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "facet/bench_engine.h"

#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"

// One source, two targets: the PNG one is built with TIDEWAKE_FUZZ_PNG.
#if defined(TIDEWAKE_FUZZ_PNG)
#define READ rtpng_ImageRead
#define NAME "in.png"
#else
#define READ rtbmp_ImageRead
#define NAME "in.bmp"
#endif

namespace {

bench::Engine* engine = nullptr;

// A 32-bit ramp and an 8-bit image of a grey palette with a clear first entry.
Image* seedImage(int32_t depth) {
  Image* image = baimage_Create(9, 5, depth);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) std::abort();
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 9; ++x) {
      uint8_t* row = image->pixels + y * image->stride;
      if (depth == 32) {
        const uint8_t c[4] = {static_cast<uint8_t>(28 * x), static_cast<uint8_t>(50 * y), 90, 255};
        std::memcpy(row + 4 * x, c, 4);
      } else {
        row[x] = static_cast<uint8_t>(x * 5 + y);
      }
    }
  }
  if (depth == 8) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t e[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i == 0 ? 0 : 255)};
      std::memcpy(image->palette + 4 * i, e, 4);
    }
  }
  return image;
}

// A BMP file of 25 x 2 pixels of 15 or 16 bits (a 16-bit word a pixel, rows padded to 4 bytes),
// which no writer of ours makes: the widths where rows sized at 15 bits a pixel fall short.
std::vector<uint8_t> wordPixelBmp(uint16_t bits) {
  constexpr uint32_t width = 25, height = 2, rowBytes = (2 * width + 3) / 4 * 4, offset = 14 + 40;
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  out = {'B', 'M'};
  put(offset + rowBytes * height, 4);
  put(0, 4);
  put(offset, 4);
  for (const uint32_t field : {40u, width, height}) put(field, 4);
  put(1, 2);
  put(bits, 2);
  for (const uint32_t field : {0u, rowBytes * height, 2835u, 2835u, 0u, 0u}) put(field, 4);
  for (uint32_t i = 0; i < rowBytes * height; ++i) out.push_back(static_cast<uint8_t>(i * 29 + 3));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  engine = new bench::Engine();
  if (!engine->ok) std::abort();
  FuzzScratchFolder();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  for (Image* image : {seedImage(32), seedImage(8)}) {
    for (const char* name : {"seed.bmp", "seed.png"}) {
      const bool png = std::strstr(name, ".png") != nullptr;
      if ((png ? rtpng_ImageWrite(image, name) : rtbmp_ImageWrite(image, name)) == nullptr) std::abort();
      if (png == (std::strcmp(NAME, "in.png") == 0)) {
        FuzzWriteSeed(folder, std::to_string(image->depth) + name, FuzzReadFile(name));
      }
    }
    baimage_Destroy(image);
  }
  if (std::strcmp(NAME, "in.bmp") == 0) {
    for (const uint16_t bits : {15, 16}) FuzzWriteSeed(folder, "word" + std::to_string(bits) + ".bmp", wordPixelBmp(bits));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile(NAME, data, size);
  if (Image* image = READ(NAME)) {
    // The PNG library takes sides of up to 1,000,000 pixels; a BMP can be longer.
    const bool pngFits = image->width <= 1000000 && image->height <= 1000000;
    if (rtbmp_ImageWrite(image, "out.bmp") == nullptr || (rtpng_ImageWrite(image, "out.png") != nullptr) != pngFits) {
      std::abort();
    }
    baimage_Destroy(image);
  }
  ErrorRecord ignored;
  baerr_ErrorGet(&ignored);
  return 0;
}
