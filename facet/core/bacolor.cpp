/*
 * Keeps a count of module opens minus closes; the open and close hooks hand back the instance
 * unchanged.
 */
#include "facet/core/bastream.h"

namespace {
int32_t openCount = 0;
}

void* bacolor_ModuleOpen(void* instance, int32_t, int32_t) {
  ++openCount;
  return instance;
}

void* bacolor_ModuleClose(void* instance, int32_t, int32_t) {
  --openCount;
  return instance;
}

int32_t bacolor_GetOpenCount() { return openCount; }
