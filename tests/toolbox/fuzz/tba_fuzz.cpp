// Fuzz target over the ".tba" loader: any bytes as the file, every frame drawn and queried. The
// loader looks for the bitmaps the file names: the run works in the scratch folder.
#include "fuzz_scratch.h"
#include "loader_fuzz.h"
#include "seeds.h"
#include "tools/animwrite/animwrite.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbbitmaploader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  TBInstallBitmapLoaders();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  AnimwriteAnim anim;
  std::string error;
  AnimwriteParse("size 20 10\ntable 1 parts.tbb\ntable 2 more.bmp\nframe 2 1 8 4\nimage 1 0 1 1 1\n"
                 "rect 7 1 2 3 4\nevent 3\nevent3 1 2 3\nframe -3 0 6 6\nbox 1 1 4 3 0x0102 0x8304\n"
                 "line 0 0 5 5 7\nevent2 9\nimage 2 0 0 0 2\nmap 0 1 1 0\ntag 0 3\ntag 2 4\n",
                 anim, error);
  for (int16_t version : {1001, 1002, 1005}) {
    const std::string name = "seed" + std::to_string(version) + ".tba";
    AnimwriteFile(anim, name, version, error);
    FuzzSeedFromFile(folder, name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer target(32, 32, TBPF_8888, true);
  TBBuffer::MakeCurrent(&target);
  TBFile file;
  if (!OpenInput(file, data, size)) return 0;
  TBAnim anim;
  if (!anim.Read(file, "fuzz.tba")) return 0;
  TBRect rect{};
  for (uint32_t n = 0; n < anim.frameCount && n < 64; ++n) {
    anim.Draw(static_cast<int32_t>(n), 3, 4, n & 3);
    anim.GetFrameRect(static_cast<int32_t>(n));
    anim.GetFrameTag(static_cast<int32_t>(n));
    anim.FindTaggedRect(static_cast<int32_t>(n), 0, &rect);
  }
  anim.GetFrameRect(TBANIM_ALL);
  anim.GetSequenceLength(anim.GetFrameTag(0));
  return 0;
}
