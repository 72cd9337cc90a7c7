// Fuzz target over the ".bmp" loader: any bytes as the file, its frame loaded and drawn.
#include "bitmap_seeds.h"
#include "loader_fuzz.h"
#include "toolbox/tbbitmaploader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteBitmapSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer target(32, 32, TBPF_565, true);
  TBBmpBitmapLoader loader;
  if (!OpenInput(loader.file, data, size) || !loader.ReadHeader()) return 0;
  if (loader.LoadFrame(0)) target.Blit(&loader.image, 1, -2, 0);
  return 0;
}
