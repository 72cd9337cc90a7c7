// The native-data engine module: pre-instanced ("native") geometries and world sectors.
#pragma once

#include <cstdint>

constexpr uint32_t PLUGIN_ID_NATIVEMODULE = 0x50B;

// The module keeps no state: open and close only count.
void* native_Open(void* instance, int32_t offset, int32_t size);
void* native_Close(void* instance, int32_t offset, int32_t size);
int32_t native_GetOpenCount();
