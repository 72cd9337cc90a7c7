// ".tbb" and ".bmp" seeds: one frame of patterned pixels for each pixel format, written by the
// Toolbox's own savers.
#pragma once

#include <string>

#include "seeds.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"

inline void WriteBitmapSeeds(const std::string& folder) {
  TBInstallBitmapLoaders();
  TBPalette palette;
  // Entry i is (i, 255 - i, i * 3 wrapped to a byte, 0), so i = 100 gives (100, 155, 44, 0); only
  // the 8-bit format gets this palette (see the line that sets image.palette).
  for (int i = 0; i < 256; ++i) palette.colours[i] = TBColor{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
  int n = 0;
  for (int32_t format : {TBPF_8, TBPF_555, TBPF_565, TBPF_4444, TBPF_888, TBPF_8888}) {
    // Stems run seed0 to seed5, one for each format in the list's order.
    const std::string stem = "seed" + std::to_string(n++);
    TBTbbBitmapLoader writer;
    writer.image.width = 5;
    writer.image.height = 3;
    writer.image.format = format;
    writer.image.bytesPerPixel = TBPixelFormatBytes(format);
    writer.image.pitch = TBBitmapRowPitch(5, writer.image.bytesPerPixel);
    // The buffer covers the full pitch of all 3 rows, so any row padding is filled too; byte i
    // holds i * 37 + 11 wrapped, e.g. 11, 48, 85.
    std::vector<uint8_t> pixels(static_cast<size_t>(writer.image.pitch) * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    writer.image.pixels = pixels.data();
    writer.image.palette = format == TBPF_8 ? &palette : nullptr;
    writer.Save((stem + ".tbb").c_str(), nullptr);
    // The image points into the local vector, which is destroyed at the end of this iteration.
    writer.image.pixels = nullptr;
    // The ".bmp" seed is the ".tbb" just written, read back and saved again; if the open fails,
    // FuzzSeedFromFile finds no bytes and writes no ".bmp" seed.
    if (TBBitmapTable* table = TBBitmapTable::Open((stem + ".tbb").c_str(), TBTABLE_LOAD_ALL)) {
      table->Save((stem + ".bmp").c_str());
      table->Remove();
    }
    FuzzSeedFromFile(folder, stem + ".tbb");
    FuzzSeedFromFile(folder, stem + ".bmp");
  }
}
