// Fuzz target over the ".tbb" loader: any bytes as the file, every frame loaded and drawn.
#include "bitmap_seeds.h"
#include "loader_fuzz.h"
#include "toolbox/tbbitmaploader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteBitmapSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer target(32, 32, TBPF_8888, true);
  for (uint32_t flags : {0u, TBLOAD_NO_POSITIONS | TBLOAD_REL_OFFSETS}) {
    TBTbbBitmapLoader loader;
    if (!OpenInput(loader.file, data, size) || !loader.ReadHeader(flags)) continue;
    for (uint32_t n = 0; n < loader.frameCount && n < 64; ++n) {
      int32_t w = 0, h = 0;
      loader.GetFrameSize(n, &w, &h);
      if (loader.LoadFrame(n)) target.Blit(&loader.image, -3, 5, static_cast<int32_t>(n & 3));
    }
  }
  return 0;
}
