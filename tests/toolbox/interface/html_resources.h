// Page resources for the help view's fuzz target and benchmark, written by the ".tbb" saver and
// the font builder into the current folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolbox/tbbitmaploader.h"
#include "tools/fontbuild/fontbuild.h"

// A one-frame 8888 ".tbb" whose every byte is `fill`.
inline void WriteHelpImage(const char* name, int32_t width, int32_t height, uint8_t fill) {
  TBTbbBitmapLoader writer;
  writer.image.width = width;
  writer.image.height = height;
  writer.image.format = TBPF_8888;
  writer.image.bytesPerPixel = 4;
  writer.image.pitch = TBBitmapRowPitch(width, 4);
  std::vector<uint8_t> pixels(static_cast<size_t>(writer.image.pitch) * height, fill);
  writer.image.pixels = pixels.data();
  if (!writer.Save(name, nullptr)) std::abort();
  writer.image.pixels = nullptr;
}

// "Generic.tbb" and the fonts "HTML1.tbf" and "HTML1b.tbf" of the cell height.
inline void WriteHelpResources(int32_t fontHeight) {
  WriteHelpImage("Generic.tbb", 8, 8, 0x7F);
  for (bool bold : {false, true}) {
    FontbuildFace face;
    face.height = fontHeight;
    face.weight = bold ? 700 : 400;
    std::string error;
    if (!FontbuildFromFace(face, bold ? "HTML1b.tbf" : "HTML1.tbf", 1002, error)) std::abort();
  }
}
