#include "facet/core/baresour.h"

namespace {
int32_t moduleOffset = -1;
}

const int32_t baresour_GlobalsSize = 0;

void* baresour_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return instance;
}

void* baresour_ModuleClose(void* instance, int32_t, int32_t) {
  moduleOffset = -1;
  return instance;
}
