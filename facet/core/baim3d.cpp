#include "facet/core/baim3d.h"

namespace {
int32_t moduleOffset = -1;
}

const int32_t baim3d_GlobalsSize = 0;

void* baim3d_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return instance;
}

void* baim3d_ModuleClose(void* instance, int32_t, int32_t) {
  moduleOffset = -1;
  return instance;
}
