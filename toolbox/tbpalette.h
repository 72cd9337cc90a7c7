// The 256 colours of an 8-bit image, with a cached table that turns each index into a 16-bit pixel
// of one target format. Palettes are read and written as RIFF "PAL " files.
#pragma once

#include <cstdint>

#include "toolbox/tbpixel.h"

class TBFile;

class TBPalette {
 public:
  TBPalette();
  explicit TBPalette(TBFile* file);
  explicit TBPalette(const char* fileName);
  TBPalette(const TBPalette& other);
  TBPalette& operator=(const TBPalette& other);

  // Clears every colour, then copies `count` colours into entries first..first+count-1 (format 565).
  void SetColors(const TBColor* colours, int32_t first, int32_t count);
  void Assign(const TBPalette& other);
  // Makes the remap table hold the 16-bit pixels of `format`; other formats leave it alone.
  void BuildRemap(int32_t format);
  int32_t FindNearest(const TBColor& colour, int32_t first, int32_t count) const;
  bool Equals(const TBPalette& other) const;
  bool Read(TBFile* file);
  bool Write(TBFile* file) const;

  // The remap table lives at the first 512-byte boundary inside this area: 256 pixels, then a tag
  // holding the format it was built for.
  alignas(4) uint8_t remapArea[1024];
  TBColor colours[256];
  uint16_t* remap = nullptr;
  int32_t format = TBPF_565;

 private:
  uint16_t* RemapAddress();
};
