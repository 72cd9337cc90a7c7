#include "facet/core/baimage.h"

#include <cmath>

#include "facet/core/badevice.h"

namespace {

// A gamma of 0 or a wild one would overflow the byte; clamp to the table's range.
uint8_t tableByte(float value) {
  const float scaled = value * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

struct ImageGlobals {
  uint8_t gammaTable[256];
  uint8_t invGammaTable[256];
  float gammaVal;
};

int32_t moduleOffset = -1;

ImageGlobals* globals() { return badevice_Globals<ImageGlobals>(moduleOffset); }

}  // namespace

const int32_t baimage_GlobalsSize = sizeof(ImageGlobals);

void* baimage_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  baimage_SetGamma(1.0f);
  return instance;
}

void* baimage_ModuleClose(void* instance, int32_t, int32_t) { return instance; }

int32_t baimage_SetGamma(float gamma) {
  ImageGlobals* g = globals();
  g->gammaVal = gamma;
  g->gammaTable[0] = 0;
  g->invGammaTable[0] = 0;
  for (int32_t i = 1; i < 256; ++i) {
    const float x = static_cast<float>(i) * 0.003921569f;
    g->gammaTable[i] = tableByte(std::pow(x, 1.0f / gamma));
    g->invGammaTable[i] = tableByte(std::pow(x, gamma));
  }
  return 1;
}

float baimage_GetGamma() { return globals()->gammaVal; }

uint8_t baimage_GammaTableEntry(int32_t index, int32_t inverse) {
  return inverse ? globals()->invGammaTable[index & 255] : globals()->gammaTable[index & 255];
}
