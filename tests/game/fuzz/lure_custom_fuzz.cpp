// Fuzz target over an angler's painted lure: the input is "Topwater Popper Custom 1.bmp" beside
// its 48 x 48 template, checked and read as a custom colour of the popper. Whatever the file holds,
// the check answers one of its results, the variant shows the paint or the template, and its
// colour codes stay palette indices. Seeds: a painted image, the template itself and a 16-bit one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/sim/lure.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr int kSide = 48;

// The template's white, with a red band when painted.
bool WriteLureImage(const char* name, bool painted) {
  Image* image = baimage_AllocatePixels(baimage_Create(kSide, kSide, 32));
  if (image == nullptr) return false;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride) + 4 * x;
      const bool red = painted && x > 0 && x < kSide / 2;
      p[0] = 245, p[1] = red ? 30 : 245, p[2] = red ? 30 : 240, p[3] = 255;
    }
  }
  const bool written = rtbmp_ImageWrite(image, name) != nullptr;
  baimage_Destroy(image);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Open for the whole run: the image readers are the engine's.
  static ModelwriterEngine* engine = new ModelwriterEngine;
  if (!engine->ok) return 1;
  FuzzScratchFolder();
  if (!WriteLureImage("Topwater Popper.bmp", false) || !WriteLureImage("painted.bmp", true)) return 1;
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(folder, "painted", FuzzReadFile("painted.bmp"));
  FuzzWriteSeed(folder, "template", FuzzReadFile("Topwater Popper.bmp"));
  std::vector<uint8_t> sixteen = FuzzReadFile("painted.bmp");
  if (sixteen.size() > 29) sixteen[28] = 16, sixteen[29] = 0;
  FuzzWriteSeed(folder, "sixteen", sixteen);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("Topwater Popper Custom 1.bmp", data, size);
  ResetLureCatalogue();
  const int32_t result = Lure::LoadCustomTexture(0, 3);
  if (result < LURE_CUSTOM_PAINTED || result > LURE_CUSTOM_UNPAINTED) std::abort();
  const LureRecord& record = GetLureRecord(0);
  const char* shown = record.files[3][0];
  if (shown == nullptr) std::abort();
  const char* expected = result == LURE_CUSTOM_PAINTED ? "Topwater Popper Custom 1.bmp" : "Topwater Popper.bmp";
  if (std::strcmp(shown, expected) != 0) std::abort();
  for (int32_t code : {record.colourA[3], record.colourB[3]}) {
    if (code < 0 || code >= LURE_PALETTE_SIZE) std::abort();
  }
  return 0;
}
