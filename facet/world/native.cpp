#include "facet/world/native.h"

namespace {

int32_t openCount = 0;

}  // namespace

void* native_Open(void* instance, int32_t, int32_t) {
  ++openCount;
  return instance;
}

void* native_Close(void* instance, int32_t, int32_t) {
  --openCount;
  return instance;
}

int32_t native_GetOpenCount() { return openCount; }
