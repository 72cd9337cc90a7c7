#include "facet/core/baraster.h"

namespace {
int32_t moduleOffset = -1;
}

const int32_t baraster_GlobalsSize = 0;

void* baraster_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return instance;
}

void* baraster_ModuleClose(void* instance, int32_t, int32_t) {
  moduleOffset = -1;
  return instance;
}
