#include "facet/core/bapipe.h"

namespace {
int32_t moduleOffset = -1;
}

const int32_t bapipe_GlobalsSize = 0;

void* bapipe_PipelineModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return instance;
}

void* bapipe_PipelineModuleClose(void* instance, int32_t, int32_t) {
  moduleOffset = -1;
  return instance;
}
