// Fuzz target over RIFF palette files. A file that is refused leaves the palette as it was; a file
// that reads gives a palette that writes and reads back equal. Seeds: palettes the writer makes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpalette.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A palette every colour of which differs from its neighbours and from the other pattern.
void Fill(TBPalette& palette, uint8_t salt) {
  TBColor colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = TBColor{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 + salt), static_cast<uint8_t>(255 - i),
                         static_cast<uint8_t>(i ^ salt)};
  palette.SetColors(colours, 0, 256);
}

bool ReadFrom(TBPalette& palette, const char* name) {
  TBFile file(name, "rb");
  return palette.Read(&file);
}

void WriteTo(const TBPalette& palette, const char* name) {
  TBFile file(name, "wb");
  Check(palette.Write(&file));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  const std::string seeds = FuzzCorpusFolder(*argc, *argv);
  TBPalette palette;
  Fill(palette, 0x5A);
  WriteTo(palette, "seed.pal");
  FuzzWriteSeed(seeds, "seed.pal", FuzzReadFile("seed.pal"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("input.pal", data, size);
  TBPalette palette, before;
  Fill(palette, 0x11);
  before = palette;
  if (!ReadFrom(palette, "input.pal")) {
    Check(palette.Equals(before));
    return 0;
  }
  WriteTo(palette, "once.pal");
  TBPalette back;
  Fill(back, 0x22);
  Check(ReadFrom(back, "once.pal") && back.Equals(palette));
  return 0;
}
