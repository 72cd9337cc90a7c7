#include "facet/core/batextur.h"

namespace {
int32_t moduleOffset = -1;
}

const int32_t batextur_GlobalsSize = 0;

// Mip levels are generated with the textures themselves; until then level 0 is all there is.
int32_t batextur_GenerateMipLevels(Raster*, Image*) { return 1; }

void* batextur_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return instance;
}

void* batextur_ModuleClose(void* instance, int32_t, int32_t) {
  moduleOffset = -1;
  return instance;
}
